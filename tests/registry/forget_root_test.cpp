#include "registry/forget_root.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/lock_file.h"
#include "registry/atomic_write.h"
#include "registry/roots_file.h"
#include "support/lock_holder.h"
#include "support/temp_folder.h"

namespace murla::registry {
namespace {

using namespace std::chrono_literals;
using murla::testing::read_file;
using murla::testing::write_file;

// A clock that moves only when the waiting pauses, so waiting 10 s takes no time.
struct FakeClock {
    std::chrono::steady_clock::time_point now{};
    std::vector<std::chrono::milliseconds> pauses;

    LockWaiting waiting() {
        return {[this] { return now; },
                [this](std::chrono::milliseconds pause) {
                    pauses.push_back(pause);
                    now += pause;
                }};
    }
};

std::string registry_text(const std::vector<RootEntry>& roots) {
    auto text = serialize_registry(Registry{roots});
    EXPECT_TRUE(text);
    return *text;
}

class ForgetRoot : public ::testing::Test {
protected:
    murla::testing::TempFolder folder;
    std::filesystem::path registry = folder / "roots.json";
    std::filesystem::path lock = folder / "roots.lock";
    RootEntry sync{(folder / "Sync").string(), "r-sync", "https://s.example", 1700000000};
    RootEntry photos{(folder / "Photos").string(), "r-photos", "https://s.example", -5};
    RootEntry music{(folder / "Music").string(), "r-music", "", 0};
    FakeClock clock;

    Result<std::string> forget(const RootEntry& shown) { return forget_root(registry, shown, clock.waiting()); }

    std::string off(const RootEntry& e) {
        return e.path +
               " is off this device's list of roots. Nothing in it or on the server changed, and should the root "
               "come back, its daemon lists it again when it starts.";
    }
    std::string changed(const RootEntry& e) {
        return e.path + " changed in the list since it was shown; nothing was taken off, so look again";
    }
};

TEST_F(ForgetRoot, TakesTheShownRootOffAndKeepsTheOthersInOrderWithTheirKnownMembers) {
    write_file(registry,
               R"({"roots":[{"path":")" + photos.path + R"(","root_id":"r-photos","server":"https://s.example","added":-5,"x":1},)"
               R"(["s","other","",3],)"
               R"({"path":")" + sync.path + R"(","root_id":"r-sync","server":"https://s.example","added":1700000000},)"
               R"({"path":")" + music.path + R"(","root_id":"r-music","server":"","added":0}],"version":2})");
    const auto result = forget(sync);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, off(sync));
    EXPECT_EQ(read_file(registry), registry_text({photos, {"s", "other", "", 3}, music}));
    EXPECT_TRUE(std::filesystem::exists(lock));
    EXPECT_TRUE(clock.pauses.empty());
}

TEST_F(ForgetRoot, ARootWhoseFolderHoldsItAgainStaysAndNoLockFileIsTouched) {
    write_file(registry, registry_text({sync}));
    write_file(std::filesystem::path(sync.path) / ".murla" / "root-id", "r-sync\r\n");
    const auto result = forget(sync);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), sync.path + " holds this root again, so it stays on the list: nothing was taken off");
    EXPECT_FALSE(std::filesystem::exists(lock));
    EXPECT_EQ(read_file(registry), registry_text({sync}));
}

TEST_F(ForgetRoot, AFolderHoldingAnotherRootOrNoneDoesNotStopIt) {
    for (const char* held : {"r-other", "", "\xff"}) {
        write_file(registry, registry_text({sync, music}));
        write_file(std::filesystem::path(sync.path) / ".murla" / "root-id", held);
        const auto result = forget(sync);
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(*result, off(sync));
        EXPECT_EQ(read_file(registry), registry_text({music}));
    }
}

