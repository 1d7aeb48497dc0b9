// The commands that reach the desktop, through the real dispatcher and the real desktop parts on a
// display and a session bus of the test's own: the default program records what it is asked to
// open, a stand-in file manager records what it is asked to show, and xclip reads the clipboard.

#include <gtest/gtest.h>

#include <gio/gio.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "files/files_fixture.h"
#include "gui/commands.h"
#include "gui/page_calls.h"
#include "hub/hub.h"
#include "platform/desktop_sandbox.h"
#include "desktop/desktop_thread.h"
#include "platform/file_manager_service.h"
#include "desktop/main_loop.h"
#include "support/recorded_uri.h"
#include "support/refused_folders.h"
#include "support/temp_folder.h"
#include "support/test_daemon.h"

namespace murla {
namespace {

namespace fs = std::filesystem;
namespace step = test::step;
using test::call;
using test::TestDaemon;

[[maybe_unused]] const auto& sandbox = test::DesktopSandbox::get();

constexpr const char* without_link = "The server's page opened without signing in, so it asks for a token: ";

class DesktopCommands : public ::testing::Test {
protected:
    DesktopCommands() {
        test::DesktopSandbox::get().forget_opened();
        hub_ = &test::fresh_hub();
        root_ = test::DesktopSandbox::get().fresh_folder("Sync");
        daemon::RequestTiming timing;
        timing.second = std::chrono::milliseconds(100);  // the sign-in link's 20 s last 2 s
        gui::set_command_request_timing(timing);
    }

    // A root of the hub named by the daemon's id, with this server in its registry entry.
    void add_root(const std::string& root_id, const std::string& server,
                  hub::ConnectionState connection = hub::connection::NotRunning{"no daemon", 1}) {
        add_root_at(root_.string(), root_id, server, std::move(connection));
    }
    void add_root_at(const std::string& path, const std::string& root_id, const std::string& server = "",
                     hub::ConnectionState connection = hub::connection::NotRunning{"no daemon", 1}) {
        hub_->write([&](hub::HubState& state) {
            hub::RootState root = hub::new_root_state({path, root_id, server, 0});
            root.connection = std::move(connection);
            state.roots.push_back(std::move(root));
        });
    }

    hub::Notice notice() { return snapshot_root_states(*hub_).notice; }

    // What the default program was asked to open, once `count` have come.
    std::vector<std::string> opened(std::size_t count) {
        std::vector<std::string> out;
        for (const auto& uri : test::DesktopSandbox::get().wait_for_opened(count)) out.push_back(test::local_path(uri));
        return out;
    }

    hub::Hub* hub_ = nullptr;
    fs::path root_;
};

TEST_F(DesktopCommands, OpenFolderOpensTheRootsFolder) {
    const std::string id = test::unique_root_id("folder");
    add_root(id, "");
    EXPECT_EQ(call("open_folder", R"({"rootId":")" + id + "\"}"), "ok null");
    EXPECT_EQ(opened(1), std::vector<std::string>{root_.string()});
    EXPECT_EQ(call("open_folder", R"({"rootId":"not-there"})"), "err that root is no longer in the registry");
    EXPECT_EQ(test::DesktopSandbox::get().opened().size(), 1u);
}

// The folder behind a link opens as the root's own folder does.
TEST_F(DesktopCommands, OpenFolderOpensOnlyAFolderNamedByAWholePath) {
    const fs::path beside = test::DesktopSandbox::get().fresh_folder("beside");
    for (const auto& [path, why] : test::refused_folders(beside)) {
        const std::string id = test::unique_root_id("refused");
        add_root_at(path, id);
        EXPECT_EQ(call("open_folder", R"({"rootId":")" + id + "\"}"), "err " + why) << path;
    }
    const fs::path link = beside / "link";
    fs::create_directory_symlink(root_, link);
    const std::string id = test::unique_root_id("link");
    add_root_at(link.string(), id);
    EXPECT_EQ(call("open_folder", R"({"rootId":")" + id + "\"}"), "ok null");
    EXPECT_EQ(opened(1), std::vector<std::string>{link.string()});
    EXPECT_FALSE(fs::exists(beside / "script.ran"));
}

