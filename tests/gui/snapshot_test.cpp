// The whole answer of "snapshot", byte for byte, for the states the page must draw right. The time
// of the answer ("now") is written as 0 before comparing; every other member is fixed by the test.

#include <ostream>

#include "gui/snapshot_fixture.h"

namespace murla {
namespace {

using status::testing::root_with;

// With an empty registry and no roots the overall light is not_running and can_ask is false.
TEST_F(Snapshot, EmptyRegistry) {
    set_registry();
    EXPECT_EQ(snapshot(), with_data(HEAD R"("light":"not_running","light_word":"not running",)"
                                         R"("registry":"{D}/roots.json","registry_error":null,"tab":[0,""],)"
                                         R"("notice":[0,""],)" SETTINGS_24H_NO_LOGIN NO_UPDATE_ASKABLE("false")
                                             R"(,"roots":[]})",
                                    data_));
}

// The registry error goes out unchanged, with the registry path still beside it. The raw string
// needs the x delimiter because the text contains ")" followed by a quote, which would end an
// ordinary raw string.
TEST_F(Snapshot, RegistryError) {
    set_registry(with_data("cannot read {D}/roots.json: Permission denied (os error 13)", data_));
    EXPECT_EQ(snapshot(), with_data(HEAD R"("light":"not_running","light_word":"not running",)"
                                         R"("registry":"{D}/roots.json",)"
                                         R"x("registry_error":"cannot read {D}/roots.json: Permission denied (os error 13)",)x"
                                         R"("tab":[0,""],"notice":[0,""],)" SETTINGS_24H_NO_LOGIN
                                             NO_UPDATE_ASKABLE("false") R"(,"roots":[]})",
                                    data_));
}

// With no path set, registry is null rather than an empty string, while the error is still shown.
TEST_F(Snapshot, NoRegistryPathYet) {
    hub_->write([](hub::HubState& state) { state.registry_error = "no home directory to find the registry in"; });
    EXPECT_EQ(snapshot(), with_data(HEAD R"("light":"not_running","light_word":"not running","registry":null,)"
                                         R"("registry_error":"no home directory to find the registry in",)"
                                         R"("tab":[0,""],"notice":[0,""],)" SETTINGS_24H_NO_LOGIN
                                             NO_UPDATE_ASKABLE("false") R"(,"roots":[]})",
                                    data_));
}

// The roots keep the order they were added in. Because one root reports an error, the overall
// light is "error", worded "needs attention".
TEST_F(Snapshot, ErrorAndSyncedRoots) {
    set_registry();
    daemon::DaemonStatus failing;
    failing.state = "error";
    failing.detail = "the server refused the token";
    failing.version = "0.1.28";
    // As the expected answer shows, root_with names the root after the path's last component
    // ("one") and gives it a default server.
    hub::RootState first = root_with(hub::connection::Connected{failing}, "/srv/one", "r-one");
    // A FetchedList holds the fetch time and either items or an error. On error, "open" is an
    // empty list and the error text is shown beside at_when.
    first.conflicts = hub::FetchedList<daemon::OpenConflict>{1700000000, fail("the daemon did not answer within 60 s")};
    add_root(std::move(first));

    daemon::DaemonStatus synced;
    synced.state = "synced";
    synced.last_synced = 1700000000;
    synced.version = "0.1.29";
    synced.paused_since = std::nullopt;
    // Recent entries go out in the order given, each with its time formatted as "when". A missing
    // destination writes "to" as null.
    synced.recent.push_back({1700000000, daemon::Direction::Up, daemon::ChangeKind::Moved, "a/b", "a/c"});
    // A negative time is still formatted, as "31 Dec 23:59" in the expected answer, rather than
    // rejected.
    synced.recent.push_back({-5, daemon::Direction::Down, daemon::ChangeKind::Added, "n.txt", std::nullopt});
    hub::RootState second = root_with(hub::connection::Connected{synced}, "/srv/two", "r-two");
    // An empty server goes out as "" rather than null.
    second.entry.server = "";
    daemon::OpenConflict conflict;
    // The largest 64-bit sequence number must come out digit for digit.
    conflict.seq = 18446744073709551615u;
    conflict.time = 1700000000;
    conflict.device_name = "laptop";
    conflict.copy = "/srv/two/x (conflict).txt";
    conflict.copy_display = "x (conflict).txt";
    second.conflicts = hub::FetchedList<daemon::OpenConflict>{1700000000, std::vector{conflict}};
    add_root(std::move(second));

    // The answer is held in a variable so that a mismatch prints all of it. Both connected roots
    // show up true and their daemon's version. The error root's headline and problem both carry
    // the daemon's detail after "sync failed:".
    const std::string answer = snapshot();
    EXPECT_EQ(answer, with_data(
        HEAD R"("light":"error","light_word":"needs attention","registry":"{D}/roots.json","registry_error":null,)"
        R"("tab":[0,""],"notice":[0,""],)" SETTINGS_24H_NO_LOGIN NO_UPDATE_ASKABLE("true") R"(,"roots":[)"
        R"({"root_id":"r-one","name":"one","path":"/srv/one","server":"https://sync.example","light":"error",)"
        R"("light_word":"needs attention","headline":"sync failed: the server refused the token","up":true,"gone":false,"paused_by_you":false,)"
        R"("version":"0.1.28","problems":[{"what":"Sync failed: the server refused the token",)"
        R"("todo":"The daemon tries again, waiting up to a minute between tries; if it keeps failing, its log says )"
        R"(more."}],"recent":[],)"
        R"("conflicts":{"at":1700000000,"at_when":"14 Nov 22:13","error":"the daemon did not answer within 60 s",)"
        R"("open":[],"more":0},"recent_more":0},)"
        R"({"root_id":"r-two","name":"two","path":"/srv/two","server":"","light":"synced","light_word":"synced",)"
        R"("headline":"synced at 14 Nov 22:13","up":true,"gone":false,"paused_by_you":false,"version":"0.1.29",)"
        R"("problems":[],"recent":[)"
        R"({"time":1700000000,"direction":"up","change":"moved","path":"a/b","to":"a/c","when":"14 Nov 22:13",)"
             R"("shown":null},)"
        R"({"time":-5,"direction":"down","change":"added","path":"n.txt","to":null,"when":"31 Dec 23:59",)"
             R"("shown":null}],)"
        R"("conflicts":{"at":1700000000,"at_when":"14 Nov 22:13","error":null,"open":[)"
        R"({"seq":18446744073709551615,"time":1700000000,"when":"14 Nov 22:13","device_name":"laptop",)"
        R"("copy_display":"x (conflict).txt","original_display":null,"copy_here":false,"original_here":false,)"
        R"("can_swap":false}],"more":0},"recent_more":0}]})", data_)) << answer;
}

