// The page's files as the program carries them, the policy they are served with, and the
// application context.

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "gui/app_context.h"
#include "gui/page_assets.h"
#include "desktop/desktop_app.h"

namespace murla::gui {
namespace {

// Reads a page file whole and in binary mode, so the bytes compare exactly with what is served. A
// file that cannot be opened gives an empty string, which is why the first test also checks that
// the served bytes are not empty.
std::string ui_file(const std::string& name) {
    std::ifstream in(std::filesystem::path(MURLA_UI_FOLDER) / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Builds a hash source as a content security policy writes it: the SHA-256 digest of the bytes,
// base64-encoded, wrapped as 'sha256-…'. The 32-byte digest encodes to 44 characters; with the
// 8-character prefix and the closing quote that makes the 53 that HashSources asserts.
std::string sha256_source(const std::string& bytes) {
    gchar* hex = nullptr;
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(bytes.data()), static_cast<gssize>(bytes.size()));
    guint8 digest[32];
    gsize length = sizeof digest;
    // length goes in as the buffer's size and comes back as the digest's length, 32 for SHA-256.
    g_checksum_get_digest(checksum, digest, &length);
    g_checksum_free(checksum);
    hex = g_base64_encode(digest, length);
    std::string out = std::string("'sha256-") + hex + "'";
    g_free(hex);
    return out;
}

// Whatever get_asset does with the compressed copy it keeps, each of the three paths must give
// back the file on disk byte for byte.
TEST(PageAssets, ServedBytesAreThePageFolder) {
    const PageAssets assets = make_page_assets();
    for (const char* name : {"index.html", "app.js", "style.css"}) {
        const auto served = assets.get_asset(std::string("/") + name);
        ASSERT_TRUE(served.has_value()) << name;
        EXPECT_EQ(*served, ui_file(name)) << name;
        // Keeps the equality above from passing when both sides are empty, for example when the
        // folder was not found.
        EXPECT_FALSE(served->empty());
    }
}

// The lookup is exact on the path with its leading slash. Case is not folded, spaces are not
// trimmed and doubled slashes are not collapsed. A name without a slash, a folder prefix, a
// trailing slash or the bare root all miss.
TEST(PageAssets, OnlyExactPathsAreFound) {
    const PageAssets assets = make_page_assets();
    for (const char* path : {"/INDEX.html", "/Index.html", "index.html", "app.js", "", "/", "/index.htm",
                             "/index.html ", "//index.html", "/ui/index.html", "/style.css/"}) {
        EXPECT_FALSE(assets.get_asset(path).has_value()) << path;
    }
}

// The table comes back sorted by path, and every entry holds a compressed stream rather than the
// raw file.
TEST(PageAssets, TableInSlotOrderWithBrotliStreams) {
    const auto assets = make_page_assets().list_assets();
    ASSERT_EQ(assets.size(), 3u);
    EXPECT_EQ(assets[0].path, "/app.js");
    EXPECT_EQ(assets[1].path, "/index.html");
    EXPECT_EQ(assets[2].path, "/style.css");
    for (const auto& asset : assets) {
        ASSERT_FALSE(asset.stored.empty());
        // The first byte of a Brotli stream carries its window size; the check pins the value the
        // message names.
        EXPECT_EQ(asset.stored[0], 0x1B) << asset.path << ": a stream with a 4 MiB window";
        // substr(1) drops the leading slash to get the file name. Being smaller than the file
        // shows the table keeps the compressed bytes.
        EXPECT_LT(asset.stored.size(), ui_file(std::string(asset.path.substr(1))).size()) << "kept compressed";
    }
}

// Index 1 is "/index.html", by the order checked above. The whole stream decodes. Three broken
// inputs must give no value rather than partial output: the stream with its last three bytes cut,
// the stream with one extra byte after it, and 100 bytes of 0xff.
TEST(PageAssets, BrokenStreamsGiveNothing) {
    const auto stored = make_page_assets().list_assets()[1].stored;
    std::vector<std::uint8_t> bytes(stored.begin(), stored.end());
    EXPECT_TRUE(decompress_brotli(bytes).has_value());

    std::vector<std::uint8_t> cut(bytes.begin(), bytes.end() - 3);
    EXPECT_FALSE(decompress_brotli(cut).has_value()) << "a stream that ends early";
    std::vector<std::uint8_t> trailing = bytes;
    trailing.push_back(0);
    EXPECT_FALSE(decompress_brotli(trailing).has_value()) << "bytes after the stream";
    std::vector<std::uint8_t> garbage(100, 0xff);
    EXPECT_FALSE(decompress_brotli(garbage).has_value());
}

TEST(PageAssets, LargeStreamsPassTheStagingBuffers) {
    // More than one 4,096-byte buffer in and out.
    const auto stored = make_page_assets().list_assets()[0].stored;
    // The assertion stops the test before the dereference below if decoding fails.
    ASSERT_TRUE(decompress_brotli(stored).has_value());
    const std::string script = ui_file("app.js");
    EXPECT_EQ(*decompress_brotli(stored), script);
}

// The path asked for makes no difference here. "/other.html" is not in the table, yet it gets the
// same single script hash as the page and the script, the hash of app.js.
TEST(PageAssets, HashSources) {
    const PageAssets assets = make_page_assets();
    const std::string expected = sha256_source(ui_file("app.js"));
    ASSERT_EQ(expected.size(), 53u);
    for (const char* path : {"/index.html", "/other.html", "/app.js"}) {
        const auto sources = assets.hash_sources_for(path);
        ASSERT_EQ(sources.size(), 1u) << path;
        EXPECT_EQ(sources[0].kind, CspHashSource::Kind::Script);
        EXPECT_EQ(sources[0].text, expected);
    }
}

// Only the HTML page gets a header, with the app.js hash added to script-src after 'self'. The
// script and the stylesheet get nullopt.
TEST(PageAssets, PolicyHeader) {
    const PageAssets assets = make_page_assets();
    const std::string hash = sha256_source(ui_file("app.js"));
    EXPECT_EQ(content_security_policy_for(assets, "/index.html"),
              "default-src 'self'; script-src 'self' " + hash +
                  "; style-src 'self'; img-src 'self'; connect-src 'none'");
    EXPECT_EQ(content_security_policy_for(assets, "/app.js"), std::nullopt);
    EXPECT_EQ(content_security_policy_for(assets, "/style.css"), std::nullopt);
}

TEST(AppContext, Built) {
    const AppContext context = build_app_context(make_page_assets());
    EXPECT_EQ(context.config.product_name, "Murla Tray");
    EXPECT_EQ(context.config.version, "0.1.29");
    EXPECT_EQ(context.config.identifier, "local.murla.tray");
    // This policy equals the page's header in PolicyHeader minus the script hash.
    EXPECT_TRUE(context.config.windows.empty()) << "the window is made at run time";
    EXPECT_EQ(context.config.content_security_policy,
              "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'none'");
    EXPECT_EQ(context.config.page_folder, "ui");
    EXPECT_EQ(context.config.bundle_icons,
              (std::vector<std::string>{"icons/icon.png", "icons/icon.icns", "icons/icon.ico"}));
    EXPECT_TRUE(context.config.plugins.empty());
    ASSERT_NE(context.assets, nullptr);
    EXPECT_TRUE(context.assets->get_asset("/index.html").has_value());

    EXPECT_EQ(context.package.name, "Murla Tray");
    // This is what parse_semantic_version gives for config.version "0.1.29": the three numbers,
    // with empty prerelease and build texts.
    EXPECT_EQ(context.package.version, (SemanticVersion{0, 1, 29, "", ""}));
    EXPECT_EQ(context.package.authors, "");
    EXPECT_EQ(context.package.description,
              "A tray for Murla's daemons: what each is doing, and what a person deals with.");
    EXPECT_EQ(context.package.package_name, "murla-tray");

    EXPECT_TRUE(context.access.allowed_shell_commands.empty()) << "no command of the shell is granted";
    EXPECT_EQ(context.access.window_label, "main");
    EXPECT_FALSE(context.access.remote_origins);
    ASSERT_EQ(context.page_api_scripts.size(), 1u);
    EXPECT_NE(context.page_api_scripts[0].find("murlaInvoke"), std::string::npos);
    // The one bridge the web engine injects is this one.
    EXPECT_EQ(desktop_setup(context, nullptr).page_scripts, context.page_api_scripts);

    // There is one default icon per entry of window_icon_sizes, in the same order, and each icon's
    // width equals its size.
    ASSERT_EQ(context.default_window_icons.size(), std::size(window_icon_sizes));
    for (std::size_t i = 0; i < std::size(window_icon_sizes); ++i) {
        EXPECT_EQ(context.default_window_icons[i].width, window_icon_sizes[i]);
        EXPECT_TRUE(context.default_window_icons[i].well_formed());
    }
}

// The cases accept MAJOR.MINOR.PATCH with an optional -prerelease and +build: "1.2.3-beta.1+x7"
// splits into 1, 2, 3, "beta.1" and "x7". Two or four numbers, a leading zero, an empty prerelease
// after '-', empty text or letters all give nullopt.
TEST(AppContext, SemanticVersions) {
    struct Case {
        const char* text;
        std::optional<SemanticVersion> version;
    };
    const Case cases[] = {
        {"0.1.29", SemanticVersion{0, 1, 29, "", ""}},
        {"1.2.3-beta.1+x7", SemanticVersion{1, 2, 3, "beta.1", "x7"}},
        {"1.2", std::nullopt},
        {"1.2.3.4", std::nullopt},
        {"01.2.3", std::nullopt},
        {"1.2.3-", std::nullopt},
        {"", std::nullopt},
        {"a.b.c", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_semantic_version(c.text), c.version) << c.text;
}

// The label must equal "main", and case counts. The URI's scheme and host must equal the last two
// arguments exactly, with a path after the host. Another host, a host that only begins with the
// allowed one, a missing path, another scheme, about:blank and empty text are all refused.
TEST(Bridge, WhoMayCall) {
    struct Case {
        const char* label;
        const char* uri;
        bool allowed;
    };
    const Case cases[] = {
        {"main", "murla://app/index.html", true},
        {"main", "murla://app/", true},
        {"other", "murla://app/index.html", false},
        {"Main", "murla://app/index.html", false},
        {"main", "murla://evil/index.html", false},
        {"main", "murla://app.evil/index.html", false},
        {"main", "murla://app", false},
        {"main", "https://app/index.html", false},
        {"main", "about:blank", false},
        {"main", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(desktop::page_call_allowed(c.label, c.uri, "main", "murla", "app"), c.allowed) << c.label << " " << c.uri;
    }
}

TEST(Bridge, Envelopes) {
    EXPECT_EQ(desktop::answer_envelope("null"), R"({"ok":null})");
    EXPECT_EQ(desktop::answer_envelope(R"({"a":[1]})"), R"({"ok":{"a":[1]}})");
    EXPECT_EQ(desktop::refusal_envelope("Command x not found"), R"({"error":"Command x not found"})");
    EXPECT_EQ(desktop::refusal_envelope("a \"b\" \\ c\nd\x01"), R"({"error":"a \"b\" \\ c\nd\u0001"})");
}

}  // namespace
}  // namespace murla::gui
