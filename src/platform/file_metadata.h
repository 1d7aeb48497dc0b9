#pragma once
// What the tray reads of a file's metadata: the change stamp of a file (last-write time,
// creation time, size), and the kind of a path looked up without following a final link.
//
// Contract:
// - file_times: follows links. Times are nanoseconds since 1970-01-01 00:00 UTC, 0 for a time
//   before 1970; the last-write time keeps the whole count, the creation time its low 64 bits.
//   Windows: the file's attribute data (100-nanosecond units since 1601, converted).
//   Linux: statx(AT_STATX_SYNC_AS_STAT, STATX_SIZE | STATX_MTIME | STATX_BTIME | STATX_INO); the
//   creation time is 0 where the file system keeps none.
//   With them comes the file's identity on its volume, which a new file put in its place (renamed
//   over it) does not share even when it was made within the same tick of the file system's clock,
//   whose times then match. Windows: the volume serial number and the file index
//   (GetFileInformationByHandle). Linux: the device (major and minor) and the inode.
// - file_kind_no_follow: Windows: the attributes of the path itself; a reparse point whose tag
//   has the name-surrogate bit (symbolic links, junctions) is a link, else a directory is a
//   folder, else a file. Linux: lstat; a symbolic link is a link, a directory a folder, anything
//   else a file.
// - file_kind_followed: every link followed, as a root's folder is reached; a folder or a file,
//   never a link. Windows: GetFileAttributesW of the path opened with FILE_FLAG_BACKUP_SEMANTICS
//   (reparse points followed). Linux: stat.
// All three give nothing when the metadata cannot be read (missing, no permission, and the like).

#include <cstdint>
#include <filesystem>
#include <optional>

namespace murla::platform {

__extension__ typedef unsigned __int128 Nanoseconds128;

struct FileTimes {
    Nanoseconds128 modified = 0;  // last write
    std::uint64_t created = 0;    // low 64 bits of the nanosecond count
    std::uint64_t size = 0;
    std::uint64_t volume = 0;      // the identity (see above)
    std::uint64_t file_index = 0;

    bool operator==(const FileTimes&) const = default;
};

// Nanoseconds since 1970 of a time given as whole seconds since 1970 and the nanoseconds after
// them; 0 when the time lies before 1970.
Nanoseconds128 nanoseconds_since_1970(std::int64_t seconds, std::uint32_t nanoseconds);

std::optional<FileTimes> file_times(const std::filesystem::path& path);

enum class FileKind { Link, Folder, File };

std::optional<FileKind> file_kind_no_follow(const std::filesystem::path& path);

std::optional<FileKind> file_kind_followed(const std::filesystem::path& path);

}  // namespace murla::platform
