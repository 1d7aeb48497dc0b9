#pragma once
// A scratch folder for a benchmark program's files ("murla-bench-XXXXXX" in the temporary
// folder), made at first use, and the main body of the programs that use one.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/heap.h"
#include "run_benchmarks.h"

namespace murla::bench {

inline const std::filesystem::path& scratch_folder() {
    static const std::filesystem::path* path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "murla-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        return new std::filesystem::path(pattern);
    }();
    return *path;
}

// Runs the benchmarks the command line names with the heap settings the tray runs with, then
// removes the scratch folder.
inline int run_benchmarks_in_scratch_folder(int argc, char** argv) {
    platform::keep_freed_memory_for_reuse();
    const int code = run_benchmarks(argc, argv);
    std::filesystem::remove_all(scratch_folder());
    return code;
}

}  // namespace murla::bench
