#include "platform/program_file.h"

#include <mutex>
#include <optional>
#include <system_error>

#include "platform/os_error.h"

namespace murla::platform {

Result<std::filesystem::path> current_exe_path() {
    // The first answer is kept: once the file is replaced or removed, the link names the old
    // file as "{path} (deleted)".
    static std::mutex mutex;
    static std::optional<std::filesystem::path> taken;
    std::lock_guard held(mutex);
    if (taken) return *taken;
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return fail(os_error_text(error.value()));
    taken = path;
    return path;
}

}  // namespace murla::platform
