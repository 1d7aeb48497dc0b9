// Page states and deleted lists written by the tray's own writers, so that the sizes, times and
// words in them take the forms the program gives them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/commands.h"
#include "gui/page_state.h"
#include "page/page_harness.h"
#include "status/deleted_search.h"
#include "status/local_time.h"
#include "status/page_json.h"

namespace murla::test {
namespace {

// The page's "now": 14:00 on 2 Dec 2026 (the tests run on UTC).
constexpr daemon::Time written_now = 1796220000;

// Every "when" text in these fixtures goes through this, formatted against the fixed now with the
// 24-hour clock, so relative words come out the same on any run.
std::string at(daemon::Time time) { return status::format_local_time(time, written_now, settings::Clock::H24); }

// The view's paths are views of these texts, which must outlast it.
status::ActivityView activity(daemon::Time time, daemon::Direction direction, daemon::ChangeKind change,
                              std::string_view path, std::optional<std::string_view> to = std::nullopt) {
    std::string shown = status::shown_change_path(path);
    // A move shows both ends: the source's shown path first, then an arrow and the destination's
    // shown path.
    if (to) shown += " → " + status::shown_change_path(*to);
    // The raw path and destination are kept beside the shown text built here, in ActivityView's
    // field order.
    return {time, direction, change, path, to, at(time), std::move(shown)};
}

}  // namespace

// Builds `count` items numbered from `offset`, hands them with `query`, `from` and `shown` to
// find_deleted as the "deleted" command does, and returns the serialized list parsed back into
// JSON; `list` is passed through as given.
Json deleted_list(int count, int offset, const std::string& query, std::size_t shown, std::size_t from,
                  std::uint64_t list) {
    static const char* folders[] = {"reports/2026", "photos/raw", "code/murla", "letters", "music/live"};
    static const char* devices[] = {"ana-laptop", "office-pc", "phone"};
    status::DeletedListView view;
    view.at = written_now;
    view.at_when = at(written_now);
    view.head = 123456;
    std::vector<daemon::DeletedItem> items;
    for (int i = offset; i < offset + count; ++i) {
        daemon::DeletedItem& item = items.emplace_back();
        // Every seventh item, starting from the fourth, is a folder (i = 3, 10, 17 and so on).
        // Folders get no ".txt" ending and a file count of 3.
        const bool dir = i % 7 == 3;
        item.id = "d" + std::to_string(1000 + i);
        item.seq = 90000 + static_cast<std::uint64_t>(i);
        // The first item is ten minutes old, and each next one is an hour and seven seconds older:
        // i = 2 gives now − 600 − 7214.
        item.time = written_now - 600 - i * 3607;
        item.device_name = devices[i % 3];
        item.path = std::string(folders[i % 5]) + "/item-" + std::to_string(i) + (dir ? "" : ".txt");
        item.kind = dir ? daemon::ItemKind::Dir : daemon::ItemKind::File;
        // The factor 1 + (i % 4) × 700 spreads the sizes across units: i = 0 gives 1536 bytes, and
        // i = 3 gives 1536 × 4 × 2101 = 12,908,544.
        item.bytes = 1536ull * static_cast<std::uint64_t>(i + 1) * static_cast<std::uint64_t>(1 + i % 4 * 700);
        item.files = dir ? 3 : 0;
        // Items i = 5, 16, 27 and so on are marked as having lost their folder.
        item.folder_gone = i % 11 == 5;
    }
    // The rows as the "deleted" command makes them, their times then written for the fixed now.
    const status::DeletedMatches found = status::find_deleted(items, query, from, shown);
    // Only the indices that find_deleted reports become rows, in the order it gives them.
    for (const std::size_t i : found.shown) view.items.push_back(gui::deleted_item_row(items[i]));
    for (status::DeletedItemView& row : view.items) row.when = at(row.time);
    // listed counts every built item, matched or not; more is find_deleted's count of matches
    // after the shown rows.
    view.listed = items.size();
    view.more = found.after;
    view.list = list;
    return Json::parse(status::serialize_deleted_list(view));
}

// Fills the page's texts with names far longer than a line over two roots, one uploading and one
// whose folder is gone. The long names go into the notice, the settings path, and a root's name,
// path, server, headline, problem, activity and conflict.
Json long_names_snapshot() {
    // One unbroken name of 160 letters, as a person may give a folder.
    const std::string long_name(160, 'x');
    const std::string long_path = "/home/ana/" + long_name;
    const std::string long_file = "photos/" + std::string(120, 'p') + ".jpg";
    const std::string archived_file = "archive/" + std::string(100, 'a') + ".jpg";
    gui::PageState state;
    state.now = written_now;
    state.light = status::Light::Error;
    state.light_word = std::string(status::light_word(state.light));
    state.registry = "/home/ana/.config/murla/roots.json";
    state.tab = {0, ""};
    state.notice = {1, "the desktop could not open " + long_path + ": no application is set for folders"};
    state.clock = settings::Clock::H24;
    state.settings_path = "/home/ana/.config/" + long_name + "/tray-settings.json";
    state.file_manager = "Files";
    state.update.policy = update::Policy::Notify;
    state.update.tray_version = "1.4.2";
    // Checked an hour before now, with the latest version equal to the tray's own.
    state.update.checked_when = at(written_now - 3600);
    state.update.latest = "1.4.2";
    state.update.can_ask = true;
    state.update.up_to_date = true;

    status::RootView up;
    up.root_id = "5b1e0c77aa10f3d2";
    up.name = long_name;
    up.path = long_path;
    // The server address alone runs past a hundred characters.
    up.server = "https://" + std::string(90, 's') + ".example.org/murla";
    up.light = status::Light::Syncing;
    up.light_word = std::string(status::light_word(up.light));
    up.headline = "uploading " + long_file;
    up.up = true;
    up.version = "1.4.2";
    up.problems.push_back({"Cannot read " + long_path + "/" + long_file + ": permission denied",
                           "Give yourself read access to it; the next round tries again."});
    up.recent.push_back(activity(written_now - 120, daemon::Direction::Up, daemon::ChangeKind::Added, long_file));
    // A move fifteen minutes ago, whose shown text joins both long paths with the arrow.
    up.recent.push_back(
        activity(written_now - 900, daemon::Direction::Down, daemon::ChangeKind::Moved, long_file, archived_file));
    status::ConflictsView conflicts;
    // The conflicts' timestamp is held as an unsigned count, here a minute before now.
    conflicts.at = static_cast<std::uint64_t>(written_now - 60);
    conflicts.at_when = at(written_now - 60);
    status::ConflictView conflict;
    conflict.seq = 41;
    conflict.time = written_now - 7200;
    conflict.device_name = std::string(70, 'd');
    // The copy's name also carries the long device name, so this text is longer still.
    conflict.copy_display = long_file + " (conflict from " + std::string(70, 'd') + ")";
    conflict.original_display = long_file;
    conflict.when = at(conflict.time);
    conflict.copy_here = true;
    conflict.original_here = true;
    conflict.can_swap = true;
    conflicts.open.push_back(conflict);
    // Only the uploading root has conflicts; the gone root carries none.
    up.conflicts = conflicts;
    state.roots.push_back(up);

    status::RootView gone;
    gone.root_id = "9c4d2e1f00aa7b3c";
    gone.name = "old-" + long_name;
    gone.path = "/media/usb/old-" + long_name;
    gone.light = status::Light::Error;
    gone.light_word = std::string(status::light_word(gone.light));
    gone.headline = "its daemon is not running";
    // The gone root has no server, version or activity; only its headline and problem explain it.
    gone.gone = true;
    gone.problems.push_back({"This folder is not there, or not a root: " + gone.path,
                             "If it moved, start its daemon in the new place; if it is gone, forget it."});
    state.roots.push_back(gone);
    // The state goes through the page's own serializer and back, so the tests see the same JSON
    // the page is given.
    return Json::parse(gui::serialize_page_state(state));
}

}  // namespace murla::test
