#include "platform/program_file.h"

#include <system_error>

#include "platform/os_error.h"

namespace murla::platform {

Result<std::filesystem::path> current_exe_path() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return fail(os_error_text(error.value()));
    return path;
}

}  // namespace murla::platform
