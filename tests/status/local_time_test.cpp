#include "status/local_time.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "hub/hub.h"
#include "status/progress_words.h"
#include "status/scoped_environment.h"

namespace murla::status {
namespace {

using settings::Clock;
using testing::ScopedLocale;
using testing::ScopedTimeZone;
using testing::utc;

struct TimeCase {
    std::int64_t time;
    std::string h24;
    std::string h12;
};

void expect_table(const std::vector<TimeCase>& cases, std::int64_t now) {
    for (const TimeCase& c : cases) {
        EXPECT_EQ(format_local_time(c.time, now, Clock::H24), c.h24) << "time " << c.time << " now " << now;
        EXPECT_EQ(format_local_time(c.time, now, Clock::H12), c.h12) << "time " << c.time << " now " << now;
    }
}

constexpr std::int64_t max64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t min64 = std::numeric_limits<std::int64_t>::min();

// Now: Tuesday 5 March 2024, 14:07:30 UTC.
const std::int64_t march_5 = utc(2024, 3, 5, 14, 7, 30);

const std::vector<TimeCase> utc_cases = {
    {march_5, "14:07", "2:07 PM"},
    {utc(2024, 3, 5, 14, 7, 0), "14:07", "2:07 PM"},
    {utc(2024, 3, 5), "00:00", "12:00 AM"},
    {utc(2024, 3, 5, 0, 59), "00:59", "12:59 AM"},
    {utc(2024, 3, 5, 1, 5), "01:05", "1:05 AM"},
    {utc(2024, 3, 5, 11, 59), "11:59", "11:59 AM"},
    {utc(2024, 3, 5, 12), "12:00", "12:00 PM"},
    {utc(2024, 3, 5, 13, 1), "13:01", "1:01 PM"},
    {utc(2024, 3, 5, 23, 59, 59), "23:59", "11:59 PM"},  // later today: still today
    {utc(2024, 3, 4, 14, 7), "4 Mar 14:07", "4 Mar 2:07 PM"},  // yesterday
    {utc(2024, 3, 4, 23, 59, 59), "4 Mar 23:59", "4 Mar 11:59 PM"},
    {utc(2024, 3, 6), "6 Mar 00:00", "6 Mar 12:00 AM"},  // tomorrow
    {utc(2023, 3, 5, 14, 7), "5 Mar 14:07", "5 Mar 2:07 PM"},  // same day a year before
    {utc(2025, 3, 5, 14, 7), "5 Mar 14:07", "5 Mar 2:07 PM"},
    {utc(2024, 12, 31, 9, 30), "31 Dec 09:30", "31 Dec 9:30 AM"},
    {0, "1 Jan 00:00", "1 Jan 12:00 AM"},
    {-1, "31 Dec 23:59", "31 Dec 11:59 PM"},
    {utc(1900, 7, 4, 18, 45), "4 Jul 18:45", "4 Jul 6:45 PM"},
    {utc(-50000, 6, 1, 8), "1 Jun 08:00", "1 Jun 8:00 AM"},
    {utc(300000, 2, 29, 20, 10), "29 Feb 20:10", "29 Feb 8:10 PM"},
    {max64, "9223372036854775807", "9223372036854775807"},
    {min64, "-9223372036854775808", "-9223372036854775808"},
};

TEST(LocalTime, UtcTodayOtherDaysAndTheEnds) {
    ScopedTimeZone zone("UTC");
    expect_table(utc_cases, march_5);
}

TEST(LocalTime, EveryMonthHasItsEnglishAbbreviation) {
    ScopedTimeZone zone("UTC");
    const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (unsigned month = 1; month <= 12; ++month) {
        const std::int64_t time = utc(2023, month, 9, 21, 3);
        EXPECT_EQ(format_local_time(time, march_5, Clock::H24), std::string("9 ") + names[month - 1] + " 21:03");
        EXPECT_EQ(format_local_time(time, march_5, Clock::H12), std::string("9 ") + names[month - 1] + " 9:03 PM");
    }
}

TEST(LocalTime, TodayIsTheLocalDateOfNowNotTheUtcDate) {
    ASSERT_TRUE(testing::zone_installed("Europe/Berlin")) << "no tzdata for Europe/Berlin (the tzdata package)";
    ScopedTimeZone zone("Europe/Berlin");
    // 23:30 UTC on 30 March is already 00:30 on 31 March in Berlin.
    const std::int64_t now = utc(2024, 3, 30, 23, 30);
    expect_table(
        {
            {utc(2024, 3, 30, 22), "30 Mar 23:00", "30 Mar 11:00 PM"},
            {utc(2024, 3, 30, 23), "00:00", "12:00 AM"},
            {utc(2024, 3, 31, 21, 59), "23:59", "11:59 PM"},
            {utc(2024, 3, 31, 22), "1 Apr 00:00", "1 Apr 12:00 AM"},
        },
        now);
}

TEST(LocalTime, BerlinOnBothSidesOfTheSpringChange) {
    ASSERT_TRUE(testing::zone_installed("Europe/Berlin")) << "no tzdata for Europe/Berlin (the tzdata package)";
    ScopedTimeZone zone("Europe/Berlin");
    // Clocks go from 02:00 CET to 03:00 CEST at 01:00 UTC on 31 March 2024.
    const std::int64_t now = utc(2024, 3, 31, 12);
    expect_table(
        {
            {utc(2024, 3, 31, 0, 59, 59), "01:59", "1:59 AM"},
            {utc(2024, 3, 31, 1), "03:00", "3:00 AM"},
            {utc(2024, 3, 31, 12), "14:00", "2:00 PM"},
            {utc(2024, 3, 30, 23), "00:00", "12:00 AM"},
            {utc(2024, 3, 30, 22, 59), "30 Mar 23:59", "30 Mar 11:59 PM"},
            {utc(2024, 3, 30, 12), "30 Mar 13:00", "30 Mar 1:00 PM"},
            {utc(2024, 4, 1, 12), "1 Apr 14:00", "1 Apr 2:00 PM"},
            {0, "1 Jan 01:00", "1 Jan 1:00 AM"},
        },
        now);
}

TEST(LocalTime, BerlinOnBothSidesOfTheAutumnChange) {
    ASSERT_TRUE(testing::zone_installed("Europe/Berlin")) << "no tzdata for Europe/Berlin (the tzdata package)";
    ScopedTimeZone zone("Europe/Berlin");
    // Clocks go from 03:00 CEST back to 02:00 CET at 01:00 UTC on 27 October 2024.
    const std::int64_t now = utc(2024, 10, 27, 12);
    expect_table(
        {
            {utc(2024, 10, 27, 0, 59, 59), "02:59", "2:59 AM"},
            {utc(2024, 10, 27, 1), "02:00", "2:00 AM"},
            {utc(2024, 10, 27, 12), "13:00", "1:00 PM"},
            {utc(2024, 10, 26, 22), "00:00", "12:00 AM"},
            {utc(2024, 10, 26, 21, 59), "26 Oct 23:59", "26 Oct 11:59 PM"},
            {utc(2024, 10, 27, 23), "28 Oct 00:00", "28 Oct 12:00 AM"},
        },
        now);
}

TEST(LocalTime, NewYorkBehindUtc) {
    ASSERT_TRUE(testing::zone_installed("America/New_York")) << "no tzdata for America/New_York (the tzdata package)";
    ScopedTimeZone zone("America/New_York");
    // Clocks go from 02:00 EST to 03:00 EDT at 07:00 UTC on 10 March 2024.
    const std::int64_t now = utc(2024, 3, 10, 16);
    expect_table(
        {
            {0, "31 Dec 19:00", "31 Dec 7:00 PM"},
            {utc(2024, 3, 10, 6, 59), "01:59", "1:59 AM"},
            {utc(2024, 3, 10, 7), "03:00", "3:00 AM"},
            {utc(2024, 3, 10, 4, 59), "9 Mar 23:59", "9 Mar 11:59 PM"},
            {utc(2024, 3, 11, 3, 59), "23:59", "11:59 PM"},
        },
        now);
}

// The month names and AM/PM stay English, and sizes keep their decimal point, whatever the
// locale says.
class NonEnglishLocale : public ::testing::TestWithParam<const char*> {};

TEST_P(NonEnglishLocale, WordsStayEnglish) {
    ScopedTimeZone zone("UTC");
    ScopedLocale locale(GetParam());
    ASSERT_TRUE(locale.active()) << GetParam() << " is neither installed nor generated";

    // The locale is really in force: its own month name for March is not the English one.
    std::tm march{};
    march.tm_mon = 2;
    march.tm_mday = 5;
    char own[64] = {};
    ASSERT_GT(std::strftime(own, sizeof own, "%b", &march), 0u);
    ASSERT_STRNE(own, "Mar");

    expect_table(utc_cases, march_5);
    EXPECT_EQ(format_local_time(utc(2023, 12, 1, 17, 45), march_5, Clock::H12), "1 Dec 5:45 PM");
    EXPECT_EQ(format_local_time(utc(2023, 5, 1, 6, 5), march_5, Clock::H12), "1 May 6:05 AM");
    EXPECT_EQ(format_local_time(utc(2023, 10, 1, 6, 5), march_5, Clock::H24), "1 Oct 06:05");

    daemon::DeletedItem item;
    item.kind = daemon::ItemKind::Dir;
    item.bytes = 1280;
    item.files = 1234;
    EXPECT_EQ(describe_item_size(item), "1234 files, 1.2 KiB");
    EXPECT_EQ(format_with_thousands(1234567), "1,234,567");
}

INSTANTIATE_TEST_SUITE_P(Locales, NonEnglishLocale, ::testing::Values("de_DE.UTF-8", "ja_JP.UTF-8"));

TEST(LocalTime, ClockSettingAndSystemClockFormOfTheCall) {
    ScopedTimeZone zone("UTC");
    // The store starts with the 24-hour clock; a time far from today carries its date.
    EXPECT_EQ(format_local_time(utc(1999, 8, 7, 6, 5)), "7 Aug 06:05");
    const std::int64_t now = hub::unix_now();
    EXPECT_GT(now, utc(2024, 1, 1));
    // Today's time alone, or, when the day turned between the two readings of the clock, with
    // its date.
    EXPECT_THAT(format_local_time(now), ::testing::MatchesRegex("([0-9]+ [A-Z][a-z][a-z] )?[0-9][0-9]:[0-9][0-9]"));
}

// One writer over a run of times, as a snapshot uses it, reads each time as format_local_time
// does: across a change of the offset, and before 1980, where an offset could hold seconds.
TEST(LocalTimeWriter, ReadsEachTimeAsFormatLocalTime) {
    struct Zone {
        const char* name;
        std::int64_t around;  // a change of the zone's offset
    };
    // Berlin's spring change of 2024; Monrovia's move from -0:44:30 to UTC on 7 January 1972.
    for (const Zone& z : {Zone{"Europe/Berlin", utc(2024, 3, 31, 1)},
                          Zone{"Africa/Monrovia", utc(1972, 1, 7, 0, 44, 30)}}) {
        ASSERT_TRUE(testing::zone_installed(z.name)) << "no tzdata for " << z.name;
        ScopedTimeZone zone(z.name);
        for (const Clock clock : {Clock::H24, Clock::H12}) {
            LocalTimeWriter writer(z.around, clock);
            for (std::int64_t t = z.around - 300; t < z.around + 300; t += 7) {
                EXPECT_EQ(writer(t), format_local_time(t, z.around, clock)) << z.name << " " << t;
            }
        }
    }
}

}  // namespace
}  // namespace murla::status
