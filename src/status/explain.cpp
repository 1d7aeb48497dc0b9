/*
 * Turns a root's connection state and its daemon's status into a list of problems, each a sentence
 * saying what is wrong and a sentence of advice. explain_root_state visits the connection variant
 * through ExplainConnection: a connected root gets explain_status's items, and the unconnected
 * states get a registry check followed by one item for the failure. Skip texts get their advice
 * from a table of reasons, searched in order. Long lists are cut to the hub's limits and followed
 * by one "And N more" item. capitalise_first and status_phrase_helper shape the phrases used in
 * the menu.
 */
#include "status/explain.h"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <filesystem>

#include "hub/kept_recent.h"
#include "json/utf8.h"
#include "platform/path_grammar.h"
#include "registry/root_id.h"
#include "registry/text.h"
#include "status/local_time.h"

namespace murla::status {

namespace {

// Pairs a reason text the daemon writes in a skip with the advice shown for it.
struct SkipAdvice {
    std::string_view reason;
    std::string_view advice;
};

constexpr std::string_view listed_in_status = "`murla status` in the folder lists them.";

constexpr std::string_view move_it_out = "move it out of the sync root to stop this report";

// In this order: a text that holds two reasons gets the advice of the earlier one.
constexpr std::array<SkipAdvice, 15> skip_advice_table{{
    {"named pipes are not synced", move_it_out},
    {"sockets are not synced", move_it_out},
    {"character devices are not synced", move_it_out},
    {"block devices are not synced", move_it_out},
    {"another filesystem is mounted here; sync does not cross mounts", "sync that filesystem as its own root"},
    {"waiting for permission",
     "give this user access to it, or let the program that blocks it allow it; it is tried again by itself, "
     "and until then it stays as it was, never taken for deleted"},
    {"file keeps changing", "sync again once it has stopped changing"},
    {"vanished while being scanned", "sync again"},
    {"destination cannot represent this", "the server keeps the data; read it with `murla export`"},
    {"this filesystem cannot hold this name",
     "the server and other devices keep it, and it comes here once renamed there or the name in its way here "
     "is gone; read it with `murla export`"},
    {"something this device excludes is at that name",
     "move what is here, and the server's comes; or bring it in, by `murla include --merge` for a copy "
     "`murla status` lists as left here, or by changing the rule"},
    {"could not be read", "check the disk, then sync again"},
    {"this kind of entry is not synced here", move_it_out},
    {"the server has this name in another form, which this filesystem takes for the same name",
     "rename it here to the server's form, and the two merge; until then it does not go up, nor the server's "
     "come down"},
    {"this folder is read-only for you, so a change made here is not uploaded",
     "it stays here as it is; to keep it, move it out of the sync root, and the server's version comes back; "
     "or ask a manager of the folder for write access, and it goes up"},
}};

// Whether `reason` occurs in `text` right after ": ".
bool stands_after_colon(std::string_view text, std::string_view reason) {
    // Each occurrence is tried, the search restarting one past the last start. The at >= 2 guard
    // keeps substr inside the text. So "x: named pipes are not synced" matches, but the same
    // reason at the very start does not.
    for (std::size_t at = text.find(reason); at != std::string_view::npos; at = text.find(reason, at + 1)) {
        if (at >= 2 && text.substr(at - 2, 2) == ": ") return true;
    }
    return false;
}

void explain_by_state(const daemon::DaemonStatus& s, std::vector<ProblemView>& out) {
    // A "paused" state without paused_since is a pause the daemon made itself; a pause by the
    // person gets its own item in explain_status.
    if (s.state == "paused" && !s.paused_since) {
        out.push_back({fmt::format("Sync paused itself: {}", s.detail.value_or("no reason given")),
                       std::string(waits_for_person_text())});
    } else if (s.state == "partial") {
        out.push_back({fmt::format("Some changes did not sync: {}", s.detail.value_or("see below")),
                       "The daemon retries them; below is why each waits."});
    } else if (s.state == "error") {
        out.push_back({fmt::format("Sync failed: {}", s.detail.value_or("no reason given")),
                       "The daemon tries again, waiting up to a minute between tries; if it keeps failing, its log "
                       "says more."});
    }
}

// How many of a list as the hub keeps it are shown (at most `limit`), and how many more the daemon
// reported: those of the list beyond the limit and those the hub dropped.
struct Shown {
    std::size_t count = 0;
    std::uint64_t more = 0;
};
// For 30 listed, 5 dropped and a limit of 20, count is 20 and more is 15.
Shown shown_of(std::size_t listed, std::uint64_t dropped, std::size_t limit) {
    const std::size_t count = std::min(listed, limit);
    return {count, listed - count + dropped};
}

std::vector<ProblemView> explain_status(const hub::connection::Connected& connected, daemon::Time now,
                                        settings::Clock clock) {
    // Only reached through the Connected case, whose status is dereferenced without a check.
    const daemon::DaemonStatus& s = *connected.status;
    std::vector<ProblemView> out;
    // The items follow a fixed order: the state's item, the person's pause, the unreachable
    // server, the wait, unwatched folders, skips, then the not-applied items.
    explain_by_state(s, out);
    if (s.paused_since) {
        out.push_back({fmt::format("Paused by you since {}", format_local_time(*s.paused_since, now, clock)),
                       "Resume from the menu: what changed meanwhile is kept, and syncs then."});
    }
    if (s.feed_down) {
        out.push_back({fmt::format("The server cannot be reached: {}", *s.feed_down),
                       "Changes here are kept and wait, and go up once it answers: check the network or the server."});
    }
    if (s.waiting) {
        out.push_back({fmt::format("Changes wait until {}: {}", format_local_time(s.waiting->until, now, clock),
                                   s.waiting->why),
                       "Nothing to do: the daemon goes on by itself then."});
    }
    if (s.unwatched > 0) {
        out.push_back({fmt::format("{} folders are not watched, so changes in them wait for a full sync", s.unwatched),
                       s.watch_limit_reached ? "Raise fs.inotify.max_user_watches."
                                             : "The full sync the daemon runs regularly finds them."});
    }
    const Shown skips = shown_of(s.skips.size(), connected.skips_dropped, hub::hub_skips_limit);
    for (std::size_t i = 0; i < skips.count; ++i) {
        // Each shown skip keeps its own text; its advice is empty when no known reason stands
        // after ": " in it.
        out.push_back({s.skips[i], std::string(skip_advice(s.skips[i]))});
    }
    if (skips.more > 0) {
        out.push_back({fmt::format("And {} more skipped here", skips.more), std::string(listed_in_status)});
    }
    // The daemon's count may name more than it listed; a count below what it listed counts for no more.
    const Shown not_applied = shown_of(s.not_applied.size(), connected.not_applied_dropped, hub::hub_not_applied_limit);
    // Only the positions hub::newest_positions returns for the shown count are listed, so at most
    // that many items.
    for (const std::size_t i : hub::newest_positions(s.not_applied, not_applied.count)) {
        const daemon::NotApplied& item = s.not_applied[i];
        out.push_back({fmt::format("Not applied here: {}: {} (since {})", item.path, item.text,
                                   format_local_time(item.since, now, clock)),
                       "The server keeps it, so nothing is lost; this filesystem refused it here."});
    }
    const std::uint64_t listed = not_applied.count + not_applied.more;
    // Continuing the example above, listed is 35. A daemon count of 40 gives 20 more, and a count
    // of 10 still gives 15.
    const std::uint64_t not_applied_more = std::max(s.not_applied_count, listed) - not_applied.count;
    if (not_applied_more > 0) {
        out.push_back({fmt::format("And {} more not applied here", not_applied_more), std::string(listed_in_status)});
    }
    return out;
}

// A registry path that is not absolute names no one folder: the tray would look for it, and open
// it, below wherever it runs.
std::optional<ProblemView> explain_relative_path(const hub::RootState& root) {
    // Only a path that is not absolute yields a problem; any other path gives nothing here.
    if (platform::path_is_absolute(root.entry.path)) return std::nullopt;
    return ProblemView{fmt::format("This root's folder is not an absolute path: {}", registry::controls_shown(root.entry.path)),
                       "The tray neither reads nor opens a folder by such a path. Whatever added the root to "
                       "roots.json should name its whole path: `murla init` in the folder adds it again."};
}

// The registry problem, if any, then the item of the failed connection.
std::vector<ProblemView> explain_unconnected(const hub::RootState& root, ProblemView item) {
    std::vector<ProblemView> out;
    // The registry problem, when there is one, comes before the failure's own item.
    if (std::optional<ProblemView> registry_problem = explain_registry_problem(root)) {
        out.push_back(std::move(*registry_problem));
    }
    out.push_back(std::move(item));
    return out;
}

struct ExplainConnection {
    const hub::RootState& root;
    daemon::Time now;
    settings::Clock clock;

