#pragma once
// What the file-action tests share: the process-wide hub (filled on first use, as start-up does),
// roots added to it under ids of their own, and conflict replies for the test daemon.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hub/hub.h"
#include "hub/hub_cell.h"

namespace murla::test {

inline hub::Hub& process_test_hub() {
    static const std::shared_ptr<hub::Hub> hub = [] {
        auto made = std::make_shared<hub::Hub>();
        HUB.fill(made);
        return made;
    }();
    return *hub;
}

inline void add_root(hub::Hub& hub, const std::string& root_id, const std::string& folder) {
    hub.write([&](hub::HubState& state) { state.roots.push_back(hub::new_root_state({folder, root_id, "", 0})); });
}

// One open conflict as the daemon lists it (paths without quotes or backslashes).
struct ListedConflict {
    std::uint64_t seq = 1;
    std::optional<std::string> copy;
    std::optional<std::string> original;
    std::string copy_display = "notes (conflict).txt";
};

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

inline std::string conflicts_line(const std::vector<ListedConflict>& conflicts) {
    std::string json = R"({"reply":"conflicts","open":[)";
    for (std::size_t i = 0; i < conflicts.size(); ++i) {
        const auto& c = conflicts[i];
        if (i > 0) json += ",";
        json += R"({"seq":)" + std::to_string(c.seq) + R"(,"time":1700000000,"device_name":"laptop")";
        if (c.copy) json += R"(,"copy":")" + *c.copy + "\"";
        if (c.original) json += R"(,"original":")" + *c.original + "\"";
        json += R"(,"copy_display":")" + c.copy_display + "\"}";
    }
    return json + "]}\n";
}

}  // namespace murla::test
