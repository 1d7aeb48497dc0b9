#pragma once
// Test helpers: a time zone and a locale set for the length of a test, and Unix times written
// as calendar dates in UTC.

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

namespace murla::status::testing {

// Unix seconds of a UTC calendar date and time (proleptic Gregorian).
constexpr std::int64_t utc(std::int64_t y, unsigned m, unsigned d, unsigned hh = 0, unsigned mm = 0, unsigned ss = 0) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t days = era * 146097 + doe - 719468;
    return days * 86400 + hh * 3600 + mm * 60 + ss;
}

inline bool zone_installed(const std::string& zone) {
    return std::filesystem::exists(std::filesystem::path("/usr/share/zoneinfo") / zone);
}

// TZ set to `zone` until the end of the scope, the old value restored after.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const std::string& zone) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", zone.c_str(), 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        if (old_) {
            ::setenv("TZ", old_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> old_;
};

// Every category of the C locale (and the global C++ locale's C part) set to `name` until the
// end of the scope. The locale is looked for among the installed ones first, then among the ones
// the test build generated (MURLA_TEST_LOCPATH). `active()` says whether it could be set.
class ScopedLocale {
public:
    explicit ScopedLocale(const std::string& name) {
        if (std::setlocale(LC_ALL, name.c_str()) != nullptr) {
            active_ = true;
            return;
        }
#ifdef MURLA_TEST_LOCPATH
        ::setenv("LOCPATH", MURLA_TEST_LOCPATH, 1);
        set_locpath_ = true;
        active_ = std::setlocale(LC_ALL, name.c_str()) != nullptr;
#endif
    }
    ~ScopedLocale() {
        std::setlocale(LC_ALL, "C");
        if (set_locpath_) ::unsetenv("LOCPATH");
    }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

    bool active() const { return active_; }

private:
    bool active_ = false;
    bool set_locpath_ = false;
};

}  // namespace murla::status::testing