// The folder under data_ is never created, so the root is gone. Its problems list first how to
// deal with the missing folder, then the daemon that does not answer, with its since time. version
// is empty and conflicts is null, since nothing was fetched.
TEST_F(Snapshot, StoppedRootWhoseFolderIsGone) {
    set_registry();
    add_root(root_with(hub::connection::NotRunning{"no daemon", 1700000000}, (data_ / "gone").string(), "r-gone"));
    EXPECT_EQ(snapshot(), with_data(
        HEAD R"("light":"not_running","light_word":"not running","registry":"{D}/roots.json","registry_error":null,)"
        R"("tab":[0,""],"notice":[0,""],)" SETTINGS_24H_NO_LOGIN NO_UPDATE_ASKABLE("false") R"(,"roots":[)"
        R"({"root_id":"r-gone","name":"gone","path":"{D}/gone","server":"https://sync.example",)"
        R"("light":"not_running","light_word":"not running","headline":"not running, since 14 Nov 22:13","up":false,)"
        R"("gone":true,"paused_by_you":false,"version":"","problems":[)"
        R"({"what":"This folder is not there, or not a root: {D}/gone","todo":"If its disk is not mounted, mount it: )"
        R"(a daemon pauses rather than taking a missing folder for deletes. If it is gone for good, Forget takes it )"
        R"(off this list."},{"what":"No daemon answers for this folder, since 14 Nov 22:13","todo":"Its changes are )"
        R"(kept and wait until one runs: start the service that runs `murla daemon` here, or run it."}],)"
        R"("recent":[],"conflicts":null,"recent_more":0}]})", data_));
}

