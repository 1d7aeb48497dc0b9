// murla-demo-daemons FOLDER: the tests' scripted daemons for a person trying the tray
// (scripts/demo.sh). Makes FOLDER/data a user data directory whose registry lists five roots under
// FOLDER: one synced, one syncing, one whose changes wait, one with open conflicts and recently
// deleted items, and one whose daemon is not running. Serves the four daemons until it is told to
// end (SIGINT or SIGTERM); prints "ready" once they listen.

#include <fmt/format.h>
#include <signal.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "support/test_daemon.h"

namespace {

using namespace murla;
namespace step = test::step;

// Each field but the name holds a JSON fragment that main splices into a reply: the status comes
// without its outer braces, and the conflicts and deleted lists come without their brackets.
struct DemoRoot {
    std::string name;
    std::string status;     // the body of the status reply; none: no daemon runs for this root
    std::string conflicts;  // the "open" array
    std::string deleted;    // the "items" array
};

// Builds the fields that every status reply shares and appends `rest` after them. `rest` must
// begin directly with a field, because the format already ends in a comma; main adds the outer
// braces.
std::string status_body(const std::string& rest, long long pid) {
    return fmt::format(R"("reply":"status","pid":{},"head":981,"syncs":17,"watched":12,"unwatched":0,)"
                       R"("watch_limit_reached":false,"skips":[],"version":"1.4.2",{})",
                       pid, rest);
}

// Every time is set relative to `now`, so the ages the tray shows are the same on each run. With
// now = 1000000, Documents last synced at 999940, one minute earlier. Photos' round started 90
// seconds ago and reports 41 of 120 done. Music's wait ends 900 seconds ahead.
std::vector<DemoRoot> demo_roots(const std::filesystem::path& folder, long long now) {
    const std::string projects = (folder / "Projects").string();
    // Only Documents uses this recent list. Doubled braces are literal braces in fmt format
    // strings.
    const std::string recent = fmt::format(
        R"("recent":[{{"time":{},"direction":"up","change":"added","path":"notes/plan.txt"}},)"
        R"({{"time":{},"direction":"down","change":"changed","path":"budget.ods"}},)"
        R"({{"time":{},"direction":"down","change":"moved","path":"old","to":"archive/old"}}])",
        now - 60, now - 600, now - 3600);
    // Projects' first conflict names a copy path inside the Projects folder, where main writes
    // that file. Its second conflict carries only a display name. Archive leaves every fragment
    // empty.
    return {
        {"Documents",
         status_body(fmt::format(R"("state":"idle","last_sync":{0},"last_synced":{0},{1})", now - 60, recent), 4101),
         "", ""},
        {"Photos",
         status_body(fmt::format(R"("state":"idle","syncing":true,"last_sync":{0},"last_synced":{0},)"
                                 R"("progress":{{"started":{1},"round":1,"phase":"uploading","phase_since":{1},)"
                                 R"("entries":1500,"entries_known":1500,"files_read":300,"bytes_read":734003200,)"
                                 R"("reading":"2024/IMG_2041.jpg","reading_size":4194304,"done":41,"total":120,)"
                                 R"("downloaded":0,"to_download":0,"uploaded":41,"to_upload":120,"moved":0}},)"
                                 R"("recent":[{{"time":{1},"direction":"up","change":"added","path":"2024/IMG_2040.jpg"}}])",
                                 now - 7200, now - 90),
                     4102),
         "", ""},
        {"Music",
         status_body(fmt::format(R"("state":"idle","last_sync":{0},"last_synced":{0},)"
                                 R"("waiting":{{"until":{1},"why":"the server asked to wait: rate limited"}},)"
                                 R"("recent":[])",
                                 now - 1800, now + 900),
                     4103),
         "", ""},
        {"Projects",
         status_body(fmt::format(R"("state":"idle","last_sync":{0},"last_synced":{0},)"
                                 R"("recent":[{{"time":{0},"direction":"down","change":"conflict","path":"notes.txt"}},)"
                                 R"({{"time":{1},"direction":"down","change":"removed","path":"drafts"}}])",
                                 now - 300, now - 900),
                     4104),
         fmt::format(R"({{"seq":3,"time":{0},"device_name":"laptop","copy":"{1}/notes (conflict laptop).txt",)"
                     R"("original":"{1}/notes.txt","copy_display":"notes (conflict laptop).txt",)"
                     R"("original_display":"notes.txt"}},)"
                     R"({{"seq":4,"time":{2},"device_name":"phone","copy_display":"photo (conflict phone).jpg"}})",
                     now - 300, projects, now - 5400),
         fmt::format(R"(["d1",11,{0},"laptop","drafts","dir",52400,7,false],)"
                     R"(["d2",12,{1},"phone","old budget.ods","file",18200,1,false])",
                     now - 900, now - 86400)},
        {"Archive", "", "", ""},
    };
}

}  // namespace

