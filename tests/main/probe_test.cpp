// "--probe" end to end: the built program against test daemons, with the exact report.

#include <sys/stat.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "main/program_fixture.h"
#include "support/test_daemon.h"

namespace murla::testing {
namespace {

using test::Script;
using test::TestDaemon;
namespace step = test::step;
using namespace std::chrono_literals;

// Whether the program ends within 20 s; it is killed with the ChildProcess when it does not.
bool ends_within_20_s(ChildProcess& program) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (program.running() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    return !program.running();
}

// The time of day right after "since " when it has no date ("since 14:07"): the moment the report
// saw a failure, which is now.
std::string replace_times_of_today(std::string text) {
    constexpr std::string_view since = "since ";
    const auto digit = [&](std::size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
    for (std::size_t at = text.find(since); at != std::string::npos; at = text.find(since, at + 1)) {
        const std::size_t t = at + since.size();
        if (digit(t) && digit(t + 1) && t + 2 < text.size() && text[t + 2] == ':' && digit(t + 3) && digit(t + 4) &&
            !digit(t + 5)) {
            text.replace(t, 5, "{now}");
        }
    }
    return text;
}

// The first time of day after "not running, since ".
std::string first_failure_time(const std::string& text) {
    constexpr std::string_view since = "not running, since ";
    const std::size_t at = text.find(since);
    return at == std::string::npos ? std::string() : text.substr(at + since.size(), 5);
}

// 2024-03-05 14:07:00 UTC, 15:07 in the test time zone.
constexpr std::int64_t mar_5_1507 = 1709647620;

// A connected daemon's status with six recent changes, newest first.
const std::string busy_status = test::reply_line(R"({"reply":"status","pid":4242,"state":"idle",)"
    R"("last_sync":1709647620,"last_synced":1709647620,"head":981,"syncs":17,"watched":12,"unwatched":0,)"
    R"("watch_limit_reached":false,"skips":[],"version":"1.4.2","recent":[)"
    R"({"time":1709647620,"direction":"up","change":"added","path":"notes/plan.txt"},)"
    R"({"time":1709647200,"direction":"down","change":"changed","path":"budget.ods"},)"
    R"({"time":1709647140,"direction":"up","change":"metadata","path":"run.sh"},)"
    R"({"time":1709647080,"direction":"down","change":"moved","path":"old","to":"archive/old"},)"
    R"({"time":1709544600,"direction":"down","change":"conflict","path":"notes/todo.txt"},)"
    R"({"time":1709544000,"direction":"up","change":"removed","path":"never shown"}]})");

// A daemon paused by the user in summer (daylight saving), with an empty version text.
const std::string paused_status = test::reply_line(R"({"reply":"status","pid":77,"state":"paused",)"
    R"("last_sync":0,"last_synced":0,"head":5,"syncs":1,"watched":3,"unwatched":0,)"
    R"("watch_limit_reached":false,"skips":[],"paused_since":1721513700,"recent":[)"
    R"({"time":1721513700,"direction":"up","change":"removed","path":"holiday/IMG_0001.jpg"}]})");

const std::string two_conflicts = test::reply_line(R"({"reply":"conflicts","open":[)"
    R"({"seq":3,"time":1709646600,"device_name":"laptop","copy":"/x/notes (conflict).txt",)"
    R"("original":"/x/notes.txt","copy_display":"notes (conflict).txt","original_display":"notes.txt"},)"
    R"({"seq":4,"time":1709640000,"device_name":"phone","copy_display":"photo (conflict).jpg"}]})");

const std::string no_conflicts = test::reply_line(R"({"reply":"conflicts","open":[]})");

Script answer(std::string line) { return {step::ReadLine{}, step::Send{std::move(line)}}; }

struct Root {
    std::string folder;  // under the temporary folder
    std::string id;
};

class Probe : public ProgramTest {
protected:
    // A root folder whose root-id file names `id`.
    std::string make_root_folder(const std::string& name, const std::string& id) {
        write_file(temp / name / ".murla" / "root-id", id + "\n");
        return (temp / name).string();
    }

    void write_registry(const std::vector<Root>& roots) {
        std::string entries;
        for (const Root& root : roots) {
            if (!entries.empty()) entries += ",";
            entries += fmt::format(R"({{"path":"{}","root_id":"{}","server":"https://sync.example.org","added":1}})",
                                   (temp / root.folder).string(), root.id);
        }
        write_file(data / "roots.json", fmt::format(R"({{"roots":[{}]}})", entries));
    }

    // The report with the temporary folder and the roots' ids as placeholders, and the times of
    // day "now" (the moment a failure was seen, shown without a date) as "{now}".
    std::string report(std::string text, const std::vector<std::pair<std::string, std::string>>& ids = {}) {
        text = placeholders(std::move(text));
        for (const auto& [id, name] : ids) text = replace_all(std::move(text), id, name);
        return replace_times_of_today(std::move(text));
    }
};

TEST_F(Probe, ConnectedRootsWithRecentChangesAndConflicts) {
    const std::string a = test::unique_root_id("documents");
    const std::string b = test::unique_root_id("pictures");
    make_root_folder("Documents", a);
    make_root_folder("Pictures", b);
    write_registry({{"Documents", a}, {"Pictures", b}});
    TestDaemon documents(a, {answer(busy_status), answer(two_conflicts)});
    TestDaemon pictures(b, {answer(paused_status), answer(no_conflicts)});

    const auto ended = run({"--probe", "--conflicts"});

    EXPECT_EQ(ended.exit_code, 0);
    EXPECT_EQ(ended.err, "");
    EXPECT_EQ(report(ended.out, {{a, "{a}"}, {b, "{b}"}}), R"(registry: {temp}/data/roots.json: 2 roots

{temp}/Documents
  root {a}, server https://sync.example.org
  synced: synced at 5 Mar 15:07
  daemon 1.4.2 (process 4242), at sequence 981, 17 syncs, 12 folders watched
  recent, newest first, 6 kept:
    5 Mar 15:07 sent added notes/plan.txt
    5 Mar 15:00 came changed budget.ods
    5 Mar 14:59 sent metadata changed run.sh
    5 Mar 14:58 came moved old -> archive/old
    4 Mar 10:30 came conflict copy made notes/todo.txt
  problems: none
  conflicts, 2 open:
    3 5 Mar 14:50 from laptop: notes (conflict).txt against notes.txt
    4 5 Mar 13:00 from phone: photo (conflict).jpg against what is since deleted (the copy is not here)

{temp}/Pictures
  root {b}, server https://sync.example.org
  paused: paused by you since 21 Jul 00:15
  daemon ? (process 77), at sequence 5, 1 syncs, 3 folders watched
  recent, newest first, 1 kept:
    21 Jul 00:15 sent removed holiday/IMG_0001.jpg
  problems:
    - Paused by you since 21 Jul 00:15
      Resume from the menu: what changed meanwhile is kept, and syncs then.
  conflicts: none open
tray icon: paused
updates: auto, tray {version}, never asked
)");
    ASSERT_TRUE(documents.wait_for_connections(2));
    EXPECT_EQ(documents.received(0), "{\"op\":\"status\"}\n");
    EXPECT_EQ(documents.received(1), "{\"op\":\"conflicts\"}\n");
    EXPECT_EQ(pictures.received(1), "{\"op\":\"conflicts\"}\n");
}

TEST_F(Probe, WithoutConflictsAsksOnlyForTheStatus) {
    const std::string a = test::unique_root_id("documents");
    make_root_folder("Documents", a);
    write_registry({{"Documents", a}});
    TestDaemon documents(a, {answer(busy_status), answer(two_conflicts)});

    const auto ended = run({"--probe"});

    EXPECT_EQ(ended.exit_code, 0);
    EXPECT_EQ(report(ended.out, {{a, "{a}"}}), R"(registry: {temp}/data/roots.json: 1 root

{temp}/Documents
  root {a}, server https://sync.example.org
  synced: synced at 5 Mar 15:07
  daemon 1.4.2 (process 4242), at sequence 981, 17 syncs, 12 folders watched
  recent, newest first, 6 kept:
    5 Mar 15:07 sent added notes/plan.txt
    5 Mar 15:00 came changed budget.ods
    5 Mar 14:59 sent metadata changed run.sh
    5 Mar 14:58 came moved old -> archive/old
    4 Mar 10:30 came conflict copy made notes/todo.txt
  problems: none
tray icon: synced
updates: auto, tray {version}, never asked
)");
    EXPECT_EQ(documents.connections(), 1u);
}

TEST_F(Probe, ConflictsThatCannotBeListed) {
    const std::string a = test::unique_root_id("documents");
    make_root_folder("Documents", a);
    write_registry({{"Documents", a}});
    TestDaemon documents(a, {answer(test::status_line(9)), answer(test::error_line("the conflict list is busy"))});

    const auto ended = run({"--probe", "--conflicts"});

    EXPECT_EQ(ended.exit_code, 0);
    EXPECT_EQ(report(ended.out, {{a, "{a}"}}), R"(registry: {temp}/data/roots.json: 1 root

{temp}/Documents
  root {a}, server https://sync.example.org
  synced: not fully synced yet
  daemon ? (process 9), at sequence 2, 3 syncs, 4 folders watched
  recent: nothing yet
  problems: none
  conflicts: cannot list them: the conflict list is busy
tray icon: synced
updates: auto, tray {version}, never asked
)");
}

TEST_F(Probe, RootsWhoseDaemonsCannotBeAsked) {
    const std::string quiet = test::unique_root_id("quiet");     // no daemon, folder in place
    const std::string gone = test::unique_root_id("gone");       // no daemon, folder missing
    const std::string moved = test::unique_root_id("moved");     // no daemon, another root in its folder
    const std::string failing = test::unique_root_id("failing");  // answers an error
    const std::string odd = test::unique_root_id("odd");          // answers with "done"
    make_root_folder("Quiet", quiet);
    make_root_folder("Moved", "someone-else");
    make_root_folder("Failing", failing);
    make_root_folder("Odd", odd);
    write_registry({{"Quiet", quiet}, {"Gone", gone}, {"Moved", moved}, {"Failing", failing}, {"Odd", odd}});
    TestDaemon failing_daemon(failing, {answer(test::error_line("the journal is locked"))});
    TestDaemon odd_daemon(odd, {answer(test::done_line())});

    const auto ended = run({"--probe", "--conflicts"});

    EXPECT_EQ(ended.exit_code, 0);
    EXPECT_EQ(ended.err, "");
    const std::string advice_no_daemon =
        "      Its changes are kept and wait until one runs: start the service that runs `murla daemon` here, or "
        "run it.\n";
    const std::string advice_unreachable =
        "      The tray tries again by itself; if it stays, the daemon's log says more.\n";
    EXPECT_EQ(report(ended.out, {{quiet, "{quiet}"}, {gone, "{gone}"}, {moved, "{moved}"}, {failing, "{failing}"},
                                 {odd, "{odd}"}}),
              "registry: {temp}/data/roots.json: 5 roots\n"
              "\n"
              "{temp}/Quiet\n"
              "  root {quiet}, server https://sync.example.org\n"
              "  not running: not running, since {now}\n"
              "  problems:\n"
              "    - No daemon answers for this folder, since {now}\n" +
                  advice_no_daemon +
                  "\n"
                  "{temp}/Gone\n"
                  "  root {gone}, server https://sync.example.org\n"
                  "  not running: not running, since {now}\n"
                  "  problems:\n"
                  "    - This folder is not there, or not a root: {temp}/Gone\n"
                  "      If its disk is not mounted, mount it: a daemon pauses rather than taking a missing folder "
                  "for deletes. If it is gone for good, Forget takes it off this list.\n"
                  "    - No daemon answers for this folder, since {now}\n" +
                  advice_no_daemon +
                  "\n"
                  "{temp}/Moved\n"
                  "  root {moved}, server https://sync.example.org\n"
                  "  not running: not running, since {now}\n"
                  "  problems:\n"
                  "    - Another root is at {temp}/Moved now\n"
                  "      This one may have moved: `murla status` in the folder says which it is. If it is gone for "
                  "good, Forget takes it off this list.\n"
                  "    - No daemon answers for this folder, since {now}\n" +
                  advice_no_daemon +
                  "\n"
                  "{temp}/Failing\n"
                  "  root {failing}, server https://sync.example.org\n"
                  "  not running: not reached: the journal is locked\n"
                  "  problems:\n"
                  "    - Its daemon cannot be reached: the journal is locked\n" +
                  advice_unreachable +
                  "\n"
                  "{temp}/Odd\n"
                  "  root {odd}, server https://sync.example.org\n"
                  "  not running: not reached: the daemon answered Done\n"
                  "  problems:\n"
                  "    - Its daemon cannot be reached: the daemon answered Done\n" +
                  advice_unreachable +
                  "tray icon: not running\n"
                  "updates: auto, tray {version}, never asked\n");
    // A daemon that is not connected is not asked for its conflicts.
    EXPECT_EQ(failing_daemon.connections(), 1u);
    EXPECT_EQ(odd_daemon.connections(), 1u);
}

TEST_F(Probe, TheMomentOfAFailureIsNow) {
    env["TZ"] = "UTC0";
    const std::string quiet = test::unique_root_id("quiet");
    make_root_folder("Quiet", quiet);
    write_registry({{"Quiet", quiet}});
    const auto minute = [](std::time_t at) {
        std::tm parts{};
        ::gmtime_r(&at, &parts);
        return fmt::format("{:02}:{:02}", parts.tm_hour, parts.tm_min);
    };
    const std::string before = minute(std::time(nullptr));
    const auto ended = run({"--probe"});
    const std::string after = minute(std::time(nullptr));

    const std::string seen = first_failure_time(ended.out);
    EXPECT_TRUE(seen == before || seen == after) << seen << " not in " << before << ".." << after << "\n" << ended.out;
}

TEST_F(Probe, ADaemonOfAnotherUserIsNotTrusted) {
    const std::string id = test::unique_root_id("foreign");
    std::string why;
    const auto foreign = test::ForeignDaemon::start(id, why);
    ASSERT_TRUE(foreign) << why;  // CI runs as root, so another user can serve a pipe
    make_root_folder("Shared", id);
    write_registry({{"Shared", id}});

    const auto ended = run({"--probe", "--conflicts"});

    EXPECT_EQ(ended.exit_code, 0);
    const std::string untrusted = fmt::format(
        "a program of another user (process {}) answers at the daemon's address", foreign->pid());
    EXPECT_EQ(report(ended.out, {{id, "{id}"}}),
              "registry: {temp}/data/roots.json: 1 root\n"
              "\n"
              "{temp}/Shared\n"
              "  root {id}, server https://sync.example.org\n"
              "  not running: not reached: " + untrusted + "\n"
              "  problems:\n"
              "    - Its daemon's address is not to be trusted: " + untrusted + "\n"
              "      Find what holds it: this user's daemon cannot answer there while it does.\n"
              "tray icon: not running\n"
              "updates: auto, tray {version}, never asked\n");
    // Nothing was written to the other user's listener.
    EXPECT_EQ(foreign->next_report(), std::optional<std::uint64_t>(0));
}

TEST_F(Probe, TheClockOfTheSettings) {
    write_file(data / "tray.json", R"({"clock":"12h"})");
    const std::string a = test::unique_root_id("documents");
    make_root_folder("Documents", a);
    write_registry({{"Documents", a}});
    TestDaemon documents(a, {answer(busy_status)});

    const auto ended = run({"--probe"});

    EXPECT_EQ(ended.exit_code, 0);
    EXPECT_NE(ended.out.find("  synced: synced at 5 Mar 3:07 PM\n"), std::string::npos) << ended.out;
    EXPECT_NE(ended.out.find("    5 Mar 2:58 PM came moved old -> archive/old\n"), std::string::npos) << ended.out;
}

TEST_F(Probe, UnreadableSettingsComeFirst) {
    write_file(data / "tray.json", R"({"clock":"25h"})");
    write_registry({});

    const auto ended = run({"--probe"});

    EXPECT_EQ(ended.exit_code, 0);
    EXPECT_EQ(placeholders(ended.out),
              "settings: cannot read {temp}/data/tray.json: unknown variant `25h`, expected `24h` or `12h` at line 1 "
              "column 14: using the defaults\n"
              "registry: {temp}/data/roots.json: 0 roots\n"
              "tray icon: not running\n"
              "updates: auto, tray {version}, never asked\n");
}

// --- The registry -------------------------------------------------------------------------------

TEST_F(Probe, NoRegistry) {
    const auto ended = run({"--probe"});
    EXPECT_EQ(ended.exit_code, 2);
    EXPECT_EQ(placeholders(ended.out), "registry: no roots on this device yet: {temp}/data/roots.json is not there\n");
    EXPECT_EQ(ended.err, "");
}

TEST_F(Probe, AnEmptyRegistry) {
    write_registry({});
    const auto ended = run({"--probe", "--conflicts"});
    EXPECT_EQ(ended.exit_code, 0);
    EXPECT_EQ(placeholders(ended.out),
              "registry: {temp}/data/roots.json: 0 roots\n"
              "tray icon: not running\n"
              "updates: auto, tray {version}, never asked\n");
}

TEST_F(Probe, ABrokenRegistry) {
    write_file(data / "roots.json", R"({"roots":[{"path":"/a"}]})");
    const auto ended = run({"--probe"});
    EXPECT_EQ(ended.exit_code, 2);
    EXPECT_EQ(placeholders(ended.out),
              "registry: cannot read {temp}/data/roots.json: missing field `root_id` at line 1 column 23\n");
}

TEST_F(Probe, TextAfterTheRegistryFailsItEvenAfterANulByte) {
    write_file(data / "roots.json", std::string("{\"roots\":[]}\0 and then text", 27));
    const auto ended = run({"--probe"});
    EXPECT_EQ(ended.exit_code, 2);
    EXPECT_EQ(placeholders(ended.out),
              "registry: cannot read {temp}/data/roots.json: text after the value: a NUL byte at line 1 column 13\n");
}

// Each small file the report reads, replaced by something that is no regular file: the report
// says so at once and goes on, where a blocking read would wait for ever.
TEST_F(Probe, FilesThatAreNoRegularFilesAreRefusedAtOnce) {
    struct Case {
        std::string file;  // under the user data directory
        bool pipe;         // a named pipe, else a link to /dev/zero
        int exit_code;
        std::string line;  // the report's line about it
    };
    const Case cases[] = {
        {"roots.json", true, 2, "registry: cannot read {temp}/data/roots.json: it is a named pipe, not a regular file"},
        {"roots.json", false, 2, "registry: cannot read {temp}/data/roots.json: it is a device, not a regular file"},
        {"tray.json", true, 0,
         "settings: cannot read {temp}/data/tray.json: it is a named pipe, not a regular file: using the defaults"},
        {"update-settings.json", false, 0,
         "updates: cannot read {temp}/data/update-settings.json: it is a device, not a regular file"},
        {"update-state.json", true, 0,
         "updates: cannot read {temp}/data/update-state.json: it is a named pipe, not a regular file"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(data);
        write_registry({});
        const std::filesystem::path file = data / c.file;
        std::filesystem::remove(file);
        if (c.pipe) {
            ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        } else {
            std::filesystem::create_symlink("/dev/zero", file);
        }
        ChildProcess probe(options({"--probe"}));
        std::string out;
        while (auto line = probe.read_line(20s)) out += *line + "\n";
        ASSERT_TRUE(ends_within_20_s(probe)) << c.file << " holds it up:\n" << out;
        EXPECT_EQ(probe.wait().exit_code, c.exit_code) << c.file;
        EXPECT_NE(placeholders(out).find(c.line + "\n"), std::string::npos) << placeholders(out);
    }
}

TEST_F(Probe, ARootIdFileThatIsANamedPipeHoldsNothingUp) {
    const std::string folder = make_root_folder("a", "id-a");
    std::filesystem::remove(std::filesystem::path(folder) / ".murla" / "root-id");
    ASSERT_EQ(::mkfifo((std::filesystem::path(folder) / ".murla" / "root-id").c_str(), 0600), 0);
    write_registry({{"a", "id-a"}});
    ChildProcess probe(options({"--probe"}));
    std::string out;
    while (auto line = probe.read_line(20s)) out += *line + "\n";
    ASSERT_TRUE(ends_within_20_s(probe)) << "the root-id file holds it up:\n" << out;
    EXPECT_EQ(probe.wait().exit_code, 0);
    EXPECT_NE(out.find("    - This folder is not there, or not a root: "), std::string::npos) << out;
    EXPECT_NE(out.find("tray icon: not running\n"), std::string::npos) << out;
}

TEST_F(Probe, NoHomeDirectory) {
    env["MURLA_USER_DIR"] = std::nullopt;
    env["HOME"] = std::nullopt;
    env["XDG_DATA_HOME"] = std::nullopt;
    const auto ended = run({"--probe"});
    EXPECT_EQ(ended.exit_code, 2);
    EXPECT_EQ(ended.out, "registry: no home directory to find it in\n");
}

// --- Updates ------------------------------------------------------------------------------------

struct UpdateCase {
    const char* name;
    std::optional<std::string> settings;  // "update-settings.json", none: absent
    std::optional<std::string> state;     // "update-state.json", none: absent
    std::string lines;                    // the report's lines after "tray icon"
};

std::ostream& operator<<(std::ostream& out, const UpdateCase& c) { return out << c.name; }

class ProbeUpdates : public Probe, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(ProbeUpdates, Lines) {
    const UpdateCase& c = GetParam();
    write_registry({});
    if (c.settings) write_file(data / "update-settings.json", *c.settings);
    if (c.state) write_file(data / "update-state.json", *c.state);

    const auto ended = run({"--probe"});

    EXPECT_EQ(ended.exit_code, 0);
    EXPECT_EQ(placeholders(ended.out),
              "registry: {temp}/data/roots.json: 0 roots\ntray icon: not running\n" + c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    States, ProbeUpdates,
    ::testing::Values(
        UpdateCase{"no_files", std::nullopt, std::nullopt, "updates: auto, tray {version}, never asked\n"},
        UpdateCase{"policy_notify", R"({"policy":"notify","other":[1,2]})", std::nullopt,
                   "updates: notify, tray {version}, never asked\n"},
        UpdateCase{"policy_off_in_object_form", R"({"policy":{"off":null}})", std::nullopt,
                   "updates: off, tray {version}, never asked\n"},
        UpdateCase{"settings_not_an_object", "[]", std::nullopt,
                   "updates: cannot read {temp}/data/update-settings.json: invalid type: sequence, expected a map at "
                   "line 1 column 2; move it away to use the defaults\n"
                   "updates: auto, tray {version}, never asked\n"},
        UpdateCase{"bad_policy", R"({"policy":"Notify"})", R"({"checked":0})",
                   "updates: the update policy: unknown variant `Notify`, expected one of `auto`, `notify`, `off`\n"
                   "updates: auto, tray {version}, last asked never\n"},
        UpdateCase{"state_with_defaults", R"({"policy":"notify"})", "{}",
                   "updates: notify, tray {version}, last asked never\n"},
        UpdateCase{"state_in_full",
                   R"({"policy":"auto"})",
                   R"({"policy":"off","checked":1709647620,"latest":"0.1.30","available":"0.1.30",)"
                   R"("waits":"the daemons are syncing","error":"the download was cut short"})",
                   "updates: auto, tray {version}, last asked 5 Mar 15:07, latest 0.1.30\n"
                   "  0.1.30 is available: the daemons are syncing\n"
                   "  could not update: the download was cut short\n"},
        UpdateCase{"available_not_installed", std::nullopt, R"({"checked":1721513700,"available":"0.2.0"})",
                   "updates: auto, tray {version}, last asked 21 Jul 00:15\n"
                   "  0.2.0 is available: not installed\n"},
        UpdateCase{"empty_texts_are_absent", std::nullopt,
                   R"({"checked":1721513700,"latest":"0.1.29","available":"","waits":"","installed":"","error":""})",
                   "updates: auto, tray {version}, last asked 21 Jul 00:15, latest 0.1.29\n"},
        UpdateCase{"empty_latest_and_waits", std::nullopt, R"({"latest":"","available":"0.2.0","waits":""})",
                   "updates: auto, tray {version}, last asked never\n"
                   "  0.2.0 is available: not installed\n"},
        UpdateCase{"unreadable_state", std::nullopt, R"({"checked":1.5})",
                   "updates: cannot read {temp}/data/update-state.json: invalid type: number `1.5`, expected i64 at "
                   "line 1 column 14\n"}),
    [](const ::testing::TestParamInfo<UpdateCase>& info) { return std::string(info.param.name); });

// --- Output -------------------------------------------------------------------------------------

TEST_F(Probe, PrintsLineByLineAsItGoes) {
    const std::string a = test::unique_root_id("slow");
    make_root_folder("Slow", a);
    write_registry({{"Slow", a}});
    TestDaemon slow(a, {{step::ReadLine{}, step::WaitGate{"answer"}, step::Send{test::status_line()}}});

    ChildProcess child(options({"--probe"}));
    const auto first = child.read_line();
    ASSERT_TRUE(first);
    EXPECT_EQ(placeholders(*first), "registry: {temp}/data/roots.json: 1 root");
    slow.open_gate("answer");
    const auto ended = child.wait();
    EXPECT_EQ(ended.exit_code, 0);
    EXPECT_NE(ended.out.find("  synced: not fully synced yet\n"), std::string::npos) << ended.out;
}

TEST_F(Probe, AReaderThatLeavesEndsTheReportQuietly) {
    const std::string a = test::unique_root_id("slow");
    make_root_folder("Slow", a);
    write_registry({{"Slow", a}});
    TestDaemon slow(a, {{step::ReadLine{}, step::WaitGate{"answer"}, step::Send{test::status_line()}}});

    ChildProcess child(options({"--probe"}));
    ASSERT_TRUE(child.read_line());
    child.close_stdout();
    slow.open_gate("answer");
    const auto ended = child.wait();

    EXPECT_EQ(ended.exit_code, 0);
    EXPECT_EQ(ended.err, "");
}

TEST_F(Probe, AFullDiskIsAFailure) {
    write_registry({});
    auto failing = options({"--probe"});
    failing.stdout_to = "/dev/full";
    const auto ended = run_program(failing);
    EXPECT_EQ(ended.exit_code, 1);
    EXPECT_EQ(ended.err, "murla-tray: cannot write the report: No space left on device (os error 28)\n");
}

TEST_F(Probe, NoStandardOutputKeepsTheExitCode) {
    // With no standard output at all, the report is lost and its exit code still tells.
    auto closed = options({"--probe"});
    closed.stdout_to = std::nullopt;
    ChildProcess::Options none = closed;
    none.program = "/bin/sh";
    none.args = {"-c", "exec \"$0\" --probe >&-", MURLA_TRAY_PROGRAM};
    const auto ended = run_program(none);
    EXPECT_EQ(ended.exit_code, 2);
    EXPECT_EQ(ended.out, "");
    EXPECT_EQ(ended.err, "");
}

TEST_F(Probe, TakesNoLockAndWritesNothing) {
    const std::string a = test::unique_root_id("documents");
    make_root_folder("Documents", a);
    write_registry({{"Documents", a}});
    write_file(data / "update-settings.json", R"({"policy":"off"})");
    TestDaemon documents(a, {answer(busy_status), answer(two_conflicts)});

    const auto ended = run({"--probe", "--conflicts"});

    EXPECT_EQ(ended.exit_code, 0);
    EXPECT_EQ(data_files(), (std::vector<std::string>{"roots.json", "update-settings.json"}));
}

TEST_F(Probe, CreatesNoFolder) {
    env["MURLA_USER_DIR"] = (temp / "not" / "there").string();
    const auto ended = run({"--probe"});
    EXPECT_EQ(ended.exit_code, 2);
    EXPECT_FALSE(std::filesystem::exists(temp / "not"));
}

}  // namespace
}  // namespace murla::testing
