#include "status/progress_words.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace murla::status {
namespace {

using daemon::ItemKind;
using daemon::Progress;
using daemon::SyncPhase;

constexpr std::int64_t max64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t min64 = std::numeric_limits<std::int64_t>::min();
constexpr std::uint64_t max_u64 = std::numeric_limits<std::uint64_t>::max();

Progress progress(SyncPhase phase, std::uint64_t done = 0, std::uint64_t total = 0) {
    Progress p;
    p.phase = phase;
    p.done = done;
    p.total = total;
    return p;
}

Progress scanning(std::uint64_t entries, std::uint64_t known) {
    Progress p;
    p.phase = SyncPhase::Scanning;
    p.entries = entries;
    p.entries_known = known;
    return p;
}

struct PhraseCase {
    Progress progress;
    std::string expected;
};

TEST(ProgressPhrase, EveryPhaseWithAndWithoutCounts) {
    const PhraseCase cases[] = {
        {progress(SyncPhase::Loading, 5, 9), "loading what this device knows"},
        {progress(SyncPhase::Journal), "taking the server's journal"},
        {progress(SyncPhase::Journal, 0, 50), "taking the server's journal"},
        {progress(SyncPhase::Journal, 1), "taking the server's journal, 1 operations"},
        {progress(SyncPhase::Journal, 12345), "taking the server's journal, 12,345 operations"},
        {progress(SyncPhase::Deciding, 3, 4), "working out what to do"},
        {progress(SyncPhase::Applying), "applying the server's changes here"},
        {progress(SyncPhase::Applying, 7, 0), "applying the server's changes here"},
        {progress(SyncPhase::Applying, 0, 2), "applying the server's changes here, 0 of 2 steps"},
        {progress(SyncPhase::Applying, 1500, 2000), "applying the server's changes here, 1,500 of 2,000 steps"},
        {progress(SyncPhase::Uploading), "uploading"},
        {progress(SyncPhase::Uploading, 3, 40), "uploading, 3 of 40 chunks"},
        {progress(SyncPhase::Committing), "sending commits"},
        {progress(SyncPhase::Committing, 1, 1000), "sending commits, 1 of 1,000"},
        {progress(SyncPhase::Recording, 1, 2), "recording what it did"},
        {progress(SyncPhase::Other, 1, 2), "busy"},
        {progress(SyncPhase::Uploading, max_u64, max_u64),
         "uploading, 18,446,744,073,709,551,615 of 18,446,744,073,709,551,615 chunks"},
        // Scanning: about a known total, one entry, or a plain count.
        {scanning(1500, 40000), "looking at the tree, 1,500 of about 40,000 entries"},
        {scanning(40000, 40000), "looking at the tree, 40,000 of about 40,000 entries"},
        {scanning(50000, 40000), "looking at the tree, 50,000 entries"},
        {scanning(1, 0), "looking at the tree, 1 entry"},
        {scanning(1, 1), "looking at the tree, 1 of about 1 entries"},
        {scanning(0, 0), "looking at the tree, 0 entries"},
        {scanning(0, 7), "looking at the tree, 0 of about 7 entries"},
        {scanning(2, 0), "looking at the tree, 2 entries"},
        {scanning(2, 1), "looking at the tree, 2 entries"},
    };
    for (const PhraseCase& c : cases) {
        EXPECT_EQ(progress_phrase(c.progress), c.expected);
    }
}

struct LineCase {
    std::int64_t started;
    std::int64_t now;
    std::string expected;
};

TEST(ProgressLine, PhraseThenDurationSinceTheStartHeldAtTheEnds) {
    const LineCase cases[] = {
        {1000, 1000, "uploading, 3 of 40 chunks, for 0 s"},
        {1000, 1075, "uploading, 3 of 40 chunks, for 1 min 15 s"},
        {2000, 1000, "uploading, 3 of 40 chunks, for 0 s"},  // a start in the future
        {min64, max64, "uploading, 3 of 40 chunks, for 2562047788015215 h 30 min"},
        {max64, min64, "uploading, 3 of 40 chunks, for 0 s"},
        {-1, max64, "uploading, 3 of 40 chunks, for 2562047788015215 h 30 min"},
        {1, min64, "uploading, 3 of 40 chunks, for 0 s"},
    };
    for (const LineCase& c : cases) {
        Progress p = progress(SyncPhase::Uploading, 3, 40);
        p.started = c.started;
        EXPECT_EQ(format_progress_line(p, c.now), c.expected) << c.started << " " << c.now;
    }
}

TEST(SaturatingDifference, HoldsAtTheEnds) {
    EXPECT_EQ(saturating_difference(5, 3), 2);
    EXPECT_EQ(saturating_difference(3, 5), -2);
    EXPECT_EQ(saturating_difference(max64, -1), max64);
    EXPECT_EQ(saturating_difference(min64, 1), min64);
    EXPECT_EQ(saturating_difference(0, min64), max64);
    EXPECT_EQ(saturating_difference(-1, min64), max64);
    EXPECT_EQ(saturating_difference(min64, min64), 0);
}

struct DurationCase {
    std::int64_t seconds;
    std::string expected;
};

TEST(DurationShort, UnitBoundaries) {
    const DurationCase cases[] = {
        {min64, "0 s"},
        {-1, "0 s"},
        {0, "0 s"},
        {1, "1 s"},
        {59, "59 s"},
        {60, "1 min 0 s"},
        {61, "1 min 1 s"},
        {3599, "59 min 59 s"},
        {3600, "1 h 0 min"},
        {3659, "1 h 0 min"},
        {3660, "1 h 1 min"},
        {86400, "24 h 0 min"},
        {90061, "25 h 1 min"},
        {1234567, "342 h 56 min"},  // no thousands separators in durations
        {max64, "2562047788015215 h 30 min"},
    };
    for (const DurationCase& c : cases) {
        EXPECT_EQ(format_duration_short(c.seconds), c.expected) << c.seconds;
    }
}

struct ThousandsCase {
    std::uint64_t number;
    std::string expected;
};

TEST(Thousands, CommasBetweenGroupsOfThreeFromTheRight) {
    const ThousandsCase cases[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1,000"},
        {12345, "12,345"},
        {123456, "123,456"},
        {1234567, "1,234,567"},
        {1000000, "1,000,000"},
        {max_u64, "18,446,744,073,709,551,615"},
    };
    for (const ThousandsCase& c : cases) {
        EXPECT_EQ(format_with_thousands(c.number), c.expected);
    }
}

daemon::DeletedItem item(ItemKind kind, std::uint64_t bytes, std::uint64_t files = 0) {
    daemon::DeletedItem i;
    i.kind = kind;
    i.bytes = bytes;
    i.files = files;
    return i;
}

struct SizeCase {
    daemon::DeletedItem item;
    std::string expected;
};

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = KiB * 1024;
constexpr std::uint64_t GiB = MiB * 1024;
constexpr std::uint64_t TiB = GiB * 1024;

TEST(ItemSize, FilesFoldersAndLinks) {
    const SizeCase cases[] = {
        {item(ItemKind::File, 0), "0 bytes"},
        {item(ItemKind::File, 1), "1 bytes"},
        {item(ItemKind::File, 1023), "1023 bytes"},
        {item(ItemKind::File, 1024), "1.0 KiB"},
        {item(ItemKind::File, 1280), "1.2 KiB"},  // 1.25: a tie goes to the even digit
        {item(ItemKind::File, 1331), "1.3 KiB"},
        {item(ItemKind::File, 1126), "1.1 KiB"},
        {item(ItemKind::File, 1536), "1.5 KiB"},
        {item(ItemKind::File, 1048575), "1024.0 KiB"},  // the unit is chosen before rounding
        {item(ItemKind::File, MiB), "1.0 MiB"},
        {item(ItemKind::File, 4 * MiB), "4.0 MiB"},
        {item(ItemKind::File, GiB - 1), "1024.0 MiB"},
        {item(ItemKind::File, GiB), "1.0 GiB"},
        {item(ItemKind::File, 3 * GiB + GiB / 2), "3.5 GiB"},
        {item(ItemKind::File, TiB - 1), "1024.0 GiB"},
        {item(ItemKind::File, TiB), "1.0 TiB"},
        {item(ItemKind::File, 1023 * TiB), "1023.0 TiB"},
        {item(ItemKind::File, 1024 * TiB), "1024.0 TiB"},
        {item(ItemKind::File, 5 * 1024 * TiB), "5120.0 TiB"},
        {item(ItemKind::File, max_u64), "16777216.0 TiB"},
        {item(ItemKind::Dir, 12, 1), "1 file, 12 bytes"},
        {item(ItemKind::Dir, 0, 1), "1 file, 0 bytes"},
        {item(ItemKind::Dir, 0, 0), "0 files, 0 bytes"},
        {item(ItemKind::Dir, 4 * MiB, 3), "3 files, 4.0 MiB"},
        {item(ItemKind::Dir, 1500, 12345), "12345 files, 1.5 KiB"},
        {item(ItemKind::Symlink, 5000, 2), "a symlink"},
    };
    for (const SizeCase& c : cases) {
        EXPECT_EQ(describe_item_size(c.item), c.expected) << c.item.bytes;
    }
}

}  // namespace
}  // namespace murla::status
