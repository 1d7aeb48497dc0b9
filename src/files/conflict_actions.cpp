#include "files/conflict_actions.h"

namespace murla::files {

std::optional<ConflictChoice> conflict_choice_from_text(std::string_view) { return std::nullopt; }
Result<std::string> resolve_conflict(hub::Hub&, std::string_view, std::uint64_t, ConflictChoice,
                                     const daemon::RequestTiming&) {
    return fail("not built yet");
}
Result<void> show_listed_conflict(hub::Hub&, std::string_view, std::uint64_t) { return fail("not built yet"); }
Result<void> move_to_recycle_bin(std::string_view) { return fail("not built yet"); }
Result<void> move_file_no_replace(std::string_view, std::string_view) { return fail("not built yet"); }
std::string trash_rename_error(std::string_view, std::string_view) { return "not built yet"; }
void set_keep_copy_test_hook(std::function<void()>) {}

}  // namespace murla::files