struct ServerCase {
    const char* tag;
    const char* entry_server;        // the registry entry's server
    const char* daemon_server;       // the connected daemon's, or none when not connected
    const char* reply;               // the sign-in reply line; none: the daemon says nothing
    const char* answer;              // the command's answer
    const char* opened;              // what opened, or none
    const char* notice;              // the reason after the notice's colon, or none
};

std::ostream& operator<<(std::ostream& out, const ServerCase& c) { return out << c.tag; }

class OpenServer : public DesktopCommands, public ::testing::WithParamInterface<ServerCase> {};

TEST_P(OpenServer, OpensTheLinkOrThePlainServer) {
    const ServerCase& c = GetParam();
    std::vector<test::Script> scripts;
    if (c.reply) {
        scripts.push_back({step::ReadLine{}, step::Send{std::string(c.reply) + "\n"}});
    } else {
        scripts.push_back({step::ReadLine{}, step::Silence{}});
    }
    TestDaemon daemon(test::unique_root_id(c.tag), scripts);
    if (c.daemon_server) {
        daemon::DaemonStatus status;
        status.state = "synced";
        status.server = c.daemon_server;
        add_root(daemon.root_id(), c.entry_server, hub::connection::Connected{status});
    } else {
        add_root(daemon.root_id(), c.entry_server);
    }
    const hub::Notice before = notice();

    EXPECT_EQ(call("open_server", R"({"rootId":")" + daemon.root_id() + "\"}"), std::string(c.answer));
    if (c.opened) {
        EXPECT_EQ(opened(1), std::vector<std::string>{c.opened});
    } else {
        EXPECT_TRUE(test::DesktopSandbox::get().opened().empty());
    }
    if (c.notice) {
        EXPECT_EQ(notice().seq, before.seq + 1);
        EXPECT_EQ(notice().text, std::string(without_link) + c.notice);
    } else {
        EXPECT_EQ(notice(), before);
    }
    if (std::string(c.answer) == "err this root names no server") {
        EXPECT_EQ(daemon.connections(), 0u);
    } else {
        EXPECT_EQ(daemon.received(0), "{\"op\":\"sign_in_link\"}\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenServer,
    ::testing::Values(
        ServerCase{"link", "https://s.example/", nullptr,
                   R"({"reply":"sign_in_link","url":"https://s.example/login?token=1"})", "ok null",
                   "https://s.example/login?token=1", nullptr},
        // The scheme in any case; the desktop gets it in lower case.
        ServerCase{"capitals", "https://s.example/", nullptr, R"({"reply":"sign_in_link","url":"HTTPS://s.example/t"})",
                   "ok null", "https://s.example/t", nullptr},
        // Nothing after a blank or a line break reaches the desktop as a further address.
        ServerCase{"link-with-blank", "https://s.example/", nullptr,
                   R"({"reply":"sign_in_link","url":"https://s.example/a b\n--x file:///etc/passwd"})",
                   "err not a web address: https://s.example/a b\n--x file:///etc/passwd", nullptr, nullptr},
        ServerCase{"server-with-blank", "https://s.example/a b\n--x file:///etc/passwd", nullptr,
                   R"({"reply":"error","text":"signed out"})",
                   "err not a web address: https://s.example/a b\n--x file:///etc/passwd", nullptr, nullptr},
        // Opened as it stands; a refusal shows it without its password.
        ServerCase{"password", "https://ann:secret@s.example/", nullptr, R"({"reply":"error","text":"signed out"})",
                   "ok null", "https://ann:secret@s.example/", "signed out"},
        ServerCase{"password-not-web", "ftp://ann:secret@s.example/", nullptr, R"({"reply":"error","text":"signed out"})",
                   "err not a web address: ftp://ann:***@s.example/", nullptr, nullptr},
        ServerCase{"capital-server", "HTTPS://s.example/", nullptr, R"({"reply":"error","text":"signed out"})",
                   "ok null", "https://s.example/", "signed out"},
        ServerCase{"other-scheme", "https://s.example/", nullptr, R"({"reply":"sign_in_link","url":"ftp://s.example/t"})",
                   "err not a web address: ftp://s.example/t", nullptr, nullptr},
        ServerCase{"error", "https://s.example/", nullptr, R"({"reply":"error","text":"signed out"})", "ok null",
                   "https://s.example/", "signed out"},
        ServerCase{"other-reply", "https://s.example/", nullptr, R"({"reply":"done"})", "ok null",
                   "https://s.example/", "the daemon answered Done"},
        ServerCase{"silent", "https://s.example/", nullptr, nullptr, "ok null", "https://s.example/",
                   "the daemon did not answer within 20 s"},
        ServerCase{"daemon-server", "", "https://d.example/", R"({"reply":"error","text":"no token"})", "ok null",
                   "https://d.example/", "no token"},
        ServerCase{"no-server", "", nullptr, R"({"reply":"done"})", "err this root names no server", nullptr, nullptr},
        ServerCase{"connected-no-server", "", "", R"({"reply":"done"})", "err this root names no server", nullptr,
                   nullptr},
        // The notice says the plain page opened, so it is posted only when it did.
        ServerCase{"plain-not-web", "s.example", nullptr, R"({"reply":"error","text":"signed out"})",
                   "err not a web address: s.example", nullptr, nullptr}));

TEST_F(DesktopCommands, OpenServerPostsNoNoticeWhenThePlainPageDoesNotOpen) {
    // The sandbox's desktop has a default program for https only.
    TestDaemon daemon(test::unique_root_id("plain"),
                      {{step::ReadLine{}, step::Send{test::error_line("signed out")}}});
    add_root(daemon.root_id(), "http://s.example/");
    const hub::Notice before = notice();
    const std::string answer = call("open_server", R"({"rootId":")" + daemon.root_id() + "\"}");
    EXPECT_EQ(answer.rfind("err the desktop could not open http://s.example/: ", 0), 0u) << answer;
    EXPECT_EQ(notice(), before);
}

