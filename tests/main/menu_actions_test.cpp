// The tray menu's root actions as the running program wires them (make_menu_actions), on a desktop
// of the test's own whose default program records what it is asked to open: the menu opens a
// root's folder and server page by the window's rules, and shares with the window the requests
// to a root's daemon that are under way.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gui/page_calls.h"
#include "hub/hub.h"
#include "main/menu_actions.h"
#include "platform/desktop_sandbox.h"
#include "status/root_views.h"
#include "support/recorded_uri.h"
#include "support/refused_folders.h"
#include "support/temp_folder.h"
#include "support/test_daemon.h"
#include "tray/menu_clicks.h"

namespace murla {
namespace {

namespace fs = std::filesystem;
namespace step = test::step;
using test::TestDaemon;

[[maybe_unused]] const auto& sandbox = test::DesktopSandbox::get();

class MenuActionsOnADesktop : public ::testing::Test {
protected:
    MenuActionsOnADesktop() {
        test::DesktopSandbox::get().forget_opened();
        hub_ = &test::fresh_hub();
        // The program's actions; the window and the notice written down, each worker run at once.
        auto actions = std::make_shared<tray::MenuActions>(*make_menu_actions(nullptr));
        actions->post_notice = [this](std::string text) { record("notice " + text); };
        actions->open_window_at_tab = [this](std::string tab) { record("window " + tab); };
        actions->start_thread = [](std::function<void()> body) { body(); };
        app_ = actions;
    }

    void record(std::string line) {
        std::lock_guard held(mutex_);
        calls_.push_back(std::move(line));
    }
    std::vector<std::string> click(const std::string& id) {
        {
            std::lock_guard held(mutex_);
            calls_.clear();
        }
        tray::on_menu_event(app_, id);
        std::lock_guard held(mutex_);
        return calls_;
    }

    void add_root(const std::string& path, const std::string& root_id, const std::string& server = "",
                  hub::ConnectionState connection = hub::connection::NotRunning{"no daemon", 1}) {
        hub_->write([&](hub::HubState& state) {
            hub::RootState root = hub::new_root_state({path, root_id, server, 0});
            root.connection = std::move(connection);
            state.roots.push_back(std::move(root));
        });
    }

    hub::Hub* hub_ = nullptr;
    tray::MenuApp app_;
    std::mutex mutex_;
    std::vector<std::string> calls_;
};

// The menu's "Open folder" refuses what the window's refuses, in the same words, and opens the
// folder behind a link as a folder.
TEST_F(MenuActionsOnADesktop, OpenFolderOpensOnlyAFolderNamedByAWholePath) {
    const fs::path beside = test::DesktopSandbox::get().fresh_folder("menu");
    for (const auto& [path, why] : test::refused_folders(beside)) {
        const std::string id = test::unique_root_id("refused");
        add_root(path, id);
        EXPECT_EQ(click("folder:" + id), (std::vector<std::string>{"notice " + why, "window status"})) << path;
    }
    const fs::path folder = beside / "Sync";
    fs::create_directories(folder);
    fs::create_directory_symlink(folder, beside / "link");
    const std::string id = test::unique_root_id("link");
    add_root((beside / "link").string(), id);
    EXPECT_EQ(click("folder:" + id), std::vector<std::string>{});
    const auto opened = test::DesktopSandbox::get().wait_for_opened(1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(test::local_path(opened[0]), (beside / "link").string());
    EXPECT_FALSE(fs::exists(beside / "script.ran"));
}

// "Open in browser" in the menu picks the server the card shows, and is enabled as the card's is.
TEST_F(MenuActionsOnADesktop, OpenInBrowserPicksTheServerTheCardShows) {
    TestDaemon daemon(test::unique_root_id("daemon-server"), {{step::ReadLine{}, step::Send{test::error_line("no token")}}});
    daemon::DaemonStatus status;
    status.state = "synced";
    status.server = "https://d.example/";
    add_root("/home/ann/Sync", daemon.root_id(), "", hub::connection::Connected{status});
    const std::string plain = test::unique_root_id("no-server");
    add_root("/home/ann/Plain", plain);

    const std::vector<hub::RootState> roots = hub::snapshot_root_states(*hub_).roots;
    const auto views = status::build_root_views(roots, 0);
    const auto entries = status::build_tray_root_entries(roots, 0);
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].server, "https://d.example/");
    EXPECT_TRUE(entries[0].has_server);
    EXPECT_EQ(views[1].server, "");
    EXPECT_FALSE(entries[1].has_server);

    EXPECT_EQ(click("web:" + daemon.root_id()), std::vector<std::string>{});
    EXPECT_EQ(hub::snapshot_root_states(*hub_).notice.text,
              "The server's page opened without signing in, so it asks for a token: no token");
    EXPECT_EQ(test::DesktopSandbox::get().wait_for_opened(1), std::vector<std::string>{"https://d.example/"});
    EXPECT_EQ(click("web:" + plain), (std::vector<std::string>{"notice this root names no server", "window status"}));
}

// A pause the window sent and that is not answered yet: the menu's "Pause" sends nothing beside it,
// and once the window's is answered, the menu's goes out.
TEST_F(MenuActionsOnADesktop, ARequestTheWindowSentIsNotSentAgainFromTheMenu) {
    TestDaemon daemon(test::unique_root_id("shared"),
                      {{step::ReadLine{}, step::WaitGate{"window"}, step::Send{test::done_line()}},
                       {step::ReadLine{}, step::Send{test::error_line("cannot pause now: a sync is under way")}}});
    add_root("/home/ann/Photos", daemon.root_id());
    auto from_window = test::start_call("act", R"({"rootId":")" + daemon.root_id() + R"(","what":"pause"})");
    ASSERT_TRUE(daemon.wait_for_connections(1));
    EXPECT_EQ(click("pause:" + daemon.root_id()), std::vector<std::string>{});
    EXPECT_EQ(daemon.connections(), 1u);
    daemon.open_gate("window");
    EXPECT_EQ(from_window->wait(), "ok null");
    EXPECT_EQ(click("pause:" + daemon.root_id()),
              (std::vector<std::string>{"notice The daemon of Photos did not take that: cannot pause now: a sync is under way",
                                        "window status"}));
    EXPECT_EQ(daemon.connections(), 2u);
}

}  // namespace
}  // namespace murla
