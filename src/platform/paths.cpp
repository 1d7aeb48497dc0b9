/*
 * Splits a path into components under one style, then compares them for same_path or takes the
 * last one for last_name. parse picks the form. Posix splits at '/' only. parse_windows first
 * takes a verbatim, share or drive prefix and a root, then passes the rest to a Splitter, whose
 * separators and dot rule depend on the style and on whether the path is verbatim. Components
 * holds its names as views into the parsed text, so it is only good while that text lives.
 */
#include "platform/paths.h"

#include <string>
#include <vector>

namespace murla::platform {
namespace {

struct Components {
    // The defaulted operator== compares this field with the others, so a verbatim path never
    // equals one without the prefix.
    bool verbatim = false;
    std::string prefix;  // "C:" with the letter in upper case, or "\\server\share"
    bool root = false;
    std::vector<std::string_view> parts;

    bool operator==(const Components&) const = default;
};

class Splitter {
public:
    Splitter(PathStyle style, bool verbatim) : style_(style), verbatim_(verbatim) {}

    bool is_separator(char c) const {
        if (style_ == PathStyle::Posix) return c == '/';
        return c == '\\' || (!verbatim_ && c == '/');
    }

    // The text up to the next separator, and `rest` moved past that separator.
    std::string_view next(std::string_view& rest) const {
        // Example: rest "a/b" gives "a" and leaves "b"; rest "a" gives "a" and leaves nothing, as
        // no separator follows it.
        std::size_t end = 0;
        while (end < rest.size() && !is_separator(rest[end])) ++end;
        const std::string_view part = rest.substr(0, end);
        rest.remove_prefix(end < rest.size() ? end + 1 : end);
        return part;
    }

    // Adds the components of `rest`; `leading` says whether its first component begins the path.
    void split(std::string_view rest, Components& out, bool leading) const {
        bool first = true;
        while (!rest.empty()) {
            const std::string_view part = next(rest);
            // A "." is kept only in a verbatim path or as the first piece of a path without a
            // root: "./a/./b" keeps ".", "a" and "b", while "/./a" keeps "a" alone.
            const bool keep_dot = verbatim_ || (first && leading && !out.root);
            first = false;
            if (part.empty() || (part == "." && !keep_dot)) continue;
            out.parts.push_back(part);
        }
    }

private:
    PathStyle style_;
    bool verbatim_;
};

// --- The Windows form only: prefixes (drives, shares, extended-length paths) --------------

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

Components parse_windows(std::string_view path) {
    Components out;
    if (path.starts_with("\\\\?\\")) {
        out.verbatim = true;
        out.root = true;
        std::string_view rest = path.substr(4);
        const Splitter splitter(PathStyle::Windows, true);
        // The drive must end the text or be followed by a separator, so "\\?\C:x" gets no prefix
        // and keeps "C:x" as a name.
        if (rest.size() >= 2 && is_ascii_letter(rest[0]) && rest[1] == ':' &&
            (rest.size() == 2 || splitter.is_separator(rest[2]))) {
            out.prefix = {upper(rest[0]), ':'};
            rest.remove_prefix(2);
        }
        splitter.split(rest, out, false);
        return out;
    }
    const Splitter splitter(PathStyle::Windows, false);
    if (path.size() >= 2 && splitter.is_separator(path[0]) && splitter.is_separator(path[1])) {
        std::string_view rest = path.substr(2);
        const std::string_view server = splitter.next(rest);
        const std::string_view share = splitter.next(rest);
        // The prefix is written with '\' whatever separators the path used, so "//srv/sh/x" and
        // "\\srv\sh\x" get the same prefix.
        out.prefix = "\\\\";
        out.prefix.append(server).append("\\").append(share);
        out.root = true;
        splitter.split(rest, out, false);
        return out;
    }
    std::string_view rest = path;
    if (rest.size() >= 2 && is_ascii_letter(rest[0]) && rest[1] == ':') {
        out.prefix = {upper(rest[0]), ':'};
        rest.remove_prefix(2);
    }
    // "C:\a" has a root, "C:a" has none.
    out.root = !rest.empty() && splitter.is_separator(rest[0]);
    splitter.split(rest, out, true);
    return out;
}

// --- Both forms -------------------------------------------------------------------------

Components parse(std::string_view path, PathStyle style) {
    if (style == PathStyle::Windows) return parse_windows(path);
    Components out;
    out.root = path.starts_with('/');
    Splitter(PathStyle::Posix, false).split(path, out, true);
    return out;
}

}  // namespace

bool same_path(std::string_view a, std::string_view b, PathStyle style) {
    // Equal bytes answer at once, without parsing either path.
    return a == b || parse(a, style) == parse(b, style);
}

std::optional<std::string_view> last_name(std::string_view path, PathStyle style) {
    if (style == PathStyle::Posix) {
        // From the end, without taking the whole path apart: this runs for every root on every
        // pass of the hub loop.
        std::size_t end = path.size();
        for (;;) {
            while (end > 0 && path[end - 1] == '/') --end;
            std::size_t begin = end;
            while (begin > 0 && path[begin - 1] != '/') --begin;
            const std::string_view last = path.substr(begin, end - begin);
            // A "." step is passed over by moving the end to just before it: "a/b/./" gives "b". A
            // path that is empty or only "/" gives none, as does one ending in "..".
            if (last == ".") {
                end = begin;
                continue;
            }
            if (last.empty() || last == "..") return std::nullopt;
            return last;
        }
    }
    const Components components = parse(path, style);
    if (components.parts.empty()) return std::nullopt;
    const std::string_view last = components.parts.back();
    // Verbatim paths keep their "." names, so the last part can still be "."; a path that is only
    // a prefix or a root, such as "C:\", has no parts.
    if (last == "." || last == "..") return std::nullopt;
    return last;
}

}  // namespace murla::platform
