#pragma once
// One root of the registry "roots.json": where it lives on this device, its id (which names its
// daemon's pipe and its root-id file) and the server it synchronises with.

#include <cstdint>
#include <string>

namespace murla::registry {

struct RootEntry {
    std::string path;
    std::string root_id;
    std::string server;
    std::int64_t added = 0;  // written by whoever added the root; only compared and written back

    bool operator==(const RootEntry&) const = default;
};

}  // namespace murla::registry
