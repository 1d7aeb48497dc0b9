#include "platform/lock_file.h"

#include <fcntl.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "support/lock_holder.h"
#include "support/temp_folder.h"

namespace murla::platform {
namespace {

using Outcome = LockAttempt::Outcome;
using murla::testing::TempFolder;

TEST(LockFile, CreatesAMissingFileAndLeavesAnExistingOneAsItIs) {
    TempFolder folder;
    {
        auto lock = LockFile::open(folder / "new.lock");
        ASSERT_TRUE(lock) << lock.error();
    }
    EXPECT_TRUE(std::filesystem::exists(folder / "new.lock"));

    murla::testing::write_file(folder / "old.lock", "kept");
    {
        auto lock = LockFile::open(folder / "old.lock");
        ASSERT_TRUE(lock);
        EXPECT_EQ(lock->try_lock().outcome, Outcome::Locked);
    }
    EXPECT_EQ(murla::testing::read_file(folder / "old.lock"), "kept");
}

TEST(LockFile, IsCloseOnExec) {
    TempFolder folder;
    auto lock = LockFile::open(folder / "a.lock");
    ASSERT_TRUE(lock);
    EXPECT_TRUE(::fcntl(lock->native_handle(), F_GETFD) & FD_CLOEXEC);
}

TEST(LockFile, TwoOpensInOneProcessExcludeEachOtherUntilTheHolderCloses) {
    TempFolder folder;
    auto first = LockFile::open(folder / "a.lock");
    auto second = LockFile::open(folder / "a.lock");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->try_lock().outcome, Outcome::Locked);
    EXPECT_EQ(second->try_lock().outcome, Outcome::HeldByAnother);
    { const LockFile released = std::move(*first); }
    EXPECT_EQ(second->try_lock().outcome, Outcome::Locked);
}

TEST(LockFile, ALockHeldByAnotherProcessIsRefusedAtOnce) {
    TempFolder folder;
    auto lock = LockFile::open(folder / "a.lock");
    ASSERT_TRUE(lock);
    {
        const murla::testing::LockHolder holder(folder / "a.lock");
        EXPECT_EQ(lock->try_lock().outcome, Outcome::HeldByAnother);
    }
    EXPECT_EQ(lock->try_lock().outcome, Outcome::Locked);
}

TEST(LockFile, OpenFailuresGiveTheSystemsText) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "dir.lock");
    const struct {
        std::filesystem::path path;
        const char* text;
    } cases[] = {
        {folder / "missing" / "a.lock", "No such file or directory (os error 2)"},
        {folder / "dir.lock", "Is a directory (os error 21)"},
    };
    for (const auto& c : cases) {
        auto lock = LockFile::open(c.path);
        ASSERT_FALSE(lock);
        EXPECT_EQ(lock.error(), c.text);
    }
}

}  // namespace
}  // namespace murla::platform
