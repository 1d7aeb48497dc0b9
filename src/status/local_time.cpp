#include "status/local_time.h"

#include <fmt/format.h>

#include <array>
#include <ctime>
#include <optional>
#include <string_view>

#include "hub/hub.h"

namespace murla::status {

namespace {

constexpr std::array<std::string_view, 12> month_names{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The local calendar date and time of an instant, by the time-zone rules in force then; none
// when the instant has no local date the C library can hold.
std::optional<std::tm> local_tm(daemon::Time time) {
    static_assert(sizeof(std::time_t) >= sizeof(daemon::Time), "time_t must hold 64-bit Unix seconds");
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr) return std::nullopt;
    if (tm.tm_mon < 0 || tm.tm_mon > 11) return std::nullopt;
    return tm;
}

bool same_date(const std::tm& a, const std::tm& b) {
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday;
}

// "%H:%M" or "%-I:%M %p", written by hand so that the locale has no say.
std::string time_of_day(const std::tm& tm, settings::Clock clock) {
    if (clock == settings::Clock::H24) return fmt::format("{:02}:{:02}", tm.tm_hour, tm.tm_min);
    const int hour = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
    return fmt::format("{}:{:02} {}", hour, tm.tm_min, tm.tm_hour < 12 ? "AM" : "PM");
}

}  // namespace

std::string format_local_time(daemon::Time time, daemon::Time now, settings::Clock clock) {
    const std::optional<std::tm> local = local_tm(time);
    if (!local) return fmt::format("{}", time);
    const std::optional<std::tm> today = local_tm(now);
    if (today && same_date(*local, *today)) return time_of_day(*local, clock);
    return fmt::format("{} {} {}", local->tm_mday, month_names[static_cast<std::size_t>(local->tm_mon)],
                       time_of_day(*local, clock));
}

std::string format_local_time(daemon::Time time) {
    return format_local_time(time, hub::unix_now(), settings::clock_setting());
}

}  // namespace murla::status