// The path holds a quote, a backslash, a tab, byte 0x01 and a UTF-8 é. The id, the name and the
// path are each escaped with é passed through. A connecting root still shows as not_running, with
// up false.
TEST_F(Snapshot, NameWithCharactersToEscape) {
    set_registry();
    add_root(root_with(hub::connection::Connecting{}, "/srv/Ph\"o\\t\to\x01s\xc3\xa9", "r-\"1\""));
    EXPECT_EQ(snapshot(), with_data(
        HEAD R"("light":"not_running","light_word":"not running","registry":"{D}/roots.json","registry_error":null,)"
        R"("tab":[0,""],"notice":[0,""],)" SETTINGS_24H_NO_LOGIN NO_UPDATE_ASKABLE("false") R"(,"roots":[)"
        R"({"root_id":"r-\"1\"","name":"Ph\"o\\t\to\u0001sé","path":"/srv/Ph\"o\\t\to\u0001sé",)"
        R"("server":"https://sync.example","light":"not_running","light_word":"not running",)"
        R"("headline":"connecting to its daemon","up":false,"gone":false,"paused_by_you":false,"version":"",)"
        R"("problems":[],"recent":[],"conflicts":null,"recent_more":0}]})", data_));
}

// A daemon that reports a hundred thousand recent changes (an 8 MB status line) gives the page
// its newest hundred and the count of the others: the answer stays small.
TEST_F(Snapshot, AHugeRecentListIsCutToTheNewestHundred) {
    set_registry();
    daemon::DaemonStatus busy;
    busy.state = "synced";
    busy.last_synced = 1700000000;
    // There are 100,050 entries, with times falling by one second each and path numbers counting
    // up, so quarter-0 is the newest.
    for (int i = 0; i < 100'050; ++i) {
        busy.recent.push_back({1700000000 - i, daemon::Direction::Down, daemon::ChangeKind::Changed,
                               "reports/2024/quarter-" + std::to_string(i) + ".txt", std::nullopt});
    }
    add_root(root_with(hub::connection::Connected{busy}, "/srv/busy", "r-busy"));

    const std::string answer = snapshot();
    // The bound holds the answer near the size of a hundred rows. Without the cut, it would be
    // megabytes.
    EXPECT_LT(answer.size(), 32'000u);
    std::size_t rows = 0;
    // Each recent row has exactly one "direction" key, so counting the key counts the rows. at + 1
    // starts the next search past the last match.
    for (std::size_t at = answer.find("\"direction\""); at != std::string::npos; at = answer.find("\"direction\"", at + 1)) ++rows;
    EXPECT_EQ(rows, 100u);
    // Entries 0 and 99 are the newest and the hundredth newest, and 100 is the first one cut, so
    // the kept rows are the newest hundred.
    EXPECT_NE(answer.find(R"("path":"reports/2024/quarter-0.txt")"), std::string::npos);
    EXPECT_NE(answer.find(R"("path":"reports/2024/quarter-99.txt")"), std::string::npos);
    EXPECT_EQ(answer.find(R"("path":"reports/2024/quarter-100.txt")"), std::string::npos);
    // recent_more is 100,050 − 100 = 99,950, the count of rows left out. On failure only the last
    // 80 characters are printed.
    EXPECT_TRUE(answer.ends_with(R"(,"conflicts":null,"recent_more":99950}]})")) << answer.substr(answer.size() - 80);
}

// Each kind keeps a counter that rises with every request and keeps the latest text. Three tab
// requests give [3,"conflicts"] and two notices give [2,…], with the newline and the quotes of the
// notice escaped.
TEST_F(Snapshot, TabAndNoticeCarryTheLatestRequest) {
    set_registry();
    hub::hub_request_tab(*hub_, "status");
    hub::hub_post_notice(*hub_, "first");
    hub::hub_request_tab(*hub_, "deleted");
    hub::hub_request_tab(*hub_, "conflicts");
    hub::hub_post_notice(*hub_, "line\nwith \"quotes\"");
    const std::string expected = with_data(
        HEAD R"("light":"not_running","light_word":"not running","registry":"{D}/roots.json","registry_error":null,)"
        R"("tab":[3,"conflicts"],"notice":[2,"line\nwith \"quotes\""],)" SETTINGS_24H_NO_LOGIN
            NO_UPDATE_ASKABLE("false") R"(,"roots":[]})",
        data_);
    EXPECT_EQ(snapshot(), expected);
    EXPECT_EQ(snapshot(), expected);  // a snapshot consumes nothing
}

