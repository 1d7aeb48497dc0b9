#pragma once
// The fixture of tests that call the page's commands through the real dispatcher: a user data
// directory and a config home of the test's own, an empty process-wide hub, default settings, and
// the real time limits (set again when the test ends, for a test that changed them).

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "gui/commands.h"
#include "gui/page_calls.h"
#include "hub/hub.h"
#include "settings/scoped_env.h"
#include "settings/settings.h"
#include "status/root_states.h"
#include "support/temp_folder.h"

namespace murla::test {

// The arguments of a call about one root: {"rootId":"…"} with `rest` (",…" members) added.
inline std::string args_for(const std::string& root_id, const std::string& rest = "") {
    return R"({"rootId":")" + root_id + "\"" + rest + "}";
}

class CommandFixture : public ::testing::Test {
protected:
    CommandFixture() {
        env_.set("MURLA_USER_DIR", data_.path().string());
        env_.set("XDG_CONFIG_HOME", config_.path().string());
        hub_ = &fresh_hub();
        (void)settings::settings_store().load(std::nullopt);
        gui::set_command_request_timing({});
    }
    ~CommandFixture() override { gui::set_command_request_timing({}); }

    void add_root(hub::RootState root) {
        hub_->write([&](hub::HubState& state) { state.roots.push_back(std::move(root)); });
    }
    // A root in the hub whose daemon is connected and synced.
    void add_connected(const std::string& root_id, const std::string& path = "/srv/r") {
        daemon::DaemonStatus status;
        status.state = "synced";
        add_root(status::testing::root_with(hub::connection::Connected{status}, path, root_id));
    }
    std::optional<hub::RootState> root(const std::string& root_id) { return hub::find_root_snapshot(*hub_, root_id); }

    testing::TempFolder data_;
    testing::TempFolder config_;
    testing::ScopedEnv env_;
    hub::Hub* hub_ = nullptr;
};

}  // namespace murla::test
