#pragma once
// A folder's whole tree as a value, to show that an action changed nothing below it.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace murla::test {

// Everything below a folder, byte for byte: each entry's relative path with its kind and its
// bytes (a link's target, a file's contents). Links are listed, never followed. Empty when the
// folder is not there.
inline std::map<std::string, std::string> tree_listing(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> listing;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& path = it->path();
        const std::string name = fs::relative(path, folder).string();
        const fs::file_status status = fs::symlink_status(path);
        if (fs::is_symlink(status)) {
            listing[name] = "link " + fs::read_symlink(path).string();
        } else if (fs::is_directory(status)) {
            listing[name] = "folder";
        } else {
            std::ifstream in(path, std::ios::binary);
            listing[name] = "file " + std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    return listing;
}

}  // namespace murla::test
