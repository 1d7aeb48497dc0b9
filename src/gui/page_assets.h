#pragma once
// The page's files as the program carries them, served to the window: decompressed anew on every
// request, with the hash sources that the content security policy of an HTML page gets.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace murla::gui {

// One source for a content security policy: "'sha256-{base64}'", 53 characters.
struct CspHashSource {
    enum class Kind { Script, Style };
    Kind kind = Kind::Script;
    std::string text;
    bool operator==(const CspHashSource&) const = default;
};

struct StoredAsset {
    std::string_view path;
    std::span<const std::uint8_t> stored;
};

// The asset provider: the packed table with its index and the two hash lists. No state changes;
// any thread may call it at any time.
class PageAssets {
public:
    // The decompressed bytes at a path ("/index.html"); nothing when the path is not in the table
    // (byte for byte: letter case and the leading "/" count) or its stream does not decompress.
    std::optional<std::string> get_asset(std::string_view path) const;
    // Every entry with its stored bytes, in slot order.
    std::vector<StoredAsset> list_assets() const;
    // The sources for an HTML page's policy: the list for every page, then the page's own list.
    std::vector<CspHashSource> hash_sources_for(std::string_view path) const;
};

// The application's own provider.
PageAssets make_page_assets();

// Decompresses a brotli stream through 4,096-byte staging buffers; nothing when it fails.
std::optional<std::string> decompress_brotli(std::span<const std::uint8_t> stored);

// The policy's header for the asset at a path: for an HTML page the configured directives with
// the page's hash sources added to "script-src" and "style-src"; nothing for other assets.
std::optional<std::string> content_security_policy_for(const PageAssets& assets, std::string_view path);

}  // namespace murla::gui
