#include "platform/file_metadata.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/nul_path.h"

namespace murla::platform {

Nanoseconds128 nanoseconds_since_1970(std::int64_t seconds, std::uint32_t nanoseconds) {
    if (seconds < 0) return 0;
    return static_cast<Nanoseconds128>(seconds) * 1'000'000'000u + nanoseconds;
}

std::optional<FileTimes> file_times(const std::filesystem::path& path) {
    if (holds_nul(path.native())) return std::nullopt;
    struct statx info {};
    const unsigned mask = STATX_SIZE | STATX_MTIME | STATX_BTIME | STATX_INO;
    if (::statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, mask, &info) != 0) return std::nullopt;
    if ((info.stx_mask & (STATX_SIZE | STATX_MTIME)) != (STATX_SIZE | STATX_MTIME)) return std::nullopt;
    FileTimes times;
    times.modified = nanoseconds_since_1970(info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec);
    if ((info.stx_mask & STATX_BTIME) != 0) {
        times.created = static_cast<std::uint64_t>(nanoseconds_since_1970(info.stx_btime.tv_sec, info.stx_btime.tv_nsec));
    }
    times.size = info.stx_size;
    times.volume = (std::uint64_t{info.stx_dev_major} << 32) | info.stx_dev_minor;
    times.file_index = info.stx_ino;
    return times;
}

std::optional<FileKind> file_kind_no_follow(const std::filesystem::path& path) {
    if (holds_nul(path.native())) return std::nullopt;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    if (S_ISLNK(info.st_mode)) return FileKind::Link;
    if (S_ISDIR(info.st_mode)) return FileKind::Folder;
    return FileKind::File;
}

std::optional<FileKind> file_kind_followed(const std::filesystem::path& path) {
    if (holds_nul(path.native())) return std::nullopt;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return S_ISDIR(info.st_mode) ? FileKind::Folder : FileKind::File;
}

}  // namespace murla::platform
