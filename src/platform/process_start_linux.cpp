/*
 * Starts a detached program through posix_spawn and reads this process's own arguments on Linux.
 * start_detached copies the program path and arguments into argv and builds a new environment with
 * environment_with. It turns both into the null-terminated arrays an exec call takes, and
 * SpawnSetup carries the session, signal and descriptor settings into the spawn. own_arguments
 * splits /proc/self/cmdline at NUL bytes, and open_missing_standard_streams puts /dev/null on any
 * closed descriptor from 0 to 2.
 */
#include "platform/process_start.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/nul_path.h"
#include "platform/os_error.h"
#include "platform/read_file.h"

extern char** environ;

namespace murla::platform {
namespace {

// This process's environment without any variable of `variable`'s name, then `variable`.
std::vector<std::string> environment_with(std::string_view variable) {
    // The name keeps its '=', so for "A=1" an entry "A=..." is dropped while "AB=..." stays.
    const std::string_view name = variable.substr(0, variable.find('=') + 1);  // "NAME="
    std::vector<std::string> out;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (std::string_view(*entry).starts_with(name)) continue;
        out.emplace_back(*entry);
    }
    // Placed after every entry that was kept, as the only entry of that name.
    out.emplace_back(variable);
    return out;
}

// A null-terminated array of pointers into `texts`, for an exec call.
std::vector<char*> c_array(std::vector<std::string>& texts) {
    std::vector<char*> out;
    out.reserve(texts.size() + 1);
    // The pointers lead into the strings of texts, so those strings must stay alive and unchanged
    // until the spawn has run.
    for (std::string& text : texts) out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

// Owns the spawn attributes and file actions for one start.
class SpawnSetup {
public:
    // ready_ holds only when both objects were initialized; actions_ready_ tells the destructor
    // whether the file actions need destroying.
    SpawnSetup() {
        ready_ = ::posix_spawnattr_init(&attributes_) == 0;
        if (!ready_) return;
        actions_ready_ = ::posix_spawn_file_actions_init(&actions_) == 0;
        ready_ = actions_ready_;
    }
    ~SpawnSetup() {
        ::posix_spawnattr_destroy(&attributes_);
        if (actions_ready_) ::posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // 0, or the error number of the step that failed.
    int configure() {
        // A failed init is reported as ENOMEM.
        if (!ready_) return ENOMEM;
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        if (int error = ::posix_spawnattr_setsigmask(&attributes_, &none)) return error;
        if (int error = ::posix_spawnattr_setsigdefault(&attributes_, &all)) return error;
        // The mask and defaults set above take effect only with their flags set here.
        const short flags = POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (int error = ::posix_spawnattr_setflags(&attributes_, flags)) return error;
        // Closes every descriptor from 3 up in the child, whatever its close-on-exec flag, while
        // standard input, output and error stay.
        return ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
    }

    const posix_spawnattr_t* attributes() const { return &attributes_; }
    const posix_spawn_file_actions_t* actions() const { return &actions_; }

private:
    posix_spawnattr_t attributes_{};
    posix_spawn_file_actions_t actions_{};
    bool ready_ = false;
    bool actions_ready_ = false;
};

}  // namespace

Result<std::vector<std::string>> own_arguments() {
    Result<std::optional<std::string>> read = read_file_if_present("/proc/self/cmdline");
    if (!read) return std::move(read).take_error();
    if (!*read) return fail(os_error_text(ENOENT));
    const std::string& text = **read;
    std::vector<std::string> out;
    std::size_t start = 0;
    // Each argument ends with a NUL, and the last NUL ends the loop because start then equals the
    // size. Example: "prog\0-v\0\0" gives "prog", "-v" and an empty argument, which leaves "-v"
    // and "" once the first is removed.
    while (start < text.size()) {
        std::size_t end = text.find('\0', start);
        if (end == std::string::npos) end = text.size();
        out.emplace_back(text, start, end - start);
        start = end + 1;
    }
    if (!out.empty()) out.erase(out.begin());  // the program's own path
    return out;
}

Result<void> start_detached(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                            std::string_view variable) {
    // A NUL could not pass through the C string that posix_spawn receives.
    if (auto clean = refuse_nul(program.native()); !clean) return clean;
    std::vector<std::string> argv_texts;
    argv_texts.reserve(arguments.size() + 1);
    argv_texts.push_back(program.string());
    argv_texts.insert(argv_texts.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env_texts = environment_with(variable);
    std::vector<char*> argv = c_array(argv_texts);
    std::vector<char*> envp = c_array(env_texts);

    SpawnSetup setup;
    if (int error = setup.configure()) return fail(os_error_text(error));
    pid_t child = 0;
    // posix_spawn returns its error number rather than setting errno; the child's id is not kept
    // and nothing waits for the child.
    if (int error = ::posix_spawn(&child, program.c_str(), setup.actions(), setup.attributes(), argv.data(),
                                  envp.data())) {
        return fail(os_error_text(error));
    }
    return {};
}

void end_process_now(int code) { ::_exit(code); }

void open_missing_standard_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        // Only a failure with EBADF marks the descriptor as closed; an open descriptor, or any
        // other error, is left alone.
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is this one, as the ones below it are open.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

}  // namespace murla::platform