// Returns 2 on wrong usage and 0 once an ending signal arrives.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: murla-demo-daemons FOLDER\n");
        return 2;
    }
    // Blocked before any thread starts, so every thread leaves the signals to sigwait below.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);

    // The path is made absolute so the registry paths and the conflict copy path do not depend on
    // the working directory of whatever reads them.
    const std::filesystem::path folder = std::filesystem::absolute(argv[1]);
    const long long now = static_cast<long long>(std::time(nullptr));
    std::vector<std::unique_ptr<test::TestDaemon>> daemons;
    std::string entries;
    for (const DemoRoot& root : demo_roots(folder, now)) {
        const std::filesystem::path path = folder / root.name;
        // The same id is written into the root's .murla/root-id, listed in its registry entry and
        // handed to its daemon.
        const std::string id = test::unique_root_id("demo-" + root.name);
        testing::write_file(path / ".murla" / "root-id", id);
        testing::write_file(path / "notes.txt", "the plan, as this device has it\n");
        if (root.name == "Projects") testing::write_file(path / "notes (conflict laptop).txt", "the laptop's plan\n");
        // The first entry gets no leading comma and the others are joined by one. "added" is 86400
        // * 30 = 2592000 seconds, thirty days, before now.
        entries += fmt::format(R"({}{{"path":"{}","root_id":"{}","server":"https://sync.example.org","added":{}}})",
                               entries.empty() ? "" : ",", path.string(), id, now - 86400 * 30);
        // Archive reaches this point with an empty status: its folder and registry entry exist,
        // but no daemon is started for it.
        if (root.status.empty()) continue;
        // Every connection answers one question; a subscription gets the status and stays open.
        const std::string status = test::reply_line("{" + root.status + "}");
        // The script answers each of the four request names with its fixed reply line and then
        // stays silent. The vector keeps every daemon alive until main returns.
        daemons.push_back(std::make_unique<test::TestDaemon>(
            id, std::vector<test::Script>{{step::Answer{{
                                               {"subscribe", status},
                                               {"status", status},
                                               {"conflicts", test::reply_line(R"({"reply":"conflicts","open":[)" +
                                                                              root.conflicts + "]}")},
                                               {"deleted", test::reply_line(R"({"reply":"deleted","head":981,"items":[)" +
                                                                            root.deleted + "]}")},
                                           }},
                                           step::Silence{}}}));
    }
    // The registry is written only after every root folder exists, so it lists all five roots at
    // once.
    testing::write_file(folder / "data" / "roots.json", R"({"roots":[)" + entries + "]}");
    // The flush matters because stdout to a pipe is fully buffered; without it, a script waiting
    // for "ready" would not see it.
    std::printf("ready\n");
    std::fflush(stdout);
    int signal = 0;
    // This returns when SIGINT or SIGTERM arrives. Returning from main then destroys the daemons
    // held in the vector.
    sigwait(&ending, &signal);
    return 0;
}
