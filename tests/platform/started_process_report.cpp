// The program the process-start tests start: it writes what it was started with to the file named
// by its first argument, one fact a line, and exits. It reads its own signal state before anything
// else runs in it, so the report shows the mask and dispositions it got from whoever started it.
//
//   argc=N                 the arguments after the report's path, then each as arg=[...]
//   restarted=VALUE        its MURLA_TRAY_RESTARTED, and count=N how many such variables it has
//   fds=0 1 2              its open descriptors
//   stdin=... stdout=... stderr=...   what its standard descriptors are
//   pid=N sid=N            its process and session ids
//   SigBlk:/SigIgn:        the two lines of /proc/self/status, as they were when main began
//
// The report is written to PATH.tmp and renamed to PATH when complete.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::string read_all(const char* path) {
    std::string out;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return out;
}

// The lines of `status` that start with "SigBlk:" or "SigIgn:", each with its newline.
std::string signal_lines(const std::string& status) {
    std::string out;
    std::size_t start = 0;
    while (start < status.size()) {
        std::size_t end = status.find('\n', start);
        end = end == std::string::npos ? status.size() : end + 1;
        const std::string line = status.substr(start, end - start);
        if (line.starts_with("SigBlk:") || line.starts_with("SigIgn:")) out += line;
        start = end;
    }
    return out;
}

std::string link_target(const char* link) {
    char buffer[4096];
    const ssize_t n = ::readlink(link, buffer, sizeof buffer);
    return n < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(n));
}

// This process's open descriptors in ascending order, leaving out the one the listing uses.
std::string open_descriptors() {
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr) return "?";
    std::vector<int> fds;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.') continue;
        const int fd = std::atoi(entry->d_name);
        if (fd != ::dirfd(folder)) fds.push_back(fd);
    }
    ::closedir(folder);
    std::sort(fds.begin(), fds.end());
    std::string out;
    for (int fd : fds) out += (out.empty() ? "" : " ") + std::to_string(fd);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string signals = signal_lines(read_all("/proc/self/status"));
    if (argc < 2) return 2;

    std::string report = "argc=" + std::to_string(argc - 2) + "\n";
    for (int i = 2; i < argc; ++i) report += "arg=[" + std::string(argv[i]) + "]\n";
    const char* restarted = std::getenv("MURLA_TRAY_RESTARTED");
    report += "restarted=" + std::string(restarted ? restarted : "") + "\n";
    int count = 0;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "MURLA_TRAY_RESTARTED=", 21) == 0) ++count;
    }
    report += "count=" + std::to_string(count) + "\n";
    report += "fds=" + open_descriptors() + "\n";
    report += "stdin=" + link_target("/proc/self/fd/0") + " stdout=" + link_target("/proc/self/fd/1") +
              " stderr=" + link_target("/proc/self/fd/2") + "\n";
    report += "pid=" + std::to_string(::getpid()) + " sid=" + std::to_string(::getsid(0)) + "\n";
    report += signals;

    const std::string path = argv[1];
    const std::string partial = path + ".tmp";
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return 1;
    const bool written = ::write(fd, report.data(), report.size()) == static_cast<ssize_t>(report.size());
    if (::close(fd) != 0 || !written) return 1;
    return std::rename(partial.c_str(), path.c_str()) == 0 ? 0 : 1;
}