TEST_F(ForgetRoot, RefusalsAndFailuresLeaveTheFileAsItWas) {
    const std::string listed = registry_text({sync, photos});
    struct Case {
        const char* what;
        RootEntry shown;
        std::string error;
    };
    RootEntry other_server = sync;
    other_server.server = "https://elsewhere.example";
    RootEntry other_added = sync;
    other_added.added = 1700000001;
    RootEntry other_case = sync;
    other_case.path = (folder / "sync").string();
    const Case cases[] = {
        {"server differs", other_server, changed(other_server)},
        {"added differs", other_added, changed(other_added)},
        {"folder name differs in case, same id", other_case, changed(other_case)},
    };
    for (const Case& c : cases) {
        write_file(registry, listed);
        const auto result = forget(c.shown);
        ASSERT_FALSE(result) << c.what;
        EXPECT_EQ(result.error(), c.error) << c.what;
        EXPECT_EQ(read_file(registry), listed) << c.what;
    }
}

TEST_F(ForgetRoot, ARootNoLongerListedSucceedsWithoutWriting) {
    const std::string compact = R"({"roots":[["/elsewhere","r-x","",1]]})";
    write_file(registry, compact);
    RootEntry renamed = sync;
    renamed.path = (folder / "SYNC").string();
    for (const RootEntry& shown : {sync, renamed}) {
        const auto result = forget(shown);
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, shown.path + " was already off this device's list of roots.");
        EXPECT_EQ(read_file(registry), compact);
    }
}

TEST_F(ForgetRoot, PathsMatchAsPathsOnThisSystem) {
    // Found by path although the id differs: the entry then counts as changed.
    RootEntry new_id = sync;
    new_id.root_id = "r-new";
    write_file(registry, registry_text({new_id}));
    auto result = forget(sync);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), changed(sync));

    // A trailing or doubled separator in the shown path still matches.
    for (const std::string& spelling : {sync.path + "/", folder.path().string() + "//Sync", sync.path + "/."}) {
        write_file(registry, registry_text({photos, sync}));
        RootEntry shown = sync;
        shown.path = spelling;
        result = forget(shown);
        ASSERT_TRUE(result) << spelling << ": " << result.error();
        EXPECT_EQ(*result, off(shown));
        EXPECT_EQ(read_file(registry), registry_text({photos}));
    }
}

TEST_F(ForgetRoot, EveryIdenticalEntryGoesAndAChangedTwinStays) {
    RootEntry twin = sync;
    twin.server = "https://other.example";
    write_file(registry, registry_text({sync, photos, sync, twin}));
    const auto result = forget(sync);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, off(sync));
    EXPECT_EQ(read_file(registry), registry_text({photos, twin}));

    write_file(registry, registry_text({sync}));
    ASSERT_TRUE(forget(sync));
    EXPECT_EQ(read_file(registry), "{\n  \"roots\": []\n}");
}

TEST_F(ForgetRoot, TheRegistryCannotBeReadOrParsed) {
    auto result = forget(sync);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "cannot read " + registry.string() + ": No such file or directory (os error 2)");
    EXPECT_TRUE(std::filesystem::exists(lock));

    std::filesystem::create_directory(registry);
    result = forget(sync);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "cannot read " + registry.string() + ": Is a directory (os error 21)");
    std::filesystem::remove(registry);

    write_file(registry, "{\"roots\":[]");
    result = forget(sync);
    ASSERT_FALSE(result);
    const std::string expected_start = registry.string() + " does not read as a list of roots (";
    EXPECT_TRUE(result.error().starts_with(expected_start)) << result.error();
    EXPECT_TRUE(result.error().ends_with(" at line 1 column 11); nothing was taken off")) << result.error();

    write_file(registry, "{\"roots\":[[\"/a\",\"r\"]]}");
    result = forget(sync);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), expected_start +
                                  "invalid length 2, expected struct RootEntry with 4 elements at line 1 column 20); "
                                  "nothing was taken off");
    EXPECT_EQ(read_file(registry), "{\"roots\":[[\"/a\",\"r\"]]}");
}

