// A request to update stays noted for the rest of the process, so this test has a program of its
// own.

#include "gui/snapshot_fixture.h"

namespace murla {
namespace {

TEST_F(Snapshot, UpdateAskedForShowsAsUnderWay) {
    set_registry();
    const std::int64_t asked = hub::unix_now();
    update::note_update_asked(asked);
    EXPECT_EQ(snapshot(),
              with_data(HEAD R"("light":"not_running","light_word":"not running","registry":"{D}/roots.json",)"
                             R"("registry_error":null,"tab":[0,""],"notice":[0,""],)" SETTINGS_24H_NO_LOGIN
                             R"("update":{"policy":"auto","tray_version":"0.1.29","checked_when":null,"latest":null,)"
                             R"("available":null,"waits":null,"installed":null,"installed_when":null,"error":null,)"
                             R"("error_when":null,"rejected":[],"problem":null,"can_ask":false,"asking":")" +
                            status::format_local_time(asked) +
                            R"(","unanswered":null,"up_to_date":false,"restarting":false,"asking_daemons":false},"roots":[]})",
                        data_));
}

}  // namespace
}  // namespace murla
