#pragma once
// The menus the tray installed last, as far as a click needs them: each build takes the next
// generation number, written into the ids of its "Recent activity" items, and the two newest
// installed menus keep a copy of their recent lines, so that a click on an item of either menu
// finds the change it names. Process-wide and never destroyed: detached threads may outlive main.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "tray/tray_model.h"

namespace murla::tray {

// The generation of the last menu build; each build takes the next value (the first build gets 1),
// whether it succeeds or not.
extern std::atomic<std::uint64_t> MENU_GENERATION;

// How many installed menus keep their recent lines.
inline constexpr std::size_t kept_menu_count = 2;

// One installed menu: its generation and the recent lines of the model it was built from, in
// menu order (item i of its "Recent activity" is line i).
struct KeptMenu {
    std::uint64_t generation = 0;
    std::vector<RecentLine> recent;

    bool operator==(const KeptMenu&) const = default;
};

class KeptMenus {
public:
    // Appends the menu just installed and drops the oldest ones beyond the two newest.
    void keep(KeptMenu menu);
    // A copy of line `index` of the kept menu of `generation`; none when that menu is no longer kept
    // or has no such line.
    std::optional<RecentLine> find(std::uint64_t generation, std::uint64_t index) const;
    // A copy of line `index` of the newest kept menu; none without one.
    std::optional<RecentLine> newest(std::uint64_t index) const;
    // Copies of the kept menus, oldest first.
    std::vector<KeptMenu> copy() const;
    // Forgets every kept menu (for tests).
    void clear();

private:
    mutable std::mutex mutex_;
    std::deque<KeptMenu> menus_;
};

extern KeptMenus& KEPT_MENUS;

// Line `index` of the kept menu of `generation`, as a click on "recent:{generation}:{index}"
// resolves it.
std::optional<RecentLine> lookup_kept_recent_entry(std::uint64_t generation, std::uint64_t index);

}  // namespace murla::tray
