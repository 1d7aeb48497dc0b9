#include "platform/trash.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gio/gio.h>

#include "platform/no_replace_move_linux.h"
#include "platform/nul_path.h"
#include "platform/os_error.h"

namespace murla::platform {

Result<void> move_to_trash(std::string_view path) {
    if (auto clean = refuse_nul(path); !clean) return clean;
    const std::string name(path);
    GFile* file = g_file_new_for_path(name.c_str());
    GError* error = nullptr;
    const bool trashed = g_file_trash(file, nullptr, &error);
    g_object_unref(file);
    if (trashed) return {};
    std::string message = error ? error->message : "the Trash refused it";
    if (error) g_error_free(error);
    return fail(std::move(message));
}

Result<void> link_then_unlink_at(int from_dir, const std::string& from, int to_dir, const std::string& to) {
    struct stat info {};
    if (fstatat(from_dir, from.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return fail(last_os_error_text());
    // A folder cannot be linked: it fails with the refusal of the flag itself.
    if (S_ISDIR(info.st_mode)) return fail(os_error_text(EINVAL));
    // linkat without AT_SYMLINK_FOLLOW links a symbolic link itself; it never replaces the target.
    if (linkat(from_dir, from.c_str(), to_dir, to.c_str(), 0) != 0) return fail(last_os_error_text());
    if (unlinkat(from_dir, from.c_str(), 0) != 0) {
        const int code = errno;
        // Leave the file where it was rather than under two names.
        unlinkat(to_dir, to.c_str(), 0);
        return fail(os_error_text(code));
    }
    return {};
}

Result<void> rename_no_replace_at(int from_dir, const std::string& from, int to_dir, const std::string& to) {
    if (renameat2(from_dir, from.c_str(), to_dir, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    const int code = errno;
    // EINVAL: the file system does not know the flag; ENOSYS: the kernel does not know the call.
    if (code == EINVAL || code == ENOSYS) return link_then_unlink_at(from_dir, from, to_dir, to);
    return fail(os_error_text(code));
}

Result<void> move_by_link(std::string_view source, std::string_view target) {
    if (auto clean = refuse_nul(source); !clean) return clean;
    if (auto clean = refuse_nul(target); !clean) return clean;
    return link_then_unlink_at(AT_FDCWD, std::string(source), AT_FDCWD, std::string(target));
}

Result<void> move_no_replace(std::string_view source, std::string_view target) {
    if (auto clean = refuse_nul(source); !clean) return clean;
    if (auto clean = refuse_nul(target); !clean) return clean;
    return rename_no_replace_at(AT_FDCWD, std::string(source), AT_FDCWD, std::string(target));
}

}  // namespace murla::platform
