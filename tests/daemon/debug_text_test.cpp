/*
 * Checks the debug texts of daemon replies: each reply kind is read from a wire line and printed,
 * and strings are escaped. The expected texts show the print's shape. Structs print as their name
 * with fields in braces, optional members as Some or None, and enum values by name. Every field is
 * printed even when the line left it out, with its default. A second test takes plain strings
 * through append_debug_text and checks which characters stay as they are and which are escaped.
 */
#include <string>

#include <gtest/gtest.h>

#include "json/debug_text.h"
#include "daemon/record_schemas.h"
#include "daemon/reply.h"

namespace murla::daemon {
namespace {

// The line must parse; the test compares the printed parsed reply, not the raw line.
std::string debug_of_line(const std::string& line) { return debug_text(parse_reply_line(line).value()); }

TEST(DebugText, EachReplyKind) {
    struct Case {
        std::string line;
        std::string text;
    };
    // The error case escapes the inner quotes again. Deleted and undeleted items are arrays on the
    // wire, read by position into named fields. The unknown badge "nope" reads as Other rather
    // than failing, and the bare badges_changed gets all false and no paths. In the status case,
    // members missing from the line print their defaults, the progress array's null becomes
    // reading None, the phase "x" becomes Other, and "off" becomes the policy Off.
    const Case cases[] = {
        {R"({"reply":"done"})", "Done"},
        {R"({"reply":"error","text":"no \"x\""})", R"(Error { text: "no \"x\"" })"},
        {R"({"reply":"conflicts","open":[]})", "Conflicts { open: [] }"},
        {R"({"reply":"conflicts","open":[{"seq":1,"time":-2,"device_name":"d","copy":"/c","copy_display":"c"}]})",
         R"(Conflicts { open: [OpenConflict { seq: 1, time: -2, device_name: "d", copy: Some("/c"), original: None, )"
         R"(copy_display: "c", original_display: None }] })"},
        {R"({"reply":"deleted","head":9,"items":[["i",1,2,"d","p","symlink",3,4,true]]})",
         R"(Deleted { head: 9, items: [DeletedItem { id: "i", seq: 1, time: 2, device_name: "d", path: "p", )"
         R"(kind: Symlink, bytes: 3, files: 4, folder_gone: true }] })"},
        {R"({"reply":"undeleted","seqs":[1,2],"items":[["i","p","w",false,0]],"already":["a"]})",
         R"(Undeleted { seqs: [1, 2], items: [UndeletedItem { id: "i", path: "p", was: "w", renamed: false, )"
         R"(objects: 0 }], already: ["a"] })"},
        {R"({"reply":"sign_in_link","url":"https://s/x?a=1"})", R"(SignInLink { url: "https://s/x?a=1" })"},
        {R"({"reply":"badges","folder":"f","badge":"nope","entries":[{"name":"n","badge":"warning"}]})",
         R"(Badges(Badges { folder: "f", badge: Some(Other), entries: [BadgeEntry { name: "n", badge: Warning }] }))"},
        {R"({"reply":"badges_changed"})", "BadgesChanged { all: false, paths: [] }"},
        {R"({"reply":"status","pid":7,"state":"paused","last_sync":1,"last_synced":0,"head":2,"syncs":3,"watched":4,)"
         R"("unwatched":0,"watch_limit_reached":false,"skips":["s"],"waiting":{"until":5,"why":"w"},)"
         R"("recent":[{"time":1,"direction":"down","change":"moved","path":"a","to":"b"}],)"
         R"("progress":[1,2,"x",3,4,5,6,7,null,0,8,9,10,11,12,13,-3],"update":{"policy":"off"}})",
         R"(Status(DaemonStatus { pid: 7, state: "paused", detail: None, last_sync: 1, last_synced: 0, head: 2, )"
         R"(syncs: 3, watched: 4, unwatched: 0, watch_limit_reached: false, feed_down: None, skips: ["s"], )"
         R"(waiting: Some(Waiting { until: 5, why: "w" }), not_applied: [], not_applied_count: 0, paused_since: None, )"
         R"(syncing: false, progress: Some(Progress { started: 1, round: 2, phase: Other, phase_since: 3, entries: 4, )"
         R"(entries_known: 5, files_read: 6, bytes_read: 7, reading: None, reading_size: 0, done: 8, total: 9, )"
         R"(downloaded: 10, to_download: 11, uploaded: 12, to_upload: 13, moved: -3 }), recent: [Activity { time: 1, )"
         R"(direction: Down, change: Moved, path: "a", to: Some("b") }], root: "", root_id: "", server: "", )"
         R"(version: "", update: Some(Status { policy: Off, checked: 0, latest: None, answered: None, )"
         R"(unanswered: None, available: None, waits: None, installed: None, installed_at: 0, error: None, )"
         R"(error_since: 0, rejected: [], tried: 0 }) }))"},
    };
    for (const Case& c : cases) EXPECT_EQ(debug_of_line(c.line), c.text);
}

TEST(DebugText, TextEscapes) {
    struct Case {
        std::string text;
        std::string debug;
    };
    const Case cases[] = {
        {"plain é 中 😀 it's", "\"plain é 中 😀 it's\""},
        {"\"\\\t\n\r", R"("\"\\\t\n\r")"},
        {std::string("a\0b", 3), R"("a\0b")"},
        {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
        {"\u00ad\u200b\u2028\u2029", R"("\u{ad}\u{200b}\u{2028}\u{2029}")"},  // format and separators
        {"a\u00a0b\u3000", R"("a\u{a0}b\u{3000}")"},                          // spaces other than the plain one
        {"\ue000\U0010fffd", R"("\u{e000}\u{10fffd}")"},                      // private use
        {"e\u0301", R"("e\u{301}")"},                                          // grapheme-extending mark
        {"\U000e0100", R"("\u{e0100}")"},                                      // variation selector
        {"\U0003ffff", R"("\u{3ffff}")"},                                      // unassigned
    };
    for (const Case& c : cases) {
        std::string out;
        // `out` starts empty, so what was appended is the whole debug text.
        append_debug_text(out, c.text);
        EXPECT_EQ(out, c.debug);
    }
}

}  // namespace
}  // namespace murla::daemon
