// The build step that turns the page folder into the program's asset table:
//
//     murla_pack_assets UI_FOLDER OUTPUT.cpp
//
// Every regular file of the folder becomes one entry, in the order of its path, compressed with
// brotli at window bits 22; the index seed is the first that keeps the paths apart; the SHA-256 of
// "app.js" becomes the script's hash source for the content security policy.

#include <brotli/encode.h>
#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "page_asset_table.h"

namespace {

constexpr int window_bits = 22;
constexpr std::size_t index_slots = 8;  // a power of two, at least twice the entries

std::string read_whole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::uint8_t> compress(const std::string& bytes) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 64);
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, window_bits, BROTLI_MODE_TEXT, bytes.size(),
                               reinterpret_cast<const std::uint8_t*>(bytes.data()), &size, out.data())) {
        return {};
    }
    out.resize(size);
    return out;
}

std::string sha256_source(const std::string& bytes) {
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(bytes.data()), static_cast<gssize>(bytes.size()));
    std::uint8_t digest[32];
    gsize length = sizeof digest;
    g_checksum_get_digest(checksum, digest, &length);
    g_checksum_free(checksum);
    gchar* base64 = g_base64_encode(digest, length);
    std::string source = std::string("'sha256-") + base64 + "'";
    g_free(base64);
    return source;
}

std::string c_string(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: murla_pack_assets UI_FOLDER OUTPUT.cpp\n";
        return 64;
    }
    const std::filesystem::path folder = argv[1];
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file()) paths.push_back("/" + entry.path().filename().string());
    }
    std::sort(paths.begin(), paths.end());
    if (paths.size() != murla::config::asset_count) {
        std::cerr << "murla_pack_assets: " << folder << " holds " << paths.size() << " files, the table "
                  << murla::config::asset_count << "\n";
        return 1;
    }

    std::uint64_t seed = 0;
    for (;; ++seed) {
        std::set<std::uint64_t> taken;
        for (const auto& path : paths) taken.insert(murla::config::asset_path_hash(path, seed) % index_slots);
        if (taken.size() == paths.size()) break;
    }

    std::ostringstream out;
    out << "// Written by murla_pack_assets from the page folder: do not edit.\n"
        << "#include \"page_asset_table.h\"\n\nnamespace murla::config {\nnamespace {\n\n";
    std::string script_source;
    for (std::size_t slot = 0; slot < paths.size(); ++slot) {
        const std::string bytes = read_whole(folder / paths[slot].substr(1));
        if (paths[slot] == "/app.js") script_source = sha256_source(bytes);
        const auto stored = compress(bytes);
        if (stored.empty()) {
            std::cerr << "murla_pack_assets: cannot compress " << paths[slot] << "\n";
            return 1;
        }
        out << "// " << paths[slot] << ": " << bytes.size() << " bytes\nconstexpr std::uint8_t stored_" << slot
            << "[] = {";
        for (std::size_t i = 0; i < stored.size(); ++i) out << (i % 16 == 0 ? "\n    " : " ") << int(stored[i]) << ",";
        out << "\n};\n\n";
    }
    if (script_source.empty()) {
        std::cerr << "murla_pack_assets: " << folder << " holds no app.js\n";
        return 1;
    }
    std::vector<int> slots(index_slots, -1);
    for (std::size_t slot = 0; slot < paths.size(); ++slot) {
        slots[murla::config::asset_path_hash(paths[slot], seed) % index_slots] = static_cast<int>(slot);
    }
    out << "constexpr std::int8_t index_slots[] = {";
    for (std::size_t i = 0; i < slots.size(); ++i) out << (i ? ", " : "") << slots[i];
    out << "};\n\n}  // namespace\n\nconst std::array<AssetEntry, asset_count> ASSET_TABLE = {{\n";
    for (std::size_t slot = 0; slot < paths.size(); ++slot) {
        out << "    {" << c_string(paths[slot]) << ", stored_" << slot << "},\n";
    }
    out << "}};\n\nconst AssetIndex ASSET_INDEX = {" << seed << "u, index_slots};\n\n"
        << "const std::string_view APP_SCRIPT_HASH_SOURCE = " << c_string(script_source) << ";\n\n"
        << "}  // namespace murla::config\n";

    const std::filesystem::path output = argv[2];
    const std::string text = out.str();
    if (read_whole(output) == text) return 0;  // unchanged: leave its time alone
    std::ofstream file(output, std::ios::binary | std::ios::trunc);
    file << text;
    return file.good() ? 0 : 1;
}
