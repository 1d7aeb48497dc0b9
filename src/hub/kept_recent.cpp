#include "hub/kept_recent.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <utility>

namespace murla::hub {

std::vector<std::size_t> newest_positions(const std::vector<daemon::Activity>& recent, std::size_t limit) {
    std::vector<std::size_t> kept;
    if (recent.size() <= limit) {
        kept.resize(recent.size());
        std::iota(kept.begin(), kept.end(), std::size_t{0});
        return kept;
    }
    if (limit == 0) return kept;
    // The time of the limit-th newest: every later change is kept, and of that time as many as
    // there is room for, the earliest in the list first.
    std::vector<daemon::Time> times;
    times.reserve(recent.size());
    for (const daemon::Activity& activity : recent) times.push_back(activity.time);
    std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(limit - 1), times.end(),
                     std::greater<>());
    const daemon::Time edge = times[limit - 1];
    std::size_t newer = 0;
    for (const daemon::Activity& activity : recent) newer += activity.time > edge ? 1 : 0;
    std::size_t room_at_edge = limit - newer;
    kept.reserve(limit);
    for (std::size_t i = 0; i < recent.size(); ++i) {
        if (recent[i].time > edge) {
            kept.push_back(i);
        } else if (recent[i].time == edge && room_at_edge > 0) {
            kept.push_back(i);
            --room_at_edge;
        }
    }
    return kept;
}

std::uint64_t keep_newest_recent(std::vector<daemon::Activity>& recent, std::size_t limit) {
    if (recent.size() <= limit) return 0;
    const std::vector<std::size_t> positions = newest_positions(recent, limit);
    std::vector<daemon::Activity> kept;
    kept.reserve(positions.size());
    for (const std::size_t i : positions) kept.push_back(std::move(recent[i]));
    const std::uint64_t dropped = recent.size() - kept.size();
    recent = std::move(kept);  // the old list, with every dropped change, is freed here
    return dropped;
}

}  // namespace murla::hub
