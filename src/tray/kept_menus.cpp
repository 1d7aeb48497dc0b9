/*
 * Holds the process-wide menu generation counter and the recent lines of the newest installed
 * menus. One mutex guards the list, so menus can be kept while click handlers on other threads
 * look lines up.
 */
#include "tray/kept_menus.h"

#include <utility>

namespace murla::tray {

std::atomic<std::uint64_t> MENU_GENERATION{0};

KeptMenus& KEPT_MENUS = *new KeptMenus();

void KeptMenus::keep(KeptMenu menu) {
    std::lock_guard held(mutex_);
    // Pushing before trimming keeps the newest two: kept generations 5 and 6, plus 7, leave 6 and
    // 7.
    menus_.push_back(std::move(menu));
    while (menus_.size() > kept_menu_count) menus_.pop_front();
}

std::optional<RecentLine> KeptMenus::find(std::uint64_t generation, std::uint64_t index) const {
    std::lock_guard held(mutex_);
    for (const KeptMenu& menu : menus_) {
        if (menu.generation != generation) continue;
        // The first menu with that generation decides; an index past its lines gives none instead
        // of looking further.
        if (index < menu.recent.size()) return menu.recent[index];
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<RecentLine> KeptMenus::newest(std::uint64_t index) const {
    std::lock_guard held(mutex_);
    if (menus_.empty() || index >= menus_.back().recent.size()) return std::nullopt;
    return menus_.back().recent[index];
}

std::vector<KeptMenu> KeptMenus::copy() const {
    std::lock_guard held(mutex_);
    return {menus_.begin(), menus_.end()};
}

void KeptMenus::clear() {
    std::lock_guard held(mutex_);
    menus_.clear();
}

std::optional<RecentLine> lookup_kept_recent_entry(std::uint64_t generation, std::uint64_t index) {
    return KEPT_MENUS.find(generation, index);
}

}  // namespace murla::tray
