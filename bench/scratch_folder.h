#pragma once
// A scratch folder for a benchmark program's files ("murla-bench-XXXXXX" in the temporary
// folder), made at first use. The program's main removes it before returning.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace murla::bench {

inline const std::filesystem::path& scratch_folder() {
    static const std::filesystem::path* path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "murla-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        return new std::filesystem::path(pattern);
    }();
    return *path;
}

}  // namespace murla::bench
