#include "platform/shell.h"

#include <filesystem>
#include <optional>
#include <string>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "platform/desktop_sandbox.h"
#include "platform/file_manager_service.h"
#include "platform/web_address.h"
#include "desktop/main_loop.h"
#include "support/temp_folder.h"

namespace murla::platform {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

[[maybe_unused]] const auto& sandbox = test::DesktopSandbox::get();

// The local path a recorded file:// URI names (none for any other URI). GIO may hand the program
// a local file as its path rather than its URI: that path is taken as it is.
std::optional<std::string> path_of_uri(const std::string& uri) {
    if (uri.starts_with("/")) return uri;
    GFile* file = g_file_new_for_uri(uri.c_str());
    gchar* path = g_file_get_path(file);
    g_object_unref(file);
    if (!path) return std::nullopt;
    std::string out = path;
    g_free(path);
    return out;
}

bool starts_with(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::DesktopSandbox::get().forget_opened();
        folder_ = test::DesktopSandbox::get().fresh_folder("shell");
    }
    fs::path folder_;
};

TEST(LooksLikeUri, TellsAddressesFromPaths) {
    const std::pair<const char*, bool> cases[] = {
        {"https://example.org/x", true}, {"mailto:a@b", true},  {"svn+ssh://h/r", true},
        {"/home/a/12:30.txt", false},    {"C:\\x", false},       {"12:30 notes.txt", false},
        {"a b:c", false},                {"", false},            {":x", false},
    };
    for (const auto& [target, uri] : cases) EXPECT_EQ(looks_like_uri(target), uri) << target;
}

TEST_F(ShellTest, OpensFoldersFilesAndAddressesWithTheirDefaultProgram) {
    write_file(folder_ / "12:30 notes\\draft.txt", "text");
    const std::string targets[] = {folder_.string(), (folder_ / "12:30 notes\\draft.txt").string(),
                                   "https://example.org/a?b=c"};
    // Each launch starts a program of its own: the next waits for its record, to keep the order.
    for (std::size_t i = 0; i < std::size(targets); ++i) {
        ASSERT_TRUE(open_with_default_program(targets[i]).ok()) << targets[i];
        ASSERT_EQ(test::DesktopSandbox::get().wait_for_opened(i + 1).size(), i + 1);
    }

    const auto opened = test::DesktopSandbox::get().opened();
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(path_of_uri(opened[0]), targets[0]);
    EXPECT_EQ(path_of_uri(opened[1]), targets[1]);
    EXPECT_EQ(opened[2], "https://example.org/a?b=c");
}

TEST_F(ShellTest, SaysWhatTheDesktopCouldNotOpen) {
    const std::string missing = (folder_ / "gone.txt").string();
    const auto gone = open_with_default_program(missing);
    ASSERT_FALSE(gone.ok());
    EXPECT_TRUE(starts_with(gone.error(), "the desktop could not open " + missing + ": ")) << gone.error();
    EXPECT_NE(gone.error().find("No such file or directory"), std::string::npos) << gone.error();

    const auto unknown = open_with_default_program("murla-nothing:x");
    ASSERT_FALSE(unknown.ok());
    EXPECT_TRUE(starts_with(unknown.error(), "the desktop could not open murla-nothing:x: ")) << unknown.error();

    const auto bad = open_with_default_program(folder_.string() + "/\xff.txt");
    ASSERT_FALSE(bad.ok());
    EXPECT_TRUE(starts_with(bad.error(), "the desktop could not open " + folder_.string() + "/\xEF\xBF\xBD.txt: "))
        << bad.error();
    EXPECT_TRUE(test::DesktopSandbox::get().opened().empty());
}