TEST_F(Snapshot, SettingsErrorAndLoginItem) {
    set_registry();
    // clock holds an integer, so reading fails. The answer keeps the default 24h clock and reports
    // the parser's message with the file's path.
    testing::write_file(data_ / "tray.json", "{\"clock\": 12}");
    (void)settings::load_settings();
    // An autostart entry that is switched on turns login true, even though its Exec is empty.
    testing::write_file(config_ / "autostart" / "murla-tray.desktop",
                        "[Desktop Entry]\nType=Application\nName=Murla Tray\nExec=\nX-GNOME-Autostart-enabled=true\n");
    const std::string answer = snapshot();
    EXPECT_EQ(answer, with_data(
        HEAD R"("light":"not_running","light_word":"not running","registry":"{D}/roots.json","registry_error":null,)"
        R"("tab":[0,""],"notice":[0,""],"clock":"24h","settings_error":"cannot read {D}/tray.json: invalid type: integer `12`, )"
        R"(expected variant identifier: `24h` or `12h` at line 1 column 12",)"
        R"("settings_path":"{D}/tray.json","login":true,"file_manager":"the file manager",)"
        NO_UPDATE_ASKABLE("false") R"(,"roots":[]})", data_)) << answer;
}

// The Settings tab reads an entry that the desktop switched off as off.
TEST_F(Snapshot, ALoginItemTheDesktopSwitchedOffIsOff) {
    set_registry();
    // Each call overwrites the same autostart file and reads login back. nullopt would mean the
    // answer held neither true nor false.
    const auto login_of = [&](const std::string& extra) {
        testing::write_file(config_ / "autostart" / "murla-tray.desktop",
                            "[Desktop Entry]\nType=Application\nName=Murla Tray\nExec=\"/opt/murla-tray\"\n" + extra);
        const std::string answer = snapshot();
        if (answer.find(R"("login":true,)") != std::string::npos) return std::optional<bool>(true);
        if (answer.find(R"("login":false,)") != std::string::npos) return std::optional<bool>(false);
        return std::optional<bool>();
    };
    // Either Hidden=true or an explicit switch-off reads as off; only the case with enabled=true
    // reads as on.
    EXPECT_EQ(login_of("Hidden=true\n"), false);
    EXPECT_EQ(login_of("X-GNOME-Autostart-enabled=false\n"), false);
    EXPECT_EQ(login_of("X-GNOME-Autostart-enabled=true\n"), true);
}

// One case: the update settings and update state files' contents, where null means the file is not
// written, and the update card expected from them.
struct UpdateCase {
    const char* name;
    const char* settings;  // "update-settings.json", or none
    const char* state;     // "update-state.json", or none
    const char* update;    // the update card's JSON
};

// Printing only the name keeps a failing case's line in the output short.
std::ostream& operator<<(std::ostream& out, const UpdateCase& c) { return out << c.name; }

// Each case gets the Snapshot fixture's own folders, environment and emptied hub.
class UpdateFiles : public Snapshot, public ::testing::WithParamInterface<UpdateCase> {};

// The files go into the user data directory before the snapshot. The expected card is spliced
// between the fixed head and an empty roots list.
TEST_P(UpdateFiles, ShowInTheUpdateCard) {
    const UpdateCase& c = GetParam();
    set_registry();
    if (c.settings) testing::write_file(data_ / "update-settings.json", c.settings);
    if (c.state) testing::write_file(data_ / "update-state.json", c.state);
    EXPECT_EQ(snapshot(), with_data(std::string(HEAD R"("light":"not_running","light_word":"not running",)"
                                                     R"("registry":"{D}/roots.json","registry_error":null,)"
                                                     R"("tab":[0,""],"notice":[0,""],)" SETTINGS_24H_NO_LOGIN) +
                                        c.update + R"(,"roots":[]})",
                                    data_));
}

