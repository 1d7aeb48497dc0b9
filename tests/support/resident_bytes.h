#pragma once
// The resident size of the test's own process, for tests of what the heap gives back.

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace murla::test {

// Resident bytes of this process, read without allocating from the heap it looks at.
inline long resident_bytes() {
    char text[128] = {};
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0) return 0;
    char* after_size = nullptr;
    std::strtol(text, &after_size, 10);
    return std::strtol(after_size, nullptr, 10) * ::sysconf(_SC_PAGESIZE);
}

}  // namespace murla::test
