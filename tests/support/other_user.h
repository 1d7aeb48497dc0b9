#pragma once
// Acting as another user in a test (only root can): a forked child becomes user 65534 and does its
// part on folders the test made. It reaches them only when every folder on the way lets others
// pass; a temporary folder inside a closed one (TMPDIR under /root, say) does not, and such a test
// skips, naming the folder that stops the other user.

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace murla::testing {

inline constexpr uid_t other_user = 65534;
inline constexpr gid_t other_group = 65534;

// In a forked child: becomes `uid` in `gid` with no supplementary groups, as that user's own
// processes are; false when a step is refused (errno says why). System calls only, so that it is
// safe after a fork in a process that had other threads.
inline bool switch_user(uid_t uid, gid_t gid) {
    return ::syscall(SYS_setgroups, 0, nullptr) == 0 && ::syscall(SYS_setgid, gid) == 0 &&
           ::syscall(SYS_setuid, uid) == 0;
}

// In a forked child: becomes the other user; false when the switch is refused.
inline bool become_other_user() { return switch_user(other_user, other_group); }

// Why the other user cannot reach `folder`: the first folder on the way to it, itself included,
// that it may not pass. None when it can reach it, and when the switch is refused (the test's own
// child says so). Asked of the system as that user, so whatever decides (modes, groups, ACLs) counts.
inline std::optional<std::string> why_other_user_cannot_reach(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> way;
    for (std::filesystem::path step = std::filesystem::absolute(folder);; step = step.parent_path()) {
        way.push_back(step);
        if (step == step.parent_path()) break;
    }
    std::reverse(way.begin(), way.end());
    if (way.size() > 250) throw std::runtime_error("a way too long to name its step in an exit status");
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork");
    if (child == 0) {
        // Only system calls from here on: the test may have had other threads at the fork.
        if (!become_other_user()) ::_exit(255);
        for (std::size_t i = 0; i < way.size(); ++i)
            if (::access(way[i].c_str(), X_OK) != 0) ::_exit(static_cast<int>(i) + 1);
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) throw std::runtime_error("waitpid");
    const int closed = WEXITSTATUS(status);
    if (closed == 0 || closed == 255) return std::nullopt;
    return "user " + std::to_string(other_user) + " cannot reach " + folder.string() + ": it may not pass " +
           way[static_cast<std::size_t>(closed) - 1].string() + " (set TMPDIR to a folder that every user can reach)";
}

}  // namespace murla::testing
