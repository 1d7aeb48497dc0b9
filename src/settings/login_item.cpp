/*
 * Switches and reports the tray's login item through the platform's Run key functions.
 * set_login_item first deletes the older "Murla" value when it names the program file, then
 * deletes or writes "Murla Tray". login_item_on counts either value unless the desktop has
 * switched it off. Platform outcomes become Result errors through run_key_error_message.
 */
#include "settings/login_item.h"

#include <algorithm>

#include <fmt/format.h>

#include "json/utf8.h"
#include "platform/program_file.h"
#include "platform/run_key.h"
#include "registry/atomic_write.h"

namespace murla::settings {
namespace {

Result<void> run_key_outcome(const platform::RunKeyOutcome& outcome) {
    // An empty outcome means success; a present one holds the platform error to describe.
    if (!outcome) return {};
    return fail(platform::run_key_error_message(*outcome));
}

std::string ascii_lower(std::string text) {
    // Only bytes A-Z change, so no locale is involved.
    std::transform(text.begin(), text.end(), text.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return text;
}

}  // namespace

std::optional<std::string> read_run_value(std::string_view name) {
    std::optional<std::string> text = platform::run_key_read(name);
    if (text) *text = utf8::make_valid(*text);
    return text;
}

Result<void> delete_run_value(std::string_view name) { return run_key_outcome(platform::run_key_delete(name)); }

bool legacy_login_value_is_ours() {
    const std::optional<std::string> text = read_run_value(legacy_login_value_name);
    // The older value counts as the tray's when its lowered text contains the program file name
    // anywhere. A value naming another program is left alone.
    return text && ascii_lower(*text).find(platform::program_file_name) != std::string::npos;
}

Result<void> set_login_item(bool on) {
    if (legacy_login_value_is_ours()) {
        // A failed delete returns before "Murla Tray" is touched.
        if (auto deleted = delete_run_value(legacy_login_value_name); !deleted) return deleted;
    }
    if (!on) return delete_run_value(login_value_name);
    auto program = platform::current_exe_path();
    if (!program) return fail(fmt::format("cannot tell where this is: {}", program.error()));
    const std::string data = utf8::make_valid(platform::run_value_data_for(*program));
    return run_key_outcome(platform::run_key_write(login_value_name, data, registry::write_file_atomically));
}

Result<void> set_login_blocking(bool on) { return set_login_item(on); }

bool login_item_on() {
    // A value the desktop has switched off counts as off even though it is still present.
    const bool item_on = read_run_value(login_value_name) && !platform::run_key_switched_off(login_value_name);
    return item_on || (legacy_login_value_is_ours() && !platform::run_key_switched_off(legacy_login_value_name));
}

}  // namespace murla::settings
