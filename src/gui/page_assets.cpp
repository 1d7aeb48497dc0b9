/*
 * Serves the page's packed files: a path is looked up through a seeded hash index over the asset
 * table, and the entry's brotli stream is decompressed on each request through fixed staging
 * buffers. Content security policies for HTML pages are assembled from the configured directives.
 * The app-wide script hash source and any per-page sources are appended to the script and style
 * directives.
 */
#include "gui/page_assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>

#include "config/app_identity.h"
#include "page_asset_table.h"

namespace murla::gui {
namespace {

constexpr std::size_t staging_bytes = 4096;

// The per-page lists, indexed like the table: "/index.html" has no inline script or style.
struct PageHashes {
    std::string_view path;
    std::span<const CspHashSource> sources;
};
// Only "/index.html" is listed, with no sources, so every page gets just the common script hash.
constexpr std::array<PageHashes, 1> per_page_hashes = {{{"/index.html", {}}}};

const config::AssetEntry* find_entry(std::string_view path) {
    const auto& index = config::ASSET_INDEX;
    if (index.slots.empty()) return nullptr;
    // One probe and no chaining: the path's seeded hash modulo the slot count picks a single slot.
    // A negative slot means empty. The entry's path is compared again because another path can
    // hash to an occupied slot.
    const std::int8_t slot = index.slots[config::asset_path_hash(path, index.seed) % index.slots.size()];
    if (slot < 0) return nullptr;
    const config::AssetEntry& entry = config::ASSET_TABLE[static_cast<std::size_t>(slot)];
    return entry.path == path ? &entry : nullptr;
}

}  // namespace

std::optional<std::string> decompress_brotli(std::span<const std::uint8_t> stored) {
    BrotliDecoderState* decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (decoder == nullptr) return std::nullopt;
    std::string out;
    out.reserve(stored.size());
    std::array<std::uint8_t, staging_bytes> input{};
    std::array<std::uint8_t, staging_bytes> output{};
    std::size_t consumed = 0;
    std::size_t available_in = 0;
    const std::uint8_t* next_in = input.data();
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
    while (true) {
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) {
            // Reached when the decoder wants input but every stored byte is used, an empty input
            // included. The result stays NEEDS_MORE_INPUT, so the stream fails below.
            if (consumed == stored.size()) break;  // the stream ended early
            // A 10,000-byte stream is fed as 4,096, 4,096 and then 1,808 bytes.
            const std::size_t take = std::min(staging_bytes, stored.size() - consumed);
            std::copy_n(stored.data() + consumed, take, input.data());
            consumed += take;
            available_in = take;
            next_in = input.data();
        }
        std::size_t available_out = output.size();
        std::uint8_t* next_out = output.data();
        result = BrotliDecoderDecompressStream(decoder, &available_in, &next_in, &available_out, &next_out, nullptr);
        // On NEEDS_MORE_OUTPUT the loop calls again with the input still left, so a large output
        // is drained up to 4,096 bytes per call.
        out.append(reinterpret_cast<const char*>(output.data()), output.size() - available_out);
        if (result == BROTLI_DECODER_RESULT_SUCCESS || result == BROTLI_DECODER_RESULT_ERROR) break;
    }
    BrotliDecoderDestroyInstance(decoder);
    // Bytes after the end of the stream count as a broken stream too.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0 || consumed != stored.size()) return std::nullopt;
    return out;
}

std::optional<std::string> PageAssets::get_asset(std::string_view path) const {
    const config::AssetEntry* entry = find_entry(path);
    if (entry == nullptr) return std::nullopt;
    return decompress_brotli(entry->stored);
}

std::vector<StoredAsset> PageAssets::list_assets() const {
    std::vector<StoredAsset> assets;
    for (const auto& entry : config::ASSET_TABLE) assets.push_back({entry.path, entry.stored});
    return assets;
}

std::vector<CspHashSource> PageAssets::hash_sources_for(std::string_view path) const {
    std::vector<CspHashSource> sources = {{CspHashSource::Kind::Script, std::string(config::APP_SCRIPT_HASH_SOURCE)}};
    for (const auto& page : per_page_hashes) {
        if (page.path == path) sources.insert(sources.end(), page.sources.begin(), page.sources.end());
    }
    return sources;
}

PageAssets make_page_assets() { return PageAssets{}; }

std::optional<std::string> content_security_policy_for(const PageAssets& assets, std::string_view path) {
    if (!path.ends_with(".html")) return std::nullopt;
    const auto sources = assets.hash_sources_for(path);
    std::string policy;
    for (const auto& directive : config::content_security_policy) {
        if (!policy.empty()) policy += "; ";
        policy.append(directive.name).append(" ").append(directive.sources);
        // Directive names are compared exactly; a source whose kind has no matching directive in
        // the configuration is left out of the policy.
        const bool scripts = directive.name == "script-src";
        const bool styles = directive.name == "style-src";
        for (const auto& source : sources) {
            if ((scripts && source.kind == CspHashSource::Kind::Script) ||
                (styles && source.kind == CspHashSource::Kind::Style)) {
                policy.append(" ").append(source.text);
            }
        }
    }
    return policy;
}

}  // namespace murla::gui
