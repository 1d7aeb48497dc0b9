/*
 * Matches typed text against the paths and device names of deleted items, both lowered the same
 * way. ASCII text is lowered byte by byte without allocation, and any other text goes through
 * ICU's full lower-case mapping by way of UTF-16. find_deleted trims and lowers the query once,
 * counts every match and keeps only the positions inside the window asked for. find_listed reports
 * which ticked ids a list still holds.
 */
#include "status/deleted_search.h"

#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <numeric>
#include <unordered_map>

#include "json/utf8.h"

namespace murla::status {

namespace {

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The lower case of a non-ASCII text through UTF-16; the text made valid when ICU refuses it.
std::string lowered_by_icu(std::string_view text) {
    std::u16string wide;
    wide.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const char32_t c = utf8::next(text, at);
        // Code points from 0x10000 up need a surrogate pair in UTF-16, split by U16_LEAD and
        // U16_TRAIL.
        if (c >= 0x10000) {
            wide += static_cast<char16_t>(U16_LEAD(c));
            wide += static_cast<char16_t>(U16_TRAIL(c));
        } else {
            wide += static_cast<char16_t>(c);
        }
    }
    const auto length = static_cast<int32_t>(wide.size());
    // The first try leaves 16 spare units, because lower case can be longer. On overflow ICU
    // reports the length it needs, and the second try uses exactly that.
    std::u16string lower(wide.size() + 16, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t lower_length = u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), wide.data(), length, "",
                                        &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        lower.assign(static_cast<std::size_t>(lower_length), u'\0');
        status = U_ZERO_ERROR;
        lower_length = u_strToLower(lower.data(), lower_length, wide.data(), length, "", &status);
    }
    // On failure the text comes back made valid but not lowered.
    if (U_FAILURE(status)) return utf8::make_valid(text);
    std::string out;
    out.reserve(static_cast<std::size_t>(lower_length));
    for (int32_t i = 0; i < lower_length;) {
        UChar32 c = 0;
        U16_NEXT(lower.data(), i, lower_length, c);
        utf8::append(out, static_cast<char32_t>(c));
    }
    return out;
}

// lowered_query must already be lowered. In the ASCII path each byte of the text is lowered and
// compared with the query's byte, so "Report.PDF" holds "report".
bool holds(std::string_view text, std::string_view lowered_query) {
    if (is_ascii(text)) {
        // Most names: no allocation. ASCII letters lower one by one, as the full mapping does.
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return std::search(text.begin(), text.end(), lowered_query.begin(), lowered_query.end(),
                           [&](char a, char b) { return lower(a) == b; }) != text.end();
    }
    return lowered_by_icu(text).find(lowered_query) != std::string::npos;
}

}  // namespace

std::string search_lowered(std::string_view text) {
    if (!is_ascii(text)) return lowered_by_icu(text);
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

DeletedMatches find_deleted(const hub::DeletedList& items, std::string_view query, std::size_t from,
                            std::size_t to) {
    DeletedMatches found;
    // The trimming uses the same white space set at both ends. For "  a " it gives "a". A query of
    // only spaces finds no start, so it becomes empty; find_last_not_of then gives npos, and npos
    // + 1 wraps to 0.
    const std::size_t start = query.find_first_not_of(" \t\n\r\f\v");
    query = start == std::string_view::npos ? std::string_view() : query.substr(start);
    query = query.substr(0, query.find_last_not_of(" \t\n\r\f\v") + 1);
    const std::string lowered = search_lowered(query);
    // A `to` below `from` becomes an empty window, so the sizes below never go negative.
    to = std::max(from, to);
    std::uint64_t matching = 0;
    if (lowered.empty()) {
        matching = items.size();
        // With 150 items and a window from 200 to 400, first and last are both 150, so nothing is
        // shown and after is 0.
        const std::size_t first = std::min(from, items.size());
        const std::size_t last = std::min(to, items.size());
        found.shown.resize(last - first);
        std::iota(found.shown.begin(), found.shown.end(), first);
    } else {
        for (std::size_t i = 0; i < items.size(); ++i) {
            const hub::DeletedItemRef item = items[i];
            if (!holds(item.path, lowered) && !holds(item.device_name, lowered)) continue;
            // Every match is counted, but only those inside the window are recorded.
            if (matching >= from && matching < to) found.shown.push_back(i);
            ++matching;
        }
    }
    // Of 500 matches with `to` at 400, 100 come after. With 250 matches, min caps the result at 0.
    found.after = matching - std::min<std::uint64_t>(matching, to);
    return found;
}

std::vector<std::string> find_listed(const hub::DeletedList& items, const std::vector<std::string>& ids) {
    std::vector<std::string> listed;
    if (ids.empty()) return listed;
    // The keys view the strings of `ids`, which outlive the map.
    std::unordered_map<std::string_view, bool> found;  // id -> whether the list holds it
    for (const std::string& id : ids) found.emplace(id, false);
    // When every distinct id has been found, the scan stops early.
    std::size_t left = found.size();
    std::string valid;
    for (std::size_t i = 0; i < items.size() && left > 0; ++i) {
        std::string_view id = items[i].id;
        // Item ids are made valid the same way the page's ids were, so both are compared in one
        // form.
        if (!utf8::is_valid(id)) {
            valid = utf8::make_valid(id);
            id = valid;
        }
        const auto at = found.find(id);
        if (at != found.end() && !at->second) {
            at->second = true;
            --left;
        }
    }
    for (const std::string& id : ids) {
        const auto at = found.find(id);
        if (!at->second) continue;
        listed.push_back(id);
        // Resetting the flag means a repeated id in `ids` is listed only once.
        at->second = false;  // each once
    }
    return listed;
}

}  // namespace murla::status
