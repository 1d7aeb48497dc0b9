#include "platform/shell.h"

#include <filesystem>
#include <optional>
#include <string>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "platform/desktop_sandbox.h"
#include "platform/file_manager_service.h"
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

TEST_F(ShellTest, OpensFromTheMainThreadWithoutBlockingIt) {
    ASSERT_TRUE(desktop::start_desktop().ok()) << "the test needs a display";
    std::optional<Result<void>> opened;
    std::optional<Result<void>> refused;
    desktop::run_on_main_thread([&] {
        open_with_default_program_async(folder_.string(), [&](Result<void> outcome) {
            opened.emplace(std::move(outcome));
            open_with_default_program_async((folder_ / "gone").string(), [&](Result<void> outcome) {
                refused.emplace(std::move(outcome));
                desktop::quit_main_loop();
            });
        });
    });
    desktop::run_main_loop();

    ASSERT_TRUE(opened && refused);
    EXPECT_TRUE(opened->ok()) << opened->error();
    ASSERT_FALSE(refused->ok());
    EXPECT_TRUE(starts_with(refused->error(), "the desktop could not open " + (folder_ / "gone").string() + ": "));
    const auto recorded = test::DesktopSandbox::get().wait_for_opened(1);
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(path_of_uri(recorded[0]), folder_.string());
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
