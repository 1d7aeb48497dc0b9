// A stand-in for the tray in the restart test. Started plainly, it takes its program's stamp,
// replaces its own program file with a copy of itself, and runs one pass of the hub loop, which
// must find the file replaced, start the new one and end this process with exit code 0.
// Started again (MURLA_TRAY_RESTARTED is set), it writes what it was started with to the file
// named by MURLA_RESTART_PROBE_REPORT: its arguments (one a line, in brackets), the variable's
// value, its process id, whether it leads a session of its own, and its open descriptors (the
// listing's own is 3).

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "hub/hub.h"
#include "tray/hub_loop.h"
#include "tray/restart.h"

namespace {

class NoMainThread : public murla::desktop::MainThread {
public:
    bool run_on_main_thread(std::function<void()>) override { return false; }
};

int report(int argc, char** argv, const char* restarted) {
    const char* target = std::getenv("MURLA_RESTART_PROBE_REPORT");
    if (target == nullptr) return 4;
    // The descriptors first, while only the listing's own is open besides what came along.
    std::string fds;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        fds += entry.path().filename().string() + " ";
    }
    const std::string temporary = std::string(target) + ".tmp";
    {
        std::ofstream out(temporary);
        for (int i = 1; i < argc; ++i) out << "arg=[" << argv[i] << "]\n";
        out << "restarted=" << restarted << "\n";
        out << "pid=" << ::getpid() << "\n";
        out << "session_leader=" << (::getsid(0) == ::getpid() ? "yes" : "no") << "\n";
        out << "fds=" << fds << "\n";
    }
    std::filesystem::rename(temporary, target);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* restarted = std::getenv("MURLA_TRAY_RESTARTED")) return report(argc, argv, restarted);

    // A descriptor someone forgot to make close-on-exec: the new process must not get it.
    const int careless = ::open("/dev/null", O_RDONLY);
    if (careless < 0 || ::dup2(careless, 50) != 50) return 6;

    murla::tray::capture_exe_stamp();
    const auto& stamp = murla::tray::EXE_STAMP.get();
    if (!stamp) return 5;

    // Replace the program file the way an updater does: a new file renamed over the old one.
    const std::filesystem::path next = stamp->path.string() + ".new";
    std::filesystem::copy_file(stamp->path, next, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::rename(next, stamp->path);

    murla::hub::Hub hub;
    NoMainThread main_thread;
    murla::tray::HubLoopState state;
    murla::tray::HubLoopOptions options;
    options.wait = std::chrono::nanoseconds(0);
    options.sources = [] { return murla::tray::TrayModelSources{}; };
    options.log = [](std::string_view line) { std::fprintf(stderr, "probe: %.*s\n", int(line.size()), line.data()); };
    murla::tray::hub_loop_pass(hub, main_thread, [](const murla::tray::TrayRefresh&) {}, state, options);

    // Still here: the restart failed.
    std::fprintf(stderr, "probe: %s\n", hub.read([](const murla::hub::HubState& s) { return s.notice.text; }).c_str());
    return 3;
}
