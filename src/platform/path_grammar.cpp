#include "platform/path_grammar.h"

#include <algorithm>
#include <cstddef>

namespace murla::platform {
namespace {

enum class PrefixKind { None, Disk, Unc, Device, VerbatimDisk, VerbatimUnc, Verbatim };

// A path taken apart. Components are views into the original text.
struct Parsed {
    PrefixKind kind = PrefixKind::None;
    std::string prefix;           // for comparing: drive letters upper case
    std::size_t prefix_end = 0;   // where the prefix ends in the text
    bool root = false;
    std::size_t root_end = 0;     // where the prefix and root end in the text
    std::vector<std::string_view> parts;

    bool verbatim() const {
        return kind == PrefixKind::VerbatimDisk || kind == PrefixKind::VerbatimUnc || kind == PrefixKind::Verbatim;
    }
};

bool is_separator(char c, PathStyle style, bool verbatim) {
    if (style == PathStyle::Posix) return c == '/';
    return c == '\\' || (!verbatim && c == '/');
}

// The offset of the next separator at or after `from`, or the size.
std::size_t next_separator(std::string_view path, std::size_t from, PathStyle style, bool verbatim) {
    if (style == PathStyle::Posix) {
        // One separator, found by the library's search: a snapshot splits thousands of paths.
        return std::min(path.find('/', from), path.size());
    }
    while (from < path.size() && !is_separator(path[from], style, verbatim)) ++from;
    return from;
}

void split_parts(std::string_view path, Parsed& out, PathStyle style) {
    const bool verbatim = out.verbatim();
    std::size_t at = out.root_end;
    bool first = true;
    while (at < path.size()) {
        const std::size_t end = next_separator(path, at, style, verbatim);
        const std::string_view part = path.substr(at, end - at);
        // A leading "." of a relative path stays (it says "here"); elsewhere it counts for nothing,
        // except in an extended-length path, where every name is taken as it is.
        const bool keep_dot = verbatim || (first && out.kind == PrefixKind::None && !out.root);
        if (!part.empty()) {
            if (part != "." || keep_dot) out.parts.push_back(part);
            first = false;
        }
        at = end + 1;
    }
}

// --- The Windows form only: prefixes (drives, shares, devices, extended-length paths) -----

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// "server\share" at `from`: the offset after the share.
std::size_t after_server_share(std::string_view path, std::size_t from, bool verbatim, std::string& prefix) {
    const std::size_t server_end = next_separator(path, from, PathStyle::Windows, verbatim);
    prefix.append(path.substr(from, server_end - from));
    if (server_end >= path.size()) return server_end;
    prefix.push_back('\\');
    const std::size_t share_end = next_separator(path, server_end + 1, PathStyle::Windows, verbatim);
    prefix.append(path.substr(server_end + 1, share_end - server_end - 1));
    return share_end;
}

void parse_windows_prefix(std::string_view path, Parsed& out) {
    const auto drive_at = [&](std::size_t i) {
        return path.size() >= i + 2 && is_ascii_letter(path[i]) && path[i + 1] == ':';
    };
    if (path.starts_with("\\\\?\\")) {
        const std::size_t rest = 4;
        if (drive_at(rest) && (path.size() == rest + 2 || path[rest + 2] == '\\')) {
            out.kind = PrefixKind::VerbatimDisk;
            out.prefix = {'\\', '\\', '?', '\\', upper(path[rest]), ':'};
            out.prefix_end = rest + 2;
        } else if (path.substr(rest).starts_with("UNC\\")) {
            out.kind = PrefixKind::VerbatimUnc;
            out.prefix = "\\\\?\\UNC\\";
            out.prefix_end = after_server_share(path, rest + 4, true, out.prefix);
        } else {
            out.kind = PrefixKind::Verbatim;
            out.prefix_end = next_separator(path, rest, PathStyle::Windows, true);
            out.prefix = std::string(path.substr(0, out.prefix_end));
        }
    } else if (path.size() >= 2 && is_separator(path[0], PathStyle::Windows, false) &&
               is_separator(path[1], PathStyle::Windows, false)) {
        if (path.size() >= 4 && path[2] == '.' && is_separator(path[3], PathStyle::Windows, false)) {
            out.kind = PrefixKind::Device;
            out.prefix_end = next_separator(path, 4, PathStyle::Windows, false);
            out.prefix = "\\\\.\\";
            out.prefix.append(path.substr(4, out.prefix_end - 4));
        } else {
            out.kind = PrefixKind::Unc;
            out.prefix = "\\\\";
            out.prefix_end = after_server_share(path, 2, false, out.prefix);
        }
    } else if (drive_at(0)) {
        out.kind = PrefixKind::Disk;
        out.prefix = {upper(path[0]), ':'};
        out.prefix_end = 2;
    }
}

// --- Both forms -------------------------------------------------------------------------

Parsed parse(std::string_view path, PathStyle style) {
    Parsed out;
    if (style == PathStyle::Windows) parse_windows_prefix(path, out);
    out.root_end = out.prefix_end;
    if (out.root_end < path.size() && is_separator(path[out.root_end], style, out.verbatim())) {
        out.root = true;
        ++out.root_end;
    }
    split_parts(path, out, style);
    return out;
}

std::string joined(std::string head, const std::vector<std::string_view>& names, std::size_t from) {
    for (std::size_t i = from; i < names.size(); ++i) {
        if (i > from) head.push_back('\\');
        head.append(names[i]);
    }
    return head;
}

}  // namespace

std::string plain_path_form(std::string_view path, PathStyle style) {
    if (style == PathStyle::Posix) return std::string(path);
    const Parsed parsed = parse(path, style);
    if (parsed.kind == PrefixKind::VerbatimDisk) {
        return joined({path[4], ':', '\\'}, parsed.parts, 0);
    }
    if (parsed.kind == PrefixKind::VerbatimUnc) {
        // The server and share keep their bytes: "\\?\UNC\" is dropped for "\\".
        std::string head = "\\\\";
        head.append(path.substr(8, parsed.prefix_end - 8));
        head.push_back('\\');
        return joined(std::move(head), parsed.parts, 0);
    }
    return std::string(path);
}

bool path_is_absolute(std::string_view path, PathStyle style) {
    const Parsed parsed = parse(path, style);
    if (style == PathStyle::Posix) return parsed.root;
    if (parsed.kind == PrefixKind::None) return false;
    return parsed.root || parsed.kind != PrefixKind::Disk;
}

bool path_starts_with(std::string_view path, std::string_view base, PathStyle style) {
    const Parsed p = parse(path, style);
    const Parsed b = parse(base, style);
    if (p.kind != b.kind || p.prefix != b.prefix || p.root != b.root) return false;
    if (b.parts.size() > p.parts.size()) return false;
    for (std::size_t i = 0; i < b.parts.size(); ++i) {
        if (p.parts[i] != b.parts[i]) return false;
    }
    return true;
}

bool path_has_parent_step(std::string_view path, PathStyle style) {
    for (const std::string_view part : parse(path, style).parts) {
        if (part == "..") return true;
    }
    return false;
}

std::optional<std::string> parent_of_path(std::string_view path, PathStyle style) {
    const Parsed parsed = parse(path, style);
    if (parsed.parts.empty()) return std::nullopt;
    if (parsed.parts.size() == 1) {
        if (parsed.root_end == 0) return std::nullopt;
        return std::string(path.substr(0, parsed.root_end));
    }
    const std::string_view before_last = parsed.parts[parsed.parts.size() - 2];
    const std::size_t end = static_cast<std::size_t>(before_last.data() - path.data()) + before_last.size();
    return std::string(path.substr(0, end));
}

namespace {

// The next name of a POSIX path from `at` on, empty and "." names passed over; false at the end.
bool next_posix_name(std::string_view path, std::size_t& at, std::string_view& name) {
    while (at < path.size()) {
        const std::size_t end = next_separator(path, at, PathStyle::Posix, false);
        name = path.substr(at, end - at);
        at = end + 1;
        if (!name.empty() && name != ".") return true;
    }
    return false;
}

// names_below for POSIX paths, without taking either path apart into a list: this runs for each
// version of each listed conflict at every snapshot.
std::optional<std::vector<std::string>> names_below_posix(std::string_view path, std::string_view base) {
    if (path.starts_with('/') != base.starts_with('/')) return std::nullopt;
    // A leading "." of a relative path is a name of its own.
    if (!base.starts_with('/') && (path.starts_with("./") || base.starts_with("./"))) return std::nullopt;
    std::size_t path_at = 0;
    std::string_view name;
    // Most paths start with the very text of the base, followed by a separator (or the base ends
    // with one): the base's names are then the path's first ones, unless one of them is "..".
    const bool base_is_text_prefix = path.starts_with(base) &&
                                     (base.ends_with('/') || path.size() == base.size() || path[base.size()] == '/');
    if (base_is_text_prefix && base.find("..") == std::string_view::npos) {
        path_at = base.size();
    } else {
        std::size_t base_at = 0;
        std::string_view base_name;
        while (next_posix_name(base, base_at, base_name)) {
            if (base_name == "..") return std::nullopt;
            if (!next_posix_name(path, path_at, name) || name != base_name) return std::nullopt;
        }
    }
    std::vector<std::string> names;
    while (next_posix_name(path, path_at, name)) {
        if (name == ".." || name.find('\0') != std::string_view::npos) return std::nullopt;
        names.emplace_back(name);
    }
    return names;
}

}  // namespace

std::optional<std::vector<std::string>> names_below(std::string_view path, std::string_view base,
                                                    PathStyle style) {
    if (style == PathStyle::Posix) return names_below_posix(path, base);
    if (!path_starts_with(path, base, style)) return std::nullopt;
    const Parsed p = parse(path, style);
    const std::size_t skip = parse(base, style).parts.size();
    std::vector<std::string> names;
    names.reserve(p.parts.size() - skip);
    for (std::size_t i = skip; i < p.parts.size(); ++i) {
        const std::string_view name = p.parts[i];
        if (name == "..") return std::nullopt;
        if (name.find('\0') != std::string_view::npos) return std::nullopt;
        if (style == PathStyle::Windows && name.find(':') != std::string_view::npos) return std::nullopt;
        if (name == ".") continue;
        names.emplace_back(name);
    }
    return names;
}

namespace {

// Hands each piece of a relative path to `take`, an empty and a "." piece as the empty name; false,
// with the pieces so far handed on, when a piece is refused.
template <class Take>
bool each_relative_name(std::string_view relative, PathStyle style, Take&& take) {
    std::size_t at = 0;
    while (at <= relative.size()) {
        const std::size_t end = next_separator(relative, at, style, false);
        const std::string_view piece = relative.substr(at, end - at);
        at = end + 1;
        if (piece.empty() || piece == ".") {
            take(std::string_view());
            continue;
        }
        if (piece == "..") return false;
        // The system would take a name only up to a NUL, and so another path.
        if (piece.find('\0') != std::string_view::npos) return false;
        // On Windows a ':' could make a piece name a drive or a stream.
        if (style == PathStyle::Windows && piece.find(':') != std::string_view::npos) return false;
        take(piece);
    }
    return true;
}

}  // namespace

std::optional<std::vector<std::string_view>> relative_names(std::string_view relative, PathStyle style) {
    std::vector<std::string_view> names;
    const bool taken = each_relative_name(relative, style, [&](std::string_view name) {
        if (!name.empty()) names.push_back(name);
    });
    if (!taken) return std::nullopt;
    return names;
}

std::optional<RelativeShape> relative_shape(std::string_view relative, PathStyle style) {
    RelativeShape shape{false, true};
    const bool taken = each_relative_name(relative, style, [&](std::string_view name) {
        if (name.empty()) {
            shape.as_written = false;
        } else {
            shape.names_some = true;
        }
    });
    if (!taken) return std::nullopt;
    // Joined by '/' only: another separator of the style is written otherwise.
    if (style == PathStyle::Windows && relative.find('\\') != std::string_view::npos) shape.as_written = false;
    return shape;
}

std::string join_path(std::string_view base, std::string_view name, PathStyle style) {
    std::string out(base);
    const char separator = style == PathStyle::Posix ? '/' : '\\';
    if (!out.empty() && !is_separator(out.back(), style, false)) out.push_back(separator);
    out.append(name);
    return out;
}

}  // namespace murla::platform