TEST_F(ForgetRoot, TheRegistryIsInNoFolder) {
    for (const char* path : {"/", "", "/srv/.."}) {
        const auto result = forget_root(path, sync, clock.waiting());
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), std::string(path) + " is in no folder");
    }
}

TEST_F(ForgetRoot, TheLockFileCannotBeOpened) {
    write_file(registry, registry_text({sync}));
    std::filesystem::create_directory(lock);
    const auto result = forget(sync);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "cannot open " + lock.string() + ": Is a directory (os error 21)");
    EXPECT_EQ(read_file(registry), registry_text({sync}));
}

TEST_F(ForgetRoot, TheRegistryCannotBeWritten) {
    write_file(registry, registry_text({sync, photos}));
    std::filesystem::create_directory(temporary_path(registry, static_cast<std::uint32_t>(::getpid())));
    const auto result = forget(sync);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "cannot write " + registry.string() + ": Is a directory (os error 21)");
    EXPECT_EQ(read_file(registry), registry_text({sync, photos}));
}

TEST_F(ForgetRoot, ALockHeldByAnotherProcessIsWaitedForJustOverTenSeconds) {
    write_file(registry, registry_text({sync}));
    {
        const murla::testing::LockHolder holder(lock);
        const auto result = forget(sync);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(),
                  "another program has held " + lock.string() + " for 10 seconds; nothing was taken off");
        EXPECT_EQ(clock.pauses.size(), 1001u);
        EXPECT_EQ(clock.pauses.front(), 10ms);
        EXPECT_EQ(read_file(registry), registry_text({sync}));
    }
    // The lock was let go with the call, and the holder is gone: now it goes through.
    const auto result = forget(sync);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(read_file(registry), "{\n  \"roots\": []\n}");
}

TEST_F(ForgetRoot, EveryOutcomeLetsTheLockGo) {
    write_file(registry, registry_text({sync}));
    RootEntry other_server = sync;
    other_server.server = "x";
    for (const RootEntry& shown : {other_server, photos, sync}) {
        (void)forget(shown);
        auto file = platform::LockFile::open(lock);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->try_lock().outcome, platform::LockAttempt::Outcome::Locked);
    }
}

// Two workers forget different roots at once while a daemon adds roots under the same lock:
// every change lands, nothing else is lost.
TEST_F(ForgetRoot, ConcurrentWritersUnderTheLockLoseNothing) {
    std::vector<RootEntry> roots;
    for (int i = 0; i < 16; ++i)
        roots.push_back({(folder / ("root" + std::to_string(i))).string(), "r" + std::to_string(i), "s", i});
    write_file(registry, registry_text(roots));

    const auto forget_every = [&](int parity) {
        for (std::size_t i = static_cast<std::size_t>(parity); i < 12; i += 2) {
            const auto result = forget_root(registry, roots[i]);
            EXPECT_TRUE(result && *result == off(roots[i])) << (result ? *result : result.error());
        }
    };
    const auto daemon_adds = [&] {
        for (int i = 0; i < 6; ++i) {
            auto file = platform::LockFile::open(lock);
            ASSERT_TRUE(file);
            while (file->try_lock().outcome != platform::LockAttempt::Outcome::Locked) std::this_thread::sleep_for(1ms);
            auto registry_now = parse_registry(read_file(registry));
            ASSERT_TRUE(registry_now);
            registry_now->roots.push_back({"/added" + std::to_string(i), "a" + std::to_string(i), "s", 0});
            ASSERT_TRUE(write_file_atomically(registry, *serialize_registry(*registry_now)));
        }
    };
    std::thread even(forget_every, 0);
    std::thread odd(forget_every, 1);
    std::thread daemon(daemon_adds);
    even.join();
    odd.join();
    daemon.join();

    auto left = parse_registry(read_file(registry));
    ASSERT_TRUE(left);
    std::vector<std::string> ids;
    for (const RootEntry& entry : left->roots) ids.push_back(entry.root_id);
    EXPECT_EQ(ids, (std::vector<std::string>{"r12", "r13", "r14", "r15", "a0", "a1", "a2", "a3", "a4", "a5"}));
}

