#pragma once
// What the tray does with one open conflict when a person chooses: show the copy, open both
// versions, keep the original (the copy goes to the Trash) or keep the copy (the original goes to
// the Trash and the copy takes its name). The tray never decides on its own and never tells the
// daemon: its later lists show whether the conflict is still open.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "daemon/records.h"
#include "daemon/request_limit.h"
#include "hub/hub.h"
#include "platform/result.h"

namespace murla::files {

enum class ConflictChoice { Show, OpenBoth, KeepOriginal, KeepCopy };

// "show", "open_both", "keep_original", "keep_copy" (exactly, with case); none for any other text.
std::optional<ConflictChoice> conflict_choice_from_text(std::string_view text);

// What the window showed of a conflict when the person chose: the names of its two versions, when
// the copy was made and on which device, as the page got them. A daemon whose list was rebuilt
// numbers its conflicts afresh, so a seq alone may name another conflict by the time the tray acts,
// and a conflict made again between the same two names is another conflict.
struct ShownConflict {
    std::string copy_display;
    std::optional<std::string> original_display;  // none: shown without one
    daemon::Time time = 0;
    std::string device_name;
};

// The refusal when the conflict of that seq no longer shows the names the person saw.
inline constexpr const char* conflict_changed_text =
    "that conflict changed meanwhile, so nothing was done: the list now shows it as it is";

// Asks the daemon afresh for its open conflicts (and stores them in the hub), then carries out
// the choice on the conflict with that seq. With `shown`, only when that conflict still shows all
// of it: otherwise nothing on disk changes. Each version is looked at on the disk right before the
// action, a final link not followed (a link the daemon names counts as there): "show" selects the
// copy, else the original; "open_both" opens those that are there and says which one is not. The
// answer is a text for people, possibly empty.
Result<std::string> resolve_conflict(hub::Hub& hub, std::string_view root_id, std::uint64_t seq,
                                     ConflictChoice choice, const std::optional<ShownConflict>& shown = std::nullopt,
                                     const daemon::RequestTiming& timing = {});

// The menu's conflict: shows the copy (else the original) of the conflict as last listed in the
// hub, or the nearest folder of the root when it has gone meanwhile. The daemon is not asked.
Result<void> show_listed_conflict(hub::Hub& hub, std::string_view root_id, std::uint64_t seq);

// "cannot move {} to the Trash: {}" on failure.
Result<void> move_to_recycle_bin(std::string_view path);

// Moves without replacing an existing target; the failure is the system's error text.
Result<void> move_file_no_replace(std::string_view source, std::string_view target);

// "the original is in the Trash, but the copy could not take its name ({}): it is still at {}".
std::string trash_rename_error(std::string_view copy, std::string_view error);

// For tests: runs between the original's move to the Trash and the copy's rename in
// "keep_copy". Empty (the default) in the program.
void set_keep_copy_test_hook(std::function<void()> hook);

}  // namespace murla::files
