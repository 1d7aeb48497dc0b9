/*
 * Tests the shell actions for a root held in the shared hub: showing a path in the file manager,
 * opening the nearest folder that is still there when the path is gone, and copying a path to the
 * clipboard. SetUp gives each test a fresh sandbox folder, registered under an id of its own.
 * Paths selected in the file manager are read back from a FileManagerService log. Folders opened
 * by the default program are read back from the sandbox. Clipboard copies run beside the main
 * loop, because on the main thread the copy is refused and that failure becomes the answer or the
 * notice.
 */
#include "files/shell_actions.h"

#include <filesystem>
#include <optional>
#include <string>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "files/files_fixture.h"
#include "platform/desktop_sandbox.h"
#include "desktop/desktop_thread.h"
#include "platform/file_manager_service.h"
#include "desktop/main_loop.h"
#include "support/recorded_uri.h"
#include "support/temp_folder.h"
#include "support/test_daemon.h"

namespace murla::files {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

// Asking for the sandbox at namespace scope sets it up once, when the test program starts; the
// reference itself is never read.
[[maybe_unused]] const auto& sandbox = test::DesktopSandbox::get();

class ShellActions : public ::testing::Test {
protected:
    void SetUp() override {
        // Clearing the record of opened folders keeps an earlier test's opens out of this test's
        // opened() and wait_for_opened checks.
        test::DesktopSandbox::get().forget_opened();
        root_ = test::DesktopSandbox::get().fresh_folder("Sync");
        // A unique id keeps this root apart from roots other tests added to the same hub; the
        // blocking actions find the folder by this id.
        test::add_root(test::process_test_hub(), id_, root_.string());
    }

    // The one folder the default program was asked to open.
    std::string opened_folder() {
        const auto opened = test::DesktopSandbox::get().wait_for_opened(1);
        // Anything but exactly one open comes back as text such as "opened 2", so a failed
        // comparison shows the count instead of a path.
        return opened.size() == 1 ? test::local_path(opened[0]) : "opened " + std::to_string(opened.size());
    }

    std::vector<std::string> shown_paths(const test::FileManagerService& service) {
        std::vector<std::string> paths;
        // Each line holds a prefix up to its first space, then a URI that local_path turns into a
        // path; with no space, find gives npos, npos + 1 wraps to 0, and the whole line is used.
        for (const auto& line : service.shown()) paths.push_back(test::local_path(line.substr(line.find(' ') + 1)));
        return paths;
    }

