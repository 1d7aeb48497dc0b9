#pragma once
// Lock files ("roots.lock", "tray.lock"): a file that stays empty, whose exclusive lock over the
// whole possible range marks who may go on. The lock is released when the LockFile is destroyed,
// that is when its handle is closed; it never passes to a process the tray starts.
//
// Contract:
// - open: opens for reading and writing, creates the file when missing, never truncates or writes
//   it; others may read, write and delete it meanwhile. The handle is not inherited.
//   Windows: CreateFileW(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE |
//   FILE_SHARE_DELETE, OPEN_ALWAYS), not inheritable.
//   Linux: open(O_RDWR | O_CREAT | O_CLOEXEC, 0666).
// - try_lock: one attempt at the exclusive lock that never waits. It is refused at once while any
//   other handle holds it, in another process or in this one.
//   Windows: LockFileEx(LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY) from offset 0 with
//   both length words 0xFFFFFFFF; ERROR_LOCK_VIOLATION means held by another.
//   Linux: flock(LOCK_EX | LOCK_NB), repeated when interrupted; EWOULDBLOCK means held by another.
//   flock locks belong to the open file description, so two opens in one process exclude each
//   other. Never fcntl record locks: they do not conflict within one process, and closing any
//   descriptor of the file drops them.
// - Errors are system error codes, worded by os_error_text().

#include <filesystem>

#include "platform/result.h"

namespace murla::platform {

struct LockAttempt {
    enum class Outcome { Locked, HeldByAnother, Failed };
    Outcome outcome = Outcome::Failed;
    int error = 0;  // the system error code when Failed
};

class LockFile {
public:
    // The open lock file, or the system's error text.
    static Result<LockFile> open(const std::filesystem::path& path);

    LockFile(LockFile&& other) noexcept;
    LockFile& operator=(LockFile&& other) noexcept;
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;
    ~LockFile();

    LockAttempt try_lock();

    int native_handle() const { return fd_; }

private:
    explicit LockFile(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace murla::platform
