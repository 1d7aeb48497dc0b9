#include "hub/kept_recent.h"

namespace murla::hub {

std::uint64_t keep_newest_recent(std::vector<daemon::Activity>& recent, std::size_t limit) {
    if (recent.size() <= limit) return 0;
    return keep_positions(recent, newest_positions(recent, limit));
}

KeptCounts keep_status_lists(daemon::DaemonStatus& status) {
    KeptCounts counts;
    counts.recent_dropped = keep_newest_recent(status.recent, hub_recent_limit);
    if (status.not_applied.size() > hub_not_applied_limit) {
        counts.not_applied_dropped = keep_positions(
            status.not_applied, newest_positions(status.not_applied, hub_not_applied_limit));
    }
    if (status.skips.size() > hub_skips_limit) {
        counts.skips_dropped = status.skips.size() - hub_skips_limit;
        std::vector<std::string> kept(std::make_move_iterator(status.skips.begin()),
                                      std::make_move_iterator(status.skips.begin() + hub_skips_limit));
        status.skips = std::move(kept);
    }
    return counts;
}

}  // namespace murla::hub