    fs::path root_;
    const std::string id_ = test::unique_root_id("shell");
};

TEST_F(ShellActions, RevealSelectsWhateverIsThereEvenABrokenLink) {
    // The log lies beside the root, not under it, so writing it adds nothing inside the root.
    const test::FileManagerService service(root_ / ".." / (root_.filename().string() + "-shown.log"));
    ASSERT_TRUE(service.ready()) << service.why();
    write_file(root_ / "docs" / "a.txt", "a");
    // The link's target never exists, yet the link entry itself is there to be selected.
    fs::create_symlink(root_ / "nowhere", root_ / "docs" / "dangling");

    ASSERT_TRUE(reveal_path_in_root(root_.string(), (root_ / "docs" / "a.txt").string()).ok());
    ASSERT_TRUE(reveal_path_in_root(root_.string(), (root_ / "docs" / "dangling").string()).ok());

    EXPECT_EQ(shown_paths(service),
              (std::vector<std::string>{(root_ / "docs" / "a.txt").string(), (root_ / "docs" / "dangling").string()}));
    // Both paths were there, so neither reveal fell back to opening a folder.
    EXPECT_TRUE(test::DesktopSandbox::get().opened().empty());
}

struct WalkCase {
    std::string name;
    std::string gone;    // the path asked for, relative to the root
    std::string opened;  // the folder opened, relative to the root ("" for the root)
};

TEST_F(ShellActions, RevealOpensTheNearestFolderOfTheRootForWhatHasGone) {
    const testing::TempFolder elsewhere;
    write_file(root_ / "docs" / "keep.txt", "k");
    fs::create_directories(root_ / "a" / "b");
    fs::create_directory_symlink(elsewhere.path(), root_ / "linked");
    // This link leads back into the root, to a, unlike linked, which leads to a folder elsewhere.
    fs::create_directory_symlink(root_ / "a", root_ / "linked-inside");
    write_file(elsewhere / "there.txt", "outside the root");
    write_file(root_ / "plain", "not a folder");
    const WalkCase cases[] = {
        {"deleted file", "docs/a.txt", "docs"},
        {"deep", "a/b/c/d/x.txt", "a/b"},
        {"under a link to a folder inside the root", "linked-inside/x.txt", "linked-inside"},
        // A folder that leads out of the root is passed over, also when the file is there.
        {"under a link out of the root", "linked/x.txt", ""},
        {"there, under a link out of the root", "linked/there.txt", ""},
        {"under a file", "plain/x", ""},
        {"nothing below the root", "gone/x", ""},
    };
    for (const auto& c : cases) {
        // Clearing per case lets each case wait for its own single open.
        test::DesktopSandbox::get().forget_opened();
        const auto shown = reveal_path_in_root(root_.string(), (root_ / c.gone).string());
        ASSERT_TRUE(shown.ok()) << c.name << ": " << shown.error();
        // An empty opened field stands for the root itself.
        EXPECT_EQ(opened_folder(), c.opened.empty() ? root_.string() : (root_ / c.opened).string()) << c.name;
    }
}

TEST_F(ShellActions, RevealFailsWhenTheRootItselfHasGone) {
    const auto gone_root = root_ / "old-root";  // its parent is there, but it lies outside the root
    const auto path = gone_root / "x.txt";
    // With not even the root left to open, the error names both the path and the root's folder.
    EXPECT_EQ(reveal_path_in_root(gone_root.string(), path.string()).error(),
              path.string() + " is not there, nor is the root's folder " + gone_root.string());
    EXPECT_TRUE(test::DesktopSandbox::get().opened().empty());
}

TEST_F(ShellActions, ShowChangeRevealsTheChangeOfTheNamedRoot) {
    const test::FileManagerService service(root_ / ".." / (root_.filename().string() + "-shown.log"));
    ASSERT_TRUE(service.ready()) << service.why();
    // The name holds a colon and a space, and the request below doubles a slash; both must still
    // lead to this one file.
    write_file(root_ / "docs" / "12:30 a.txt", "a");

    ASSERT_TRUE(show_change_blocking(id_, "docs//12:30 a.txt").ok());
    EXPECT_EQ(shown_paths(service), std::vector<std::string>{(root_ / "docs" / "12:30 a.txt").string()});

    // A path that climbs above the root is refused, quoting the request; an id that is not
    // registered gets the registry error instead.
    EXPECT_EQ(show_change_blocking(id_, "docs/../../x").error(), "docs/../../x is not a path inside the root");
    EXPECT_EQ(show_change_blocking("no-such-root", "x").error(), "that root is no longer in the registry");
}

TEST_F(ShellActions, CopyChangePathPutsThePlainPathOnTheClipboard) {
    ASSERT_TRUE(desktop::start_desktop().ok()) << "the test needs a display";
    struct Case {
        std::string relative;
        std::string text;
    };
    const Case cases[] = {
        {"./docs//a.txt", (root_ / "docs" / "a.txt").string()},
        {"docs/\xff.txt", (root_ / "docs").string() + "/\xEF\xBF\xBD.txt"},  // not Unicode: U+FFFD
    };
    for (const auto& c : cases) {
        std::optional<Result<std::string>> answer;
        std::string read;
        // The copy and the xclip read run off the main thread while the main loop runs, since
        // opening the clipboard waits for the main thread.
        test::run_beside_main_loop([&] {
            answer.emplace(copy_change_path_blocking(id_, c.relative));
            read = test::read_clipboard_with_xclip();
        });
        // The optional stays empty if the lambda never ran, and the message then says so.
        ASSERT_TRUE(answer && answer->ok()) << (answer ? answer->error() : "no answer");
        EXPECT_EQ(**answer, "Copied " + c.text);
        EXPECT_EQ(read, c.text);
    }
    // These two fail before the clipboard is reached, so they answer even on the main thread.
    EXPECT_EQ(copy_change_path_blocking(id_, "../x").error(), "../x is not a path inside the root");
    EXPECT_EQ(copy_change_path_blocking("no-such-root", "x").error(), "that root is no longer in the registry");
    // On the main thread the clipboard cannot be waited for: the failure is the answer.
    EXPECT_EQ(copy_change_path_blocking(id_, "x").error(),
              "cannot open the clipboard: a job cannot wait for the main thread on the main thread");
}

TEST_F(ShellActions, CopyPathToClipboardPostsOnlyItsFailureAsTheNotice) {
    ASSERT_TRUE(desktop::start_desktop().ok()) << "the test needs a display";
    auto& hub = test::process_test_hub();
    const auto notice = [&] { return hub::snapshot_root_states(hub).notice; };
    const auto before = notice();

    std::string read;
    test::run_beside_main_loop([&] {
        copy_path_to_clipboard((root_ / "a b.txt").string());
        read = test::read_clipboard_with_xclip();
    });
    EXPECT_EQ(read, (root_ / "a b.txt").string());
    // A successful copy posts no notice, so the notice, its seq included, is unchanged.
    EXPECT_EQ(notice(), before);

    copy_path_to_clipboard("/x");  // on the main thread: refused
    // The refusal posts exactly one new notice, one seq above the earlier one.
    EXPECT_EQ(notice().seq, before.seq + 1);
    EXPECT_EQ(notice().text, "cannot open the clipboard: a job cannot wait for the main thread on the main thread");
}

}  // namespace
}  // namespace murla::files