// The cases show several rules. An unknown settings key is ignored. Empty texts in the state count
// as absent, in rejected too. up_to_date is true when latest equals the tray's version. An
// installed version gives restarting true, and checked 0 gives checked_when null. A state file
// that is not JSON leaves the defaults and reports the parser's message. Settings that are not an
// object give a null policy and a problem, while the state is still read. The lambda names each
// case.
INSTANTIATE_TEST_SUITE_P(
    States, UpdateFiles,
    ::testing::Values(
        UpdateCase{"no_files", nullptr, nullptr, NO_UPDATE_ASKABLE("false")},
        UpdateCase{"notify_available_waits", R"({"policy": "notify", "other": 1})",
                   R"({"checked": 1700000000, "latest": "0.1.30", "available": "0.1.30", "waits": "quiet hours",)"
                   R"( "rejected": ["0.1.27", "0.1.28"]})",
                   R"("update":{"policy":"notify","tray_version":"0.1.29","checked_when":"14 Nov 22:13",)"
                   R"("latest":"0.1.30","available":"0.1.30","waits":"quiet hours","installed":null,)"
                   R"("installed_when":null,"error":null,"error_when":null,"rejected":["0.1.27","0.1.28"],)"
                   R"("problem":null,"can_ask":false,"asking":null,"unanswered":null,"up_to_date":false,)"
                   R"("restarting":false,"asking_daemons":false})"},
        UpdateCase{"up_to_date", nullptr, R"({"checked": 1700000000, "latest": "0.1.29"})",
                   R"("update":{"policy":"auto","tray_version":"0.1.29","checked_when":"14 Nov 22:13",)"
                   R"("latest":"0.1.29","available":null,"waits":null,"installed":null,"installed_when":null,)"
                   R"("error":null,"error_when":null,"rejected":[],"problem":null,"can_ask":false,"asking":null,)"
                   R"("unanswered":null,"up_to_date":true,"restarting":false,"asking_daemons":false})"},
        UpdateCase{"empty_texts_are_absent", nullptr,
                   R"({"checked": 1700000000, "latest": "0.1.29", "available": "", "waits": "", "installed": "",)"
                   R"( "error": "", "rejected": [""]})",
                   R"("update":{"policy":"auto","tray_version":"0.1.29","checked_when":"14 Nov 22:13",)"
                   R"("latest":"0.1.29","available":null,"waits":null,"installed":null,"installed_when":null,)"
                   R"("error":null,"error_when":null,"rejected":[],"problem":null,"can_ask":false,"asking":null,)"
                   R"("unanswered":null,"up_to_date":true,"restarting":false,"asking_daemons":false})"},
        UpdateCase{"off_installed_restarting", R"({"policy": "off"})",
                   R"({"checked": 1700000000, "latest": "0.1.30", "installed": "0.1.30", "installed_at": 1700000000})",
                   R"("update":{"policy":"off","tray_version":"0.1.29","checked_when":"14 Nov 22:13",)"
                   R"("latest":"0.1.30","available":null,"waits":null,"installed":"0.1.30",)"
                   R"("installed_when":"14 Nov 22:13","error":null,"error_when":null,"rejected":[],"problem":null,)"
                   R"("can_ask":false,"asking":null,"unanswered":null,"up_to_date":false,"restarting":true,"asking_daemons":false})"},
        UpdateCase{"check_failed", nullptr, R"({"checked": 0, "error": "cannot reach the server", "error_since": 1700000000})",
                   R"("update":{"policy":"auto","tray_version":"0.1.29","checked_when":null,"latest":null,)"
                   R"("available":null,"waits":null,"installed":null,"installed_when":null,)"
                   R"("error":"cannot reach the server","error_when":"14 Nov 22:13","rejected":[],"problem":null,)"
                   R"("can_ask":false,"asking":null,"unanswered":null,"up_to_date":false,"restarting":false,"asking_daemons":false})"},
        UpdateCase{"state_not_json", nullptr, "not json",
                   R"("update":{"policy":"auto","tray_version":"0.1.29","checked_when":null,"latest":null,)"
                   R"("available":null,"waits":null,"installed":null,"installed_when":null,"error":null,)"
                   R"("error_when":null,"rejected":[],"problem":"cannot read {D}/update-state.json: syntax error )"
                   R"(while parsing value - invalid literal; last read: 'no' at line 1 column 2","can_ask":false,)"
                   R"("asking":null,"unanswered":null,"up_to_date":false,"restarting":false,"asking_daemons":false})"},
        UpdateCase{"settings_not_an_object", "[]", R"({"checked": 1700000000, "latest": "0.1.29"})",
                   R"("update":{"policy":null,"tray_version":"0.1.29","checked_when":"14 Nov 22:13",)"
                   R"("latest":"0.1.29","available":null,"waits":null,"installed":null,"installed_when":null,)"
                   R"("error":null,"error_when":null,"rejected":[],"problem":"cannot read {D}/update-settings.json: )"
                   R"(invalid type: sequence, expected a map at line 1 column 2; move it away to use the defaults",)"
                   R"("can_ask":false,"asking":null,"unanswered":null,"up_to_date":true,"restarting":false,"asking_daemons":false})"}),
    [](const ::testing::TestParamInfo<UpdateCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace murla