    // A root still connecting has no problems yet.
    std::vector<ProblemView> operator()(const hub::connection::Connecting&) const { return {}; }
    std::vector<ProblemView> operator()(const hub::connection::NotRunning& c) const {
        return explain_unconnected(
            root, {fmt::format("No daemon answers for this folder, since {}", format_local_time(c.since, now, clock)),
                   "Its changes are kept and wait until one runs: start the service that runs `murla daemon` here, "
                   "or run it."});
    }
    std::vector<ProblemView> operator()(const hub::connection::Untrusted& c) const {
        return explain_unconnected(root, {fmt::format("Its daemon's address is not to be trusted: {}", c.text),
                                          "Find what holds it: this user's daemon cannot answer there while it does."});
    }
    std::vector<ProblemView> operator()(const hub::connection::Unreachable& c) const {
        return explain_unconnected(root, {fmt::format("Its daemon cannot be reached: {}", c.text),
                                          "The tray tries again by itself; if it stays, the daemon's log says more."});
    }
    std::vector<ProblemView> operator()(const hub::connection::Connected& c) const {
        std::vector<ProblemView> out = explain_status(c, now, clock);
        // Its daemon may sync it, yet the tray finds no folder by such a path.
        if (std::optional<ProblemView> relative = explain_relative_path(root)) out.insert(out.begin(), std::move(*relative));
        return out;
    }
};

// The text with its first character upper-cased by the full Unicode mapping ("ß" becomes "SS").
std::string capitalise_first(std::string phrase) {
    if (phrase.empty()) return phrase;
    std::size_t end = 0;
    const char32_t first = utf8::next(phrase, end);
    // A replacement character that was not literally U+FFFD in the text marks invalid UTF-8, and
    // such a phrase is returned unchanged.
    if (first == utf8::replacement && phrase.compare(0, end, "\xEF\xBF\xBD") != 0) return phrase;

    // Two UTF-16 units hold any single code point.
    UChar in[2];
    int32_t in_length = 0;
    U16_APPEND_UNSAFE(in, in_length, static_cast<UChar32>(first));
    UChar upper[8];
    UErrorCode status = U_ZERO_ERROR;
    // If the upper case does not fit in 8 units, ICU reports a failure and the phrase is returned
    // as it was.
    const int32_t upper_length = u_strToUpper(upper, 8, in, in_length, "", &status);
    if (U_FAILURE(status)) return phrase;

    std::string out;
    for (int32_t i = 0; i < upper_length;) {
        UChar32 c = 0;
        U16_NEXT(upper, i, upper_length, c);
        utf8::append(out, static_cast<char32_t>(c));
    }
    // The rest of the phrase is appended unchanged, starting after the first character's bytes.
    out.append(phrase, end);
    return out;
}

}  // namespace

std::string_view waits_for_person_text() {
    return "It waits for a person: deal with the reason, and it goes on; `murla status` in the folder says what it "
           "would do.";
}

std::string_view skip_advice(std::string_view skip) {
    // The first table entry that matches wins, so the table's order decides between two reasons
    // found in one text.
    for (const SkipAdvice& pair : skip_advice_table) {
        if (stands_after_colon(skip, pair.reason)) return pair.advice;
    }
    return {};
}

std::vector<ProblemView> explain_root_state(const hub::RootState& root, daemon::Time now, settings::Clock clock) {
    // ExplainConnection has one overload per alternative of the connection variant.
    return std::visit(ExplainConnection{root, now, clock}, root.connection);
}

std::vector<ProblemView> explain_root_state(const hub::RootState& root) {
    return explain_root_state(root, hub::unix_now(), settings::clock_setting());
}

std::optional<ProblemView> explain_registry_problem(const hub::RootState& root) {
    // The path check comes first, because read_root_id is then given a path relative to wherever
    // the tray runs.
    if (std::optional<ProblemView> relative = explain_relative_path(root)) return relative;
    const std::string& path = root.entry.path;
    Result<std::string> id = registry::read_root_id(std::filesystem::path(path));
    // A failed read of the root id counts as the folder being missing or not a root, whatever the
    // cause.
    if (!id) {
        return ProblemView{fmt::format("This folder is not there, or not a root: {}", path),
                           "If its disk is not mounted, mount it: a daemon pauses rather than taking a missing folder "
                           "for deletes. If it is gone for good, Forget takes it off this list."};
    }
    if (*id != root.entry.root_id) {
        return ProblemView{fmt::format("Another root is at {} now", path),
                           "This one may have moved: `murla status` in the folder says which it is. If it is gone for "
                           "good, Forget takes it off this list."};
    }
    return std::nullopt;
}

std::string next_entry_text(ProblemView problem, const registry::RootEntry& root, bool several_roots) {
    // With a single root, the problem's text stands alone and the advice is dropped.
    if (!several_roots) return std::move(problem.what);
    return registry::named_menu_line(registry::root_display_name(root), problem.what);
}

std::string status_phrase_helper(bool several_roots, const registry::RootEntry& root, std::string phrase) {
    if (several_roots) return registry::named_menu_line(registry::root_display_name(root), phrase);
    // With a single root, the phrase is only capitalised; with several, the root's name comes
    // first and the phrase keeps its lower case.
    return capitalise_first(std::move(phrase));
}

}  // namespace murla::status
