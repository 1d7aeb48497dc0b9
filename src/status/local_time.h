#pragma once
// Times of day for people: a Unix time in the local time zone, the date left out for today,
// never a year, on the 12-hour or 24-hour clock.

#include <string>

#include "daemon/records.h"
#include "settings/settings.h"

namespace murla::status {

// "14:07" or "2:07 PM" when `time` falls on the local date of `now`; otherwise the day and the
// English month first: "5 Mar 14:07", "5 Mar 2:07 PM". The local offset is the one in force at
// each instant (daylight saving included). Month names and AM/PM are English whatever the
// locale. A time that has no local date (far outside any real time) reads as its plain seconds.
std::string format_local_time(daemon::Time time, daemon::Time now, settings::Clock clock);

// `format_local_time` for many times against one `now` and one clock, as a snapshot writes them:
// the local date of `now` is worked out once, the text is written without a format string, and
// the text of the last minute written is kept, since a list's times cluster (since 1980 every
// time zone's offset and every change of it falls on a whole minute, so all the times of one
// minute read the same). For one thread at a time.
class LocalTimeWriter {
public:
    LocalTimeWriter(daemon::Time now, settings::Clock clock);

    std::string operator()(daemon::Time time);

private:
    std::string write(daemon::Time time) const;

    settings::Clock clock_;
    daemon::Time last_minute_ = -1;  // none yet
    std::string last_text_;
    int today_year_ = 0;
    int today_month_ = -1;  // none when `now` has no local date
    int today_day_ = 0;
};

// The same with the system clock's current time and the clock of the settings store.
std::string format_local_time(daemon::Time time);

}  // namespace murla::status
