#include "platform/trash.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gio/gio.h>

#include "platform/os_error.h"

namespace murla::platform {

Result<void> move_to_trash(std::string_view path) {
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

Result<void> move_by_link(std::string_view source, std::string_view target) {
    const std::string from(source);
    const std::string to(target);
    struct stat info {};
    if (lstat(from.c_str(), &info) != 0) return fail(last_os_error_text());
    // A folder cannot be linked: it fails with the refusal of the flag itself.
    if (S_ISDIR(info.st_mode)) return fail(os_error_text(EINVAL));
    // linkat without AT_SYMLINK_FOLLOW links a symbolic link itself; it never replaces the target.
    if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) != 0) return fail(last_os_error_text());
    if (unlink(from.c_str()) != 0) {
        const int code = errno;
        // Leave the file where it was rather than under two names.
        unlink(to.c_str());
        return fail(os_error_text(code));
    }
    return {};
}

Result<void> move_no_replace(std::string_view source, std::string_view target) {
    const std::string from(source);
    const std::string to(target);
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    const int code = errno;
    // EINVAL: the file system does not know the flag; ENOSYS: the kernel does not know the call.
    if (code == EINVAL || code == ENOSYS) return move_by_link(source, target);
    return fail(os_error_text(code));
}

}  // namespace murla::platform