TEST_F(DesktopCommands, OpenServerWhoseDaemonIsNotRunning) {
    const std::string id = test::unique_root_id("nobody");
    add_root(id, "https://s.example/");
    EXPECT_EQ(call("open_server", R"({"rootId":")" + id + "\"}"), "ok null");
    EXPECT_EQ(opened(1), std::vector<std::string>{"https://s.example/"});
    EXPECT_EQ(notice().text.rfind(without_link, 0), 0u);
    EXPECT_EQ(call("open_server", R"({"rootId":"not-there"})"), "err that root is no longer in the registry");
}

TEST_F(DesktopCommands, ShowChangeShowsTheFileInTheFileManager) {
    const test::FileManagerService service(root_ / ".." / (root_.filename().string() + "-shown.log"));
    ASSERT_TRUE(service.ready()) << service.why();
    const std::string id = test::unique_root_id("show");
    add_root(id, "");
    testing::write_file(root_ / "docs" / "a.txt", "a");
    EXPECT_EQ(call("show_change", R"({"rootId":")" + id + R"(","path":"docs/a.txt"})"), "ok null");
    ASSERT_EQ(service.shown().size(), 1u);
    EXPECT_EQ(test::local_path(service.shown()[0].substr(service.shown()[0].find(' ') + 1)), (root_ / "docs" / "a.txt").string());
    EXPECT_EQ(call("show_change", R"({"rootId":")" + id + R"(","path":"docs/../../x"})"),
              "err docs/../../x is not a path inside the root");
    EXPECT_EQ(call("show_change", R"({"rootId":"not-there","path":"x"})"), "err that root is no longer in the registry");
}