TEST(WaitForLock, TriesEveryTenMillisecondsAndGivesUpAfterMoreThanTenSeconds) {
    using Outcome = platform::LockAttempt::Outcome;
    struct Case {
        std::vector<platform::LockAttempt> attempts;  // the last one repeats
        bool locked;
        std::size_t pauses;
        std::string error;
    };
    const Case cases[] = {
        {{{Outcome::Locked, 0}}, true, 0, ""},
        {{{Outcome::HeldByAnother, 0}, {Outcome::HeldByAnother, 0}, {Outcome::Locked, 0}}, true, 2, ""},
        {{{Outcome::HeldByAnother, 0}}, false, 1001, "another program has held /r/roots.lock for 10 seconds; nothing was taken off"},
        {{{Outcome::Failed, EINVAL}}, false, 0, "cannot lock /r/roots.lock: Invalid argument (os error 22)"},
        {{{Outcome::HeldByAnother, 0}, {Outcome::Failed, ENOLCK}}, false, 1,
         "cannot lock /r/roots.lock: No locks available (os error 37)"},
    };
    for (const Case& c : cases) {
        FakeClock clock;
        std::size_t tries = 0;
        const auto result = wait_for_lock(
            [&] { return c.attempts[std::min(tries++, c.attempts.size() - 1)]; }, "/r/roots.lock", clock.waiting());
        EXPECT_EQ(result.ok(), c.locked);
        if (!c.locked) {
            EXPECT_EQ(result.error(), c.error);
        }
        EXPECT_EQ(clock.pauses.size(), c.pauses);
        EXPECT_EQ(tries, c.pauses + 1);
        for (const auto pause : clock.pauses) EXPECT_EQ(pause, 10ms);
    }
}

TEST(WaitForLock, MeasuresFromTheFirstTryOnTheClockItIsGiven) {
    // A clock that jumps: exactly 10 s after the first try is not yet too long, a moment later is.
    std::vector<std::chrono::steady_clock::time_point> readings = {
        {}, std::chrono::steady_clock::time_point{} + 10s, std::chrono::steady_clock::time_point{} + 10s + 1ns};
    std::size_t read = 0;
    std::size_t tries = 0;
    const LockWaiting waiting{[&] { return readings[std::min(read++, readings.size() - 1)]; },
                              [](std::chrono::milliseconds) {}};
    const auto result = wait_for_lock(
        [&] {
            ++tries;
            return platform::LockAttempt{platform::LockAttempt::Outcome::HeldByAnother, 0};
        },
        "l", waiting);
    ASSERT_FALSE(result);
    EXPECT_EQ(tries, 2u);
}

TEST(RemoveRootEntries, RemovesEntriesEqualInAllFourMembers) {
    const RootEntry shown{"/a/Sync", "r", "s", 7};
    std::vector<RootEntry> entries = {
        {"/a/Sync/", "r", "s", 7}, {"/a/Sync", "r", "s", 8}, {"/b", "x", "", 0},
        {"/a//Sync", "r", "s", 7}, {"/a/Sync", "r", "S", 7}, {"/a/sync", "r", "s", 7},
    };
    EXPECT_EQ(remove_root_entries(entries, shown), 2u);
    EXPECT_EQ(entries, (std::vector<RootEntry>{
                           {"/a/Sync", "r", "s", 8}, {"/b", "x", "", 0}, {"/a/Sync", "r", "S", 7}, {"/a/sync", "r", "s", 7}}));
}

TEST(CannotWriteMessage, NamesThePathAndTheError) {
    EXPECT_EQ(cannot_write_message("/u/roots.json", "Permission denied (os error 13)"),
              "cannot write /u/roots.json: Permission denied (os error 13)");
    EXPECT_EQ(cannot_write_message("/u/\xff.json", "e"), "cannot write /u/\uFFFD.json: e");
}

}  // namespace
}  // namespace murla::registry
