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

void append_two_digits(std::string& out, int value) {
    out += static_cast<char>('0' + value / 10 % 10);
    out += static_cast<char>('0' + value % 10);
}

// "%H:%M" or "%-I:%M %p", written by hand so that the locale has no say.
void append_time_of_day(std::string& out, const std::tm& tm, settings::Clock clock) {
    if (clock == settings::Clock::H24) {
        append_two_digits(out, tm.tm_hour);
        out += ':';
        append_two_digits(out, tm.tm_min);
        return;
    }
    const int hour = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
    if (hour >= 10) out += '1';
    out += static_cast<char>('0' + hour % 10);
    out += ':';
    append_two_digits(out, tm.tm_min);
    out += tm.tm_hour < 12 ? " AM" : " PM";
}

}  // namespace

LocalTimeWriter::LocalTimeWriter(daemon::Time now, settings::Clock clock) : clock_(clock) {
    if (const std::optional<std::tm> today = local_tm(now)) {
        today_year_ = today->tm_year;
        today_month_ = today->tm_mon;
        today_day_ = today->tm_mday;
    }
}

std::string LocalTimeWriter::operator()(daemon::Time time) {
    // 1980-01-01 00:00 UTC: from then on, a minute's times all read the same.
    constexpr daemon::Time whole_minutes_since = 315'532'800;
    if (time < whole_minutes_since) return write(time);
    const daemon::Time minute = time / 60;
    if (minute != last_minute_) {
        last_text_ = write(time);
        last_minute_ = minute;
    }
    return last_text_;
}

std::string LocalTimeWriter::write(daemon::Time time) const {
    const std::optional<std::tm> local = local_tm(time);
    if (!local) return fmt::format("{}", time);
    // At most 15 characters ("15 Mar 12:07 PM"): the string's own room holds them, where a
    // reserve of more would allocate for every minute written.
    std::string out;
    const bool today =
        local->tm_year == today_year_ && local->tm_mon == today_month_ && local->tm_mday == today_day_;
    if (!today) {
        if (local->tm_mday >= 10) out += static_cast<char>('0' + local->tm_mday / 10);
        out += static_cast<char>('0' + local->tm_mday % 10);
        out += ' ';
        out += month_names[static_cast<std::size_t>(local->tm_mon)];
        out += ' ';
    }
    append_time_of_day(out, *local, clock_);
    return out;
}

std::string format_local_time(daemon::Time time, daemon::Time now, settings::Clock clock) {
    return LocalTimeWriter(now, clock)(time);
}

std::string format_local_time(daemon::Time time) {
    return format_local_time(time, hub::unix_now(), settings::clock_setting());
}

}  // namespace murla::status
