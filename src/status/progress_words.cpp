#include "status/progress_words.h"

#include <fmt/format.h>

#include <array>
#include <limits>
#include <string_view>

namespace murla::status {

namespace {

using daemon::SyncPhase;

// How a phase counts its steps after its phrase.
enum class Suffix { None, Operations, Entries, Steps, Chunks, OfTotal };

struct PhaseWords {
    SyncPhase phase;
    std::string_view phrase;
    Suffix suffix;
};

constexpr std::array<PhaseWords, 9> phase_words{{
    {SyncPhase::Loading, "loading what this device knows", Suffix::None},
    {SyncPhase::Journal, "taking the server's journal", Suffix::Operations},
    {SyncPhase::Scanning, "looking at the tree", Suffix::Entries},
    {SyncPhase::Deciding, "working out what to do", Suffix::None},
    {SyncPhase::Applying, "applying the server's changes here", Suffix::Steps},
    {SyncPhase::Uploading, "uploading", Suffix::Chunks},
    {SyncPhase::Committing, "sending commits", Suffix::OfTotal},
    {SyncPhase::Recording, "recording what it did", Suffix::None},
    {SyncPhase::Other, "busy", Suffix::None},
}};

const PhaseWords& words_of(SyncPhase phase) {
    for (const PhaseWords& words : phase_words) {
        if (words.phase == phase) return words;
    }
    return phase_words.back();
}

std::string entries_suffix(const daemon::Progress& p) {
    if (p.entries_known >= p.entries && p.entries_known >= 1) {
        return fmt::format(", {} of about {} entries", format_with_thousands(p.entries),
                           format_with_thousands(p.entries_known));
    }
    if (p.entries == 1) return ", 1 entry";
    return fmt::format(", {} entries", format_with_thousands(p.entries));
}

std::string of_total(const daemon::Progress& p, std::string_view unit) {
    if (p.total == 0) return {};
    return fmt::format(", {} of {}{}", format_with_thousands(p.done), format_with_thousands(p.total), unit);
}

std::string count_suffix(Suffix suffix, const daemon::Progress& p) {
    switch (suffix) {
        case Suffix::None: return {};
        case Suffix::Operations:
            return p.done == 0 ? std::string() : fmt::format(", {} operations", format_with_thousands(p.done));
        case Suffix::Entries: return entries_suffix(p);
        case Suffix::Steps: return of_total(p, " steps");
        case Suffix::Chunks: return of_total(p, " chunks");
        case Suffix::OfTotal: return of_total(p, "");
    }
    return {};
}

// "{} bytes" under 1 KiB, else one decimal and the largest unit (up to TiB) that keeps the value
// under 1024. The unit is chosen before rounding, so 1,048,575 bytes read 1024.0 KiB.
std::string size_text(std::uint64_t bytes) {
    if (bytes < 1024) return fmt::format("{} bytes", bytes);
    constexpr std::array<std::string_view, 4> units{"KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 0;
    while (value >= 1024.0 && unit + 1 < units.size()) {
        value /= 1024.0;
        ++unit;
    }
    return fmt::format("{:.1f} {}", value, units[unit]);
}

}  // namespace

std::string_view change_word(daemon::ChangeKind change) {
    static constexpr std::array<std::string_view, 6> words{
        "added", "changed", "metadata changed", "moved", "removed", "conflict copy made",
    };
    return words[static_cast<std::size_t>(change)];
}

std::int64_t saturating_difference(std::int64_t a, std::int64_t b) {
    std::int64_t result = 0;
    if (__builtin_sub_overflow(a, b, &result)) {
        return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return result;
}

std::string progress_phrase(const daemon::Progress& progress) {
    const PhaseWords& words = words_of(progress.phase);
    std::string text(words.phrase);
    text += count_suffix(words.suffix, progress);
    return text;
}

std::string format_progress_line(const daemon::Progress& progress, daemon::Time now) {
    return fmt::format("{}, for {}", progress_phrase(progress),
                       format_duration_short(saturating_difference(now, progress.started)));
}

std::string format_duration_short(std::int64_t seconds) {
    if (seconds < 0) seconds = 0;
    if (seconds < 60) return fmt::format("{} s", seconds);
    if (seconds < 3600) return fmt::format("{} min {} s", seconds / 60, seconds % 60);
    return fmt::format("{} h {} min", seconds / 3600, seconds % 3600 / 60);
}

std::string format_with_thousands(std::uint64_t number) {
    std::string digits = fmt::format("{}", number);
    std::string text;
    text.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

std::string describe_item_size(const hub::DeletedItemRef& item) {
    switch (item.kind) {
        case daemon::ItemKind::File: return size_text(item.bytes);
        case daemon::ItemKind::Dir:
            return fmt::format("{} file{}, {}", item.files, item.files == 1 ? "" : "s", size_text(item.bytes));
        case daemon::ItemKind::Symlink: return "a symlink";
    }
    return {};
}

}  // namespace murla::status
