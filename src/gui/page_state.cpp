/*
 * Builds the record the window's page draws from one hub copy, the settings store, the login item
 * and platform words, then writes it as compact JSON. snapshot gathers the values.
 * serialize_page_state writes them in the struct's order through the member writers of
 * status/page_json, after reserving its buffer from a size estimate.
 */
#include "gui/page_state.h"

#include "gui/page_notice.h"
#include "platform/desktop_words.h"
#include "registry/text.h"
#include "settings/login_item.h"
#include "status/page_json.h"

namespace murla::gui {

using namespace murla::status;

PageState snapshot(hub::Hub& hub) {
    // One copy of the hub is taken, and every root, tab, notice and registry value below comes
    // from it, so they agree with one another.
    hub::HubSnapshot copy = snapshot_root_states(hub);
    PageState state;
    // now is read once and passed to build_root_views, so every root's times are judged from the
    // same instant.
    state.now = hub::unix_now();
    state.light = overall_light(copy.roots);
    state.update = update::build_update_view(copy.roots);
    // The clock is read once for all the roots' times, so that one answer shows them all on one
    // clock even when the setting changes meanwhile.
    settings::SettingsStore& store = settings::settings_store();
    state.clock = store.clock();
    state.roots = build_root_views(copy.roots, state.now, state.clock);
    state.light_word = std::string(light_word(state.light));
    if (copy.registry_path) state.registry = registry::path_text(*copy.registry_path);
    state.registry_error = std::move(copy.registry_error);
    state.tab = {copy.tab.seq, std::move(copy.tab.name)};
    // For a new page this must run after page_opens, so that a notice drawn by an earlier page
    // arrives with its number and an empty text.
    state.notice = notice_for_page(std::move(copy.notice));
    state.settings_error = store.load_error();
    if (auto path = settings::settings_file_path()) state.settings_path = registry::path_text(*path);
    state.login = settings::login_item_on();
    state.file_manager = std::string(platform::file_manager);
    return state;
}

void serialize_update_view(std::string& out, const update::UpdateView& view) {
    out += '{';
    // The true flag marks the object's first member, which is written without a leading comma;
    // every later member passes false.
    member_name(out, true, "policy");
    serialize_policy(out, view.policy);
    member_string(out, false, "tray_version", view.tray_version);
    member_optional_string(out, false, "checked_when", view.checked_when);
    member_optional_string(out, false, "latest", view.latest);
    member_optional_string(out, false, "available", view.available);
    member_optional_string(out, false, "waits", view.waits);
    member_optional_string(out, false, "installed", view.installed);
    member_optional_string(out, false, "installed_when", view.installed_when);
    member_optional_string(out, false, "error", view.error);
    member_optional_string(out, false, "error_when", view.error_when);
    member_strings(out, false, "rejected", view.rejected);
    member_optional_string(out, false, "problem", view.problem);
    member_bool(out, false, "can_ask", view.can_ask);
    member_optional_string(out, false, "asking", view.asking);
    member_optional_string(out, false, "unanswered", view.unanswered);
    member_bool(out, false, "up_to_date", view.up_to_date);
    member_bool(out, false, "restarting", view.restarting);
    member_bool(out, false, "asking_daemons", view.asking_daemons);
    out += '}';
}

namespace {

// About the length of the JSON text, so that it is written into one allocation rather than
// copied at every doubling.
std::size_t expected_length(const PageState& state) {
    // Starts at 4,096 bytes for the fixed members; each root adds 1,024 plus its path and
    // headline, each recent activity 96 plus its paths, each open conflict 256 plus its names. For
    // example, one root with a 20-byte path, a 30-byte headline and two activities with 10-byte
    // paths gives 4,096 + 1,074 + 212 = 5,382.
    std::size_t length = 4096;
    for (const RootView& root : state.roots) {
        length += 1024 + root.path.size() + root.headline.size();
        for (const ActivityView& activity : root.recent) {
            length += 96 + activity.path.size() + (activity.to ? activity.to->size() : 0);
        }
        if (root.conflicts) {
            for (const ConflictView& conflict : root.conflicts->open) {
                length += 256 + conflict.copy_display.size() + conflict.device_name.size() +
                          (conflict.original_display ? conflict.original_display->size() : 0);
            }
        }
    }
    return length;
}

}  // namespace

std::string serialize_page_state(const PageState& state) {
    std::string out;
    // The estimate only sizes the first allocation; a longer text still grows the string as usual.
    out.reserve(expected_length(state));
    out += '{';
    member_signed(out, true, "now", state.now);
    member_name(out, false, "light");
    serialize_light(out, state.light);
    member_string(out, false, "light_word", state.light_word);
    member_optional_string(out, false, "registry", state.registry);
    member_optional_string(out, false, "registry_error", state.registry_error);
    member_pair(out, false, "tab", state.tab.first, state.tab.second);
    member_pair(out, false, "notice", state.notice.first, state.notice.second);
    member_name(out, false, "clock");
    serialize_clock(out, state.clock);
    member_optional_string(out, false, "settings_error", state.settings_error);
    member_optional_string(out, false, "settings_path", state.settings_path);
    member_bool(out, false, "login", state.login);
    member_string(out, false, "file_manager", state.file_manager);
    member_name(out, false, "update");
    serialize_update_view(out, state.update);
    member_records(out, false, "roots", state.roots, serialize_root_view);
    out += '}';
    return out;
}

}  // namespace murla::gui
