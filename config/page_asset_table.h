#pragma once
// The page's files as the program carries them: each one a brotli stream (window bits 22) in a
// table made at build time from the folder "ui", indexed by path so that a lookup takes one hash
// and one comparison, and the hash source of the page's script for the content security policy.
// The table's source is written by the build step `murla_pack_assets` (config/pack_assets.cpp).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace murla::config {

struct AssetEntry {
    std::string_view path;                 // "/app.js": starts with "/", relative to "ui"
    std::span<const std::uint8_t> stored;  // the brotli stream
};

// The build-time index: `slots[asset_path_hash(path, seed) % slots.size()]` is the entry's slot in
// ASSET_TABLE, or -1 for no entry.
struct AssetIndex {
    std::uint64_t seed = 0;
    std::span<const std::int8_t> slots;
};

inline constexpr std::size_t asset_count = 3;

// In slot order: "/app.js", "/index.html", "/style.css".
extern const std::array<AssetEntry, asset_count> ASSET_TABLE;
extern const AssetIndex ASSET_INDEX;

// "'sha256-{base64}'" of the shipped "ui/app.js", 53 characters.
extern const std::string_view APP_SCRIPT_HASH_SOURCE;

// FNV-1a over the path's bytes, started from a seed; the build step picks the seed that keeps the
// table's paths apart.
constexpr std::uint64_t asset_path_hash(std::string_view path, std::uint64_t seed) {
    std::uint64_t hash = 14695981039346656037ull ^ seed;
    for (const char c : path) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

}  // namespace murla::config
