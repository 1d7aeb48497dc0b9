#include "files/shell_actions.h"

namespace murla::files {

Result<void> shell_open(std::string_view) { return fail("not built yet"); }
void shell_open_async(std::string_view, std::function<void(Result<void>)> done) { done(fail("not built yet")); }
Result<void> reveal_in_explorer(std::string_view) { return fail("not built yet"); }
Result<void> reveal_path_in_root(std::string_view, std::string_view) { return fail("not built yet"); }
Result<void> set_clipboard_text(std::string_view) { return fail("not built yet"); }
void copy_path_to_clipboard(std::string_view) {}
Result<void> show_change_blocking(std::string, std::string) { return fail("not built yet"); }
Result<std::string> copy_change_path_blocking(std::string, std::string) { return fail("not built yet"); }

}  // namespace murla::files