TEST_F(DesktopCommands, CopyChangePathAnswersWhatWentOnTheClipboard) {
    ASSERT_TRUE(desktop::start_desktop().ok()) << "the test needs a display";
    const std::string id = test::unique_root_id("copy");
    add_root(id, "");
    std::string answer;
    std::string read;
    test::run_beside_main_loop([&] {
        answer = call("copy_change_path", R"({"rootId":")" + id + R"(","path":"./docs//a \"b\".txt"})");
        read = test::read_clipboard_with_xclip();
    });
    const std::string full = (root_ / "docs" / "a \"b\".txt").string();
    EXPECT_EQ(answer, "ok \"Copied " + (root_ / "docs").string() + "/a \\\"b\\\".txt\"");
    EXPECT_EQ(read, full);
    EXPECT_EQ(call("copy_change_path", R"({"rootId":")" + id + R"(","path":"../x"})"),
              "err ../x is not a path inside the root");
}

TEST_F(DesktopCommands, ConflictKeepOriginalPutsTheCopyInTheTrash) {
    const fs::path copy = root_ / "notes (conflict).txt";
    const fs::path original = root_ / "notes.txt";
    testing::write_file(copy, "copy");
    testing::write_file(original, "original");
    TestDaemon daemon(test::unique_root_id("conflict"),
                      {{step::ReadLine{}, step::Send{test::conflicts_line({{7, copy.string(), original.string()}})}}});
    add_root(daemon.root_id(), "");
    EXPECT_EQ(call("conflict", R"({"rootId":")" + daemon.root_id() + R"(","seq":7,"what":"keep_original"})"),
              "ok \"notes (conflict).txt is in the Trash; the original stays\"");
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_TRUE(fs::exists(original));
    EXPECT_EQ(daemon.received(0), "{\"op\":\"conflicts\"}\n");
}

// A NUL inside a path that a daemon names would cut the path short at the system: the root itself,
// a folder of it or the original would go to the Trash instead of the named copy.
struct NulCase {
    const char* name;
    const char* what;
    std::string copy;      // as the daemon writes it in JSON, below the root ("\\u0000" for a NUL)
    std::string original;  // the same
};

std::ostream& operator<<(std::ostream& out, const NulCase& c) { return out << c.name; }

class NulInAPath : public DesktopCommands, public ::testing::WithParamInterface<NulCase> {};

TEST_P(NulInAPath, RefusesAndChangesNothingOnDisk) {
    const NulCase& c = GetParam();
    testing::write_file(root_ / "copy.txt", "copy");
    testing::write_file(root_ / "notes.txt", "original");
    testing::write_file(root_ / "sub" / "x", "below sub");
    const auto tree = test::tree_listing(root_);
    const auto trash = test::tree_listing(test::DesktopSandbox::get().trash());
    const std::string copy = root_.string() + "/" + c.copy;
    const std::string original = root_.string() + "/" + c.original;
    TestDaemon daemon(test::unique_root_id("nul"),
                      {{step::ReadLine{}, step::Send{test::conflicts_line({{7, copy, original}})}}});
    add_root(daemon.root_id(), "");

    // The path the refusal names: the first that holds a NUL, the NUL shown as \0.
    const std::string bad = c.copy.find("\\u0000") != std::string::npos ? copy : original;
    std::string shown = bad;
    shown.replace(shown.find("\\u0000"), 6, "\\0");
    EXPECT_EQ(call("conflict", R"({"rootId":")" + daemon.root_id() + R"(","seq":7,"what":")" + c.what + "\"}"),
              "err the daemon named " + shown + " for a conflict, outside " + root_.string() + ": nothing done");
    EXPECT_EQ(test::tree_listing(root_), tree);
    EXPECT_EQ(test::tree_listing(test::DesktopSandbox::get().trash()), trash);

    // The page is not told that a version with that name is here.
    const std::string state = call("snapshot");
    const bool copy_is_bad = bad == copy;
    EXPECT_NE(state.find(copy_is_bad ? R"("copy_here":false)" : R"("original_here":false)"), std::string::npos)
        << state;
    EXPECT_NE(state.find(R"("can_swap":false)"), std::string::npos) << state;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NulInAPath,
    ::testing::Values(NulCase{"copy_before_its_name", "keep_original", "\\u0000copy.txt", "notes.txt"},
                      NulCase{"copy_that_is_only_a_nul", "keep_original", "\\u0000", "notes.txt"},
                      NulCase{"copy_below_a_folder_with_a_nul", "keep_original", "sub\\u0000/x", "notes.txt"},
                      NulCase{"original_that_is_only_a_nul", "keep_copy", "copy.txt", "\\u0000"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DesktopCommands, ACommandNameIsMatchedOnAllItsBytes) {
    const std::string name("snapshot\0x", 10);
    EXPECT_EQ(call(name), "err Command " + name + " not found");
    EXPECT_EQ(call(std::string("snapshot\0", 9)), "err Command " + std::string("snapshot\0", 9) + " not found");
}

}  // namespace
}  // namespace murla