// A folder goes to the desktop as a file: URI of its whole path, whatever its text looks like; a
// path that is no whole path is refused rather than read as an address or taken from the tray's
// own folder.
TEST_F(ShellTest, OpensAFolderOnlyByItsWholePathAsAFileUri) {
    const fs::path odd = folder_ / "https:" / "phish.example.net";
    fs::create_directories(odd);
    ASSERT_TRUE(open_folder(odd.string()).ok());
    const auto opened = test::DesktopSandbox::get().wait_for_opened(1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(starts_with(opened[0], "file:///") || starts_with(opened[0], "/")) << opened[0];
    EXPECT_EQ(path_of_uri(opened[0]), odd.string());

    for (const std::string relative : {"https://phish.example.net/login", "relroot/sub", "~/Sync", ""}) {
        EXPECT_EQ(open_folder(relative).error(), relative + " is not an absolute path");
    }
    EXPECT_EQ(open_folder(folder_.string() + std::string(1, '\0') + "x").error(),
              folder_.string() + "\\0x holds a NUL character");
    EXPECT_EQ(test::DesktopSandbox::get().opened().size(), 1u);
}

TEST(WebAddress, OnlyHttpAndHttpsWithoutBlanksOrControlsInAnyCase) {
    const std::pair<const char*, bool> cases[] = {
        {"https://sync.example.org/a?b=c#d", true},
        {"http://sync.example.org", true},
        {"HTTPS://sync.example.org/", true},
        {"HtTp://sync.example.org/", true},
        {"https://sync.example.org/caf\xC3\xA9", true},
        {"https://sync.example.org/a b", false},
        {"https://sync.example.org/a\n--x file:///etc/passwd", false},
        {"https://sync.example.org/a\tb", false},
        {"https://sync.example.org/a\x7f", false},
        {"https://sync.example.org/a\xC2\x85", false},      // U+0085, a control character
        {"https://sync.example.org/a\xC2\xA0" "b", false},     // a no-break space
        {"https://sync.example.org/a\xE2\x80\xA8" "b", false},  // a line separator
        {"https://sync.example.org/\xff", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https:/x", false},
        {" https://x", false},
        {"", false},
    };
    for (const auto& [text, web] : cases) EXPECT_EQ(is_web_address(text), web) << text;
}

TEST(WebAddress, APasswordIsMaskedWhereverTheAddressIsShown) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://ann:secret@sync.example.org/x", "https://ann:***@sync.example.org/x"},
        {"https://ann:se:c@r@et@sync.example.org", "https://ann:***@sync.example.org"},
        {"https://ann@sync.example.org/a:b@c", "https://ann@sync.example.org/a:b@c"},
        {"https://sync.example.org/?u=a:b@c", "https://sync.example.org/?u=a:b@c"},
        {"sync.example.org", "sync.example.org"},
    };
    for (const auto& [address, shown] : cases) EXPECT_EQ(without_password(address), shown) << address;
    EXPECT_EQ(not_a_web_address("ftp://ann:pw@h/"), "not a web address: ftp://ann:***@h/");
}

TEST_F(ShellTest, OpensOnlyWebAddressesAndTheSchemeInLowerCase) {
    ASSERT_TRUE(open_web_address("HTTPS://sync.example.org/Login").ok());
    EXPECT_EQ(test::DesktopSandbox::get().wait_for_opened(1), std::vector<std::string>{"https://sync.example.org/Login"});
    EXPECT_EQ(open_web_address("https://sync.example.org/a b\n--x file:///etc/passwd").error(),
              "not a web address: https://sync.example.org/a b\n--x file:///etc/passwd");
    EXPECT_EQ(open_web_address("file:///etc/passwd").error(), "not a web address: file:///etc/passwd");
    EXPECT_EQ(test::DesktopSandbox::get().opened().size(), 1u);
}

TEST_F(ShellTest, AsksTheFileManagerOnTheBusToShowTheItem) {
    const test::FileManagerService service(folder_ / "shown.log");
    ASSERT_TRUE(service.ready()) << service.why();
    const auto item = folder_ / "12:30 a\\b.txt";
    write_file(item, "x");

    ASSERT_TRUE(reveal_in_file_manager(item.string()).ok());

    const auto shown = service.shown();
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_TRUE(starts_with(shown[0], "ShowItems ")) << shown[0];
    EXPECT_EQ(path_of_uri(shown[0].substr(10)), item.string());
    EXPECT_TRUE(test::DesktopSandbox::get().opened().empty());
}

TEST_F(ShellTest, SaysWhenTheFileManagerRefuses) {
    const test::FileManagerService service(folder_ / "shown.log", test::FileManagerService::Answers::Refuses);
    ASSERT_TRUE(service.ready()) << service.why();
    EXPECT_EQ(reveal_in_file_manager((folder_ / "a").string()).error(),
              "cannot start the file manager: the test file manager refuses");
}

// A file manager that runs but stays silent is not one that cannot start; nothing else is opened.
TEST_F(ShellTest, SaysWhenTheFileManagerDoesNotAnswer) {
    const test::FileManagerService service(folder_ / "shown.log", test::FileManagerService::Answers::Never);
    ASSERT_TRUE(service.ready()) << service.why();
    EXPECT_EQ(reveal_in_file_manager((folder_ / "a").string()).error(),
              "the file manager did not answer within 10 s");
    EXPECT_TRUE(test::DesktopSandbox::get().opened().empty());
}

TEST_F(ShellTest, WithoutAFileManagerOpensTheItemsFolder) {
    write_file(folder_ / "docs" / "a.txt", "x");
    ASSERT_TRUE(reveal_in_file_manager((folder_ / "docs" / "a.txt").string()).ok());
    const auto opened = test::DesktopSandbox::get().wait_for_opened(1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(path_of_uri(opened[0]), (folder_ / "docs").string());

    const std::string lost = (folder_ / "lost" / "a.txt").string();
    EXPECT_TRUE(starts_with(reveal_in_file_manager(lost).error(),
                            "the desktop could not open " + (folder_ / "lost").string() + ": "));
}

}  // namespace
}  // namespace murla::platform
