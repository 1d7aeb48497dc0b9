#pragma once
// The snapshot tests' fixture: a user data directory and a config home of the test's own, an
// empty hub, default settings, and the common parts of the expected answers.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gui/page_calls.h"
#include "gui/page_state.h"
#include "hub/hub.h"
#include "settings/scoped_env.h"
#include "settings/settings.h"
#include "status/root_states.h"
#include "support/temp_folder.h"
#include "status/local_time.h"
#include "update/update_view.h"

namespace murla {

namespace fs = std::filesystem;

// A user data directory and a config home of the test's own, an empty hub, default settings.
class Snapshot : public ::testing::Test {
protected:
    Snapshot() {
        env_.set("MURLA_USER_DIR", data_.path().string());
        env_.set("XDG_CONFIG_HOME", config_.path().string());
        hub_ = &test::fresh_hub();
        (void)settings::settings_store().load(std::nullopt);
    }

    std::string snapshot() { return test::without_now(test::call("snapshot")); }

    void set_registry(std::optional<std::string> error = std::nullopt) {
        hub_->write([&](hub::HubState& state) {
            state.registry_path = data_ / "roots.json";
            state.registry_error = error;
        });
    }

    void add_root(hub::RootState root) {
        hub_->write([&](hub::HubState& state) { state.roots.push_back(std::move(root)); });
    }

    testing::TempFolder data_;
    testing::TempFolder config_;
    testing::ScopedEnv env_;
    hub::Hub* hub_ = nullptr;
};

// "{D}" stands for the test's user data directory.
inline std::string with_data(std::string text, const testing::TempFolder& folder) {
    const fs::path& data = folder.path();
    for (std::size_t at = text.find("{D}"); at != std::string::npos; at = text.find("{D}", at)) {
        text.replace(at, 3, data.string());
    }
    return text;
}

#define HEAD R"(ok {"now":0,)"
#define SETTINGS_24H_NO_LOGIN \
    R"("clock":"24h","settings_error":null,"settings_path":"{D}/tray.json","login":false,"file_manager":"the file manager",)"
#define NO_UPDATE_ASKABLE(can_ask)                                                                            \
    R"("update":{"policy":"auto","tray_version":"0.1.29","checked_when":null,"latest":null,"available":null,)" \
    R"("waits":null,"installed":null,"installed_when":null,"error":null,"error_when":null,"rejected":[],)"      \
    R"("problem":null,"can_ask":)" can_ask R"(,"asking":null,"unanswered":null,"up_to_date":false,)"           \
    R"("restarting":false,"asking_daemons":false})"

}  // namespace murla
