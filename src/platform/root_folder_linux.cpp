#include "platform/root_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/no_replace_move_linux.h"
#include "platform/nul_path.h"
#include "platform/os_error.h"
#include "platform/path_grammar.h"

namespace murla::platform {
namespace {

constexpr int folder_flags = O_PATH | O_DIRECTORY | O_CLOEXEC;

int open_retrying(int dir, const char* path, int flags) {
    int fd;
    do {
        fd = ::openat(dir, path, flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int openat2_folder(int dir, const char* path, std::uint64_t resolve) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(folder_flags);
    how.resolve = resolve;
    long fd;
    do {
        fd = ::syscall(SYS_openat2, dir, path, &how, sizeof how);
    } while (fd < 0 && errno == EINTR);
    return static_cast<int>(fd);
}

bool plain_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           !holds_nul(name);
}

// The folder's path as the kernel resolves it now; none when it cannot be read.
std::optional<std::string> resolved_path(int fd) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string path(4096, '\0');
    for (;;) {
        const ssize_t length = ::readlink(link.c_str(), path.data(), path.size());
        if (length < 0) return std::nullopt;
        if (static_cast<std::size_t>(length) < path.size()) {
            path.resize(static_cast<std::size_t>(length));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// Whether a failed lookup means that nothing is there.
bool not_there(int code) { return code == ENOENT || code == ENOTDIR; }

// The step after RESOLVE_BENEATH refused a link out of the root (or the kernel has no openat2):
// the folder with its links followed, kept only when the kernel's path of it lies in the root's.
ReachedFolder reach_by_resolved_path(const Folder& root, const std::string& relative, bool have_openat2) {
    ReachedFolder out;
    int fd = have_openat2 ? openat2_folder(root.descriptor(), relative.c_str(), RESOLVE_NO_MAGICLINKS) : -1;
    if (!have_openat2 || (fd < 0 && errno == ENOSYS)) fd = open_retrying(root.descriptor(), relative.c_str(), folder_flags);
    if (fd < 0) {
        // ELOOP from openat2: a magic link of /proc, which leads to a process's files, not the root's.
        if (have_openat2 && errno == ELOOP) {
            out.reach = Reach::Outside;
            return out;
        }
        out.missing = not_there(errno);
        out.error = last_os_error_text();
        return out;
    }
    Folder folder(fd);
    const auto root_path = resolved_path(root.descriptor());
    const auto path = resolved_path(fd);
    if (!root_path || !path || !path_starts_with(*path, *root_path, PathStyle::Posix)) {
        out.reach = Reach::Outside;
        return out;
    }
    out.reach = Reach::Inside;
    out.folder = std::move(folder);
    return out;
}

std::optional<FileKind> kind_of_mode(mode_t mode) {
    if (S_ISLNK(mode)) return FileKind::Link;
    if (S_ISDIR(mode)) return FileKind::Folder;
    return FileKind::File;
}

// Reading a folder costs a few calls; below this many names, looking each up is as cheap.
constexpr std::size_t names_worth_a_listing = 4;
// The most of a folder's entries read (two reads of 32 KiB); a larger folder is looked up by name.
constexpr std::size_t listing_buffer = 32 * 1024;
constexpr int listing_reads = 2;

// Whether the folder's file system finds a name only by its exact bytes, so that a name missing
// from the whole listing is not there. Folders that fold case (or file systems that may) are not.
bool compares_names_exactly(int fd) {
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0) return false;
    switch (static_cast<unsigned long>(info.f_type)) {
        case BTRFS_SUPER_MAGIC:
        case XFS_SUPER_MAGIC: return true;
        case EXT4_SUPER_MAGIC:
        case F2FS_SUPER_MAGIC:
        case TMPFS_MAGIC: {
            int flags = 0;
            return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL) == 0;
        }
        default: return false;
    }
}

// What the listing says of one wanted name.
struct Listed {
    bool found = false;
    unsigned char type = DT_UNKNOWN;
};

// The wanted names, sorted and each once, with what the listing says of each.
using WantedNames = std::vector<std::pair<std::string_view, Listed>>;

Listed* find_wanted(WantedNames& wanted, std::string_view name) {
    const auto at = std::lower_bound(wanted.begin(), wanted.end(), name,
                                     [](const auto& entry, std::string_view key) { return entry.first < key; });
    return at != wanted.end() && at->first == name ? &at->second : nullptr;
}

// A descriptor to read the folder's entries through: its own, rewound to the first entry, when
// it was opened for reading; otherwise one opened here (`opened` then holds it).
int reading_descriptor(const Folder& folder, Folder& opened) {
    if (folder.opened() == Folder::Opened::ToRead) {
        return ::lseek(folder.descriptor(), 0, SEEK_SET) == 0 ? folder.descriptor() : -1;
    }
    int fd;
    do {
        fd = ::openat(folder.descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    opened = Folder(fd);
    return fd;
}

// Reads the folder's entries, noting the type of each wanted name found; true when a wanted name
// missing from them is known not to be there: the whole folder was read, and names compare
// exactly (asked of the file system only when a name is missing).
bool list_folder(const Folder& folder, WantedNames& wanted) {
    Folder opened;
    const int fd = reading_descriptor(folder, opened);
    if (fd < 0) return false;
    alignas(struct dirent64) static thread_local char buffer[listing_buffer];
    bool whole = false;
    for (int read = 0; read < listing_reads; ++read) {
        const ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
        if (got < 0) return false;
        if (got == 0) {
            whole = true;
            break;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
            if (Listed* found = find_wanted(wanted, entry->d_name)) *found = {true, entry->d_type};
            at += entry->d_reclen;
        }
    }
    if (!whole) return false;
    const bool all_found = std::all_of(wanted.begin(), wanted.end(), [](const auto& name) { return name.second.found; });
    return all_found || compares_names_exactly(fd);
}

}  // namespace

Folder::Folder(Folder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), owned_(std::exchange(other.owned_, false)), opened_(other.opened_) {}

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        if (owned_ && fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        owned_ = std::exchange(other.owned_, false);
        opened_ = other.opened_;
    }
    return *this;
}

Folder::~Folder() {
    if (owned_ && fd_ >= 0) ::close(fd_);
}

Result<Folder> open_root_folder(std::string_view root) {
    if (auto clean = refuse_nul(root); !clean) return std::move(clean).take_error();
    const std::string path(root);
    // Opened for reading where that is allowed, so that its entries are read through this one
    // descriptor; otherwise only to reach what is in it, which needs no more than search permission.
    const int fd = open_retrying(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) return Folder(fd, true, Folder::Opened::ToRead);
    const int reach_only = open_retrying(AT_FDCWD, path.c_str(), folder_flags);
    if (reach_only < 0) return fail(last_os_error_text());
    return Folder(reach_only);
}

bool nothing_at(std::string_view path) {
    if (holds_nul(path)) return false;
    const std::string text(path);
    struct stat info {};
    return ::stat(text.c_str(), &info) != 0 && not_there(errno);
}

ReachedFolder reach_folder(const Folder& root, const std::vector<std::string>& names) {
    ReachedFolder out;
    if (names.empty()) {
        out.reach = Reach::Inside;
        out.folder = root.view();
        return out;
    }
    std::string relative;
    for (const std::string& name : names) {
        if (!plain_name(name)) {
            out.error = os_error_text(EINVAL);
            return out;
        }
        if (!relative.empty()) relative += '/';
        relative += name;
    }
    int fd = -1;
    for (int attempt = 0; attempt < 3; ++attempt) {
        fd = openat2_folder(root.descriptor(), relative.c_str(), RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS);
        // EAGAIN: a rename elsewhere raced with the walk; the kernel asks for another try.
        if (fd >= 0 || errno != EAGAIN) break;
    }
    if (fd >= 0) {
        out.reach = Reach::Inside;
        out.folder = Folder(fd);
        return out;
    }
    const int code = errno;
    if (code == EXDEV || code == EAGAIN) return reach_by_resolved_path(root, relative, true);
    if (code == ENOSYS) return reach_by_resolved_path(root, relative, false);
    // ELOOP: a link too many, or a magic link of /proc on the way.
    out.missing = not_there(code);
    out.error = os_error_text(code);
    return out;
}

Result<std::optional<FileKind>> look_up_in(const Folder& folder, std::string_view name) {
    if (!plain_name(name)) return fail(os_error_text(EINVAL));
    const std::string entry(name);
    struct stat info {};
    if (::fstatat(folder.descriptor(), entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        const int code = errno;
        if (not_there(code)) return std::optional<FileKind>();
        return fail(os_error_text(code));
    }
    return kind_of_mode(info.st_mode);
}

std::optional<FileKind> kind_in(const Folder& folder, std::string_view name) {
    Result<std::optional<FileKind>> kind = look_up_in(folder, name);
    return kind ? *kind : std::nullopt;
}

std::vector<std::optional<FileKind>> kinds_in(const Folder& folder, const std::vector<std::string_view>& names) {
    std::vector<std::optional<FileKind>> kinds(names.size());
    WantedNames wanted;
    bool whole = false;
    if (names.size() >= names_worth_a_listing) {
        wanted.reserve(names.size());
        for (const std::string_view name : names) {
            if (plain_name(name)) wanted.emplace_back(name, Listed{});
        }
        std::sort(wanted.begin(), wanted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        wanted.erase(std::unique(wanted.begin(), wanted.end(),
                                 [](const auto& a, const auto& b) { return a.first == b.first; }),
                     wanted.end());
        whole = list_folder(folder, wanted);
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        const Listed* listed = find_wanted(wanted, names[i]);
        if (listed == nullptr || !listed->found) {
            // Not in a whole listing of exact names: not there. Otherwise the listing cannot say.
            if (!whole || listed == nullptr) kinds[i] = kind_in(folder, names[i]);
            continue;
        }
        switch (listed->type) {
            case DT_LNK: kinds[i] = FileKind::Link; break;
            case DT_DIR: kinds[i] = FileKind::Folder; break;
            case DT_UNKNOWN: kinds[i] = kind_in(folder, names[i]); break;
            default: kinds[i] = FileKind::File; break;
        }
    }
    return kinds;
}

bool same_folder(const Folder& folder, std::string_view path) {
    if (holds_nul(path)) return false;
    const std::string text(path);
    const int fd = open_retrying(AT_FDCWD, text.c_str(), folder_flags);
    if (fd < 0) return false;
    struct stat there {};
    struct stat here {};
    const bool same = ::fstat(fd, &there) == 0 && ::fstat(folder.descriptor(), &here) == 0 &&
                      there.st_dev == here.st_dev && there.st_ino == here.st_ino;
    ::close(fd);
    return same;
}

Result<void> move_no_replace_in(const Folder& from, std::string_view from_name, const Folder& to,
                                std::string_view to_name) {
    if (!plain_name(from_name) || !plain_name(to_name)) return fail(os_error_text(EINVAL));
    return rename_no_replace_at(from.descriptor(), std::string(from_name), to.descriptor(), std::string(to_name));
}

}  // namespace murla::platform
