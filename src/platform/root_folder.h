#pragma once
// The folders of a root, reached from the root's folder without leaving it, and the steps taken
// relative to them. A sync peer can make any name in a root a link to anywhere; the file actions
// stand on these folders so that what they look at, trash or rename lies inside the root.
//
// Contract:
// - Folder: an open folder, used only to reach, look up and move the entries in it; closed with
//   the value. Windows: a handle from CreateFileW(FILE_LIST_DIRECTORY | SYNCHRONIZE, FILE_SHARE_READ
//   | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS).
//   Linux: a descriptor opened with O_PATH | O_DIRECTORY | O_CLOEXEC, or for a root's folder
//   O_RDONLY | O_DIRECTORY | O_CLOEXEC (`Opened::ToRead`), so that its entries are read through
//   it; such a folder is listed by one thread at a time (a listing moves the descriptor's offset).
// - open_root_folder: the root's folder with its links followed (a root may lie behind a link),
//   opened for reading, or only to reach its entries when it cannot be (say, no read permission).
//   The failure is the system's error text; a path holding a NUL is refused (nul_path.h).
// - reach_folder: the folder named by `names` below an open root folder, every link on the way
//   resolved. It is reached only when the folder so resolved lies inside the root's folder, also
//   when a link leads out and another back in; a folder resolved anywhere else is `Outside`, and
//   nothing is opened. Each name is a plain name: not empty, not "." or "..", no separator, no NUL.
//   Windows: each name opened in turn relative to the last handle (NtCreateFile with a root
//   directory), reparse points followed, and the final path of the last handle
//   (GetFinalPathNameByHandleW, FILE_NAME_NORMALIZED) must start with the root's.
//   Linux: openat2(RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS) from the root's descriptor, which
//   resolves every link and refuses (EXDEV) any step out of the root; after such a refusal, or on
//   a kernel without openat2 (ENOSYS), the folder is opened with its links followed and its path
//   as the kernel resolves it (/proc/self/fd) must start with the root folder's.
// - kind_in: the kind of one entry of the folder, a final link not followed (as file_kind_no_follow).
//   Linux: fstatat(AT_SYMLINK_NOFOLLOW). Windows: the entry opened with
//   FILE_FLAG_OPEN_REPARSE_POINT and its attributes read.
// - look_up_in, and `missing` of a folder that could not be reached: "not there" is ENOENT or
//   ENOTDIR on Linux, ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND on Windows; any other failure
//   (no permission, an I/O error) is the system's error text.
// - kinds_in: kind_in for several names of one folder, read together where that takes fewer
//   calls. Linux: with 4 names or more, the folder is read once (getdents64, up to 64 KiB of
//   entries; through the folder's own descriptor, rewound first, when it was opened for reading,
//   otherwise through one opened for the listing) and each name found takes its kind from its
//   entry (fstatat where the entry's type is unknown); a name not found counts as not there only
//   when the whole folder was read and its file system compares names byte for byte (btrfs, xfs;
//   ext4, f2fs and tmpfs when the folder does not fold case, FS_IOC_GETFLAGS without
//   FS_CASEFOLD_FL; asked only when a name was not found). Every other name is looked up with
//   fstatat. Windows: kind_in for each name.
// - same_folder: whether the path names the folder now, its links followed: the same file system
//   and the same file id. Linux: open(O_PATH | O_DIRECTORY) and fstat, st_dev and st_ino.
//   Windows: GetFileInformationByHandle, volume serial number and file index.
// - move_no_replace_in: moves an entry of one folder to a name in another without ever replacing
//   what is there, the entry itself moved (a link is not followed). Windows: MoveFileExW with no
//   flags on the folders' final paths. Linux: renameat2(RENAME_NOREPLACE) relative to the two
//   descriptors; where the file system refuses the flag (EINVAL) or the kernel lacks the call
//   (ENOSYS), a file or link is linked to the target (linkat, which refuses an existing target)
//   and then unlinked from its place, and a folder fails with EINVAL. The failure is the system's
//   error text.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_metadata.h"
#include "platform/result.h"

namespace murla::platform {

class Folder {
public:
    // What the descriptor was opened for: to reach and look up the entries only, or to read them too.
    enum class Opened { ToReach, ToRead };

    Folder() = default;
    explicit Folder(int fd, bool owned = true, Opened opened = Opened::ToReach)
        : fd_(fd), owned_(owned), opened_(opened) {}
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder();

    bool is_open() const { return fd_ >= 0; }
    // The same folder, not closed by the view (which must not outlive this value).
    Folder view() const { return Folder(fd_, false, opened_); }
    int descriptor() const { return fd_; }
    Opened opened() const { return opened_; }

private:
    int fd_ = -1;
    bool owned_ = false;
    Opened opened_ = Opened::ToReach;
};

Result<Folder> open_root_folder(std::string_view root);

// Whether the path, its links followed, leads to nothing: its lookup fails with "not there" (see
// look_up_in). False for a path holding a NUL.
bool nothing_at(std::string_view path);

enum class Reach { Inside, Outside, Failed };

struct ReachedFolder {
    Reach reach = Reach::Failed;
    Folder folder;         // open when `Inside`
    std::string error;     // the system's error text when `Failed`
    bool missing = false;  // `Failed` because a folder on the way is not there (or is no folder)
};

// `names` empty: a view of the root's folder itself.
ReachedFolder reach_folder(const Folder& root, const std::vector<std::string>& names);

std::optional<FileKind> kind_in(const Folder& folder, std::string_view name);

// kind_in that tells "not there" (none) from a lookup that failed (the system's error text).
Result<std::optional<FileKind>> look_up_in(const Folder& folder, std::string_view name);

// One kind per name, in order.
std::vector<std::optional<FileKind>> kinds_in(const Folder& folder, const std::vector<std::string_view>& names);

bool same_folder(const Folder& folder, std::string_view path);

Result<void> move_no_replace_in(const Folder& from, std::string_view from_name, const Folder& to,
                                std::string_view to_name);

}  // namespace murla::platform
