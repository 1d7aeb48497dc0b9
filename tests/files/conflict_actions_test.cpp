#include "files/conflict_actions.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "files/files_fixture.h"
#include "hub/ask_lists.h"
#include "platform/desktop_sandbox.h"
#include "platform/file_manager_service.h"
#include "support/recorded_uri.h"
#include "support/temp_folder.h"
#include "support/test_daemon.h"

namespace murla::files {
namespace {

namespace fs = std::filesystem;
namespace step = test::step;
using test::ListedConflict;
using testing::read_file;
using testing::write_file;
using enum ConflictChoice;

[[maybe_unused]] const auto& sandbox = test::DesktopSandbox::get();

// The trashed item whose ".trashinfo" names `original`, if any.
std::optional<fs::path> in_trash(const fs::path& original) {
    const auto trash = test::DesktopSandbox::get().trash();
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(trash / "info", error)) {
        const std::string info = read_file(entry.path());
        const auto start = info.find("Path=");
        if (start == std::string::npos) continue;
        const std::string escaped = info.substr(start + 5, info.find('\n', start) - start - 5);
        gchar* plain = g_uri_unescape_string(escaped.c_str(), nullptr);
        const bool same = plain && original == plain;
        g_free(plain);
        if (same) return trash / "files" / entry.path().stem();
    }
    return std::nullopt;
}

class ConflictActions : public ::testing::Test {
protected:
    void SetUp() override {
        test::DesktopSandbox::get().forget_opened();
        root_ = test::DesktopSandbox::get().fresh_folder("Sync");
        test::add_root(hub_, id_, root_.string());
        copy_ = root_ / "docs" / "notes (conflict).txt";
        original_ = root_ / "docs" / "notes.txt";
    }
    void TearDown() override { set_keep_copy_test_hook({}); }

    // A daemon that lists these conflicts on every connection.
    std::unique_ptr<test::TestDaemon> listing(const std::vector<ListedConflict>& conflicts) {
        return std::make_unique<test::TestDaemon>(
            id_, std::vector<test::Script>{{step::ReadLine{}, step::Send{test::conflicts_line(conflicts)}}});
    }
    ListedConflict both() const { return {7, copy_.string(), original_.string()}; }
    void write_both() {
        write_file(copy_, "copy bytes");
        write_file(original_, "original bytes");
    }

    Result<std::string> resolve(ConflictChoice choice, std::uint64_t seq = 7) {
        return resolve_conflict(hub_, id_, seq, choice);
    }

    hub::Hub hub_;
    const std::string id_ = test::unique_root_id("conflict");
    fs::path root_;
    fs::path copy_;
    fs::path original_;
};

TEST_F(ConflictActions, KeepCopyTrashesTheOriginalAndGivesTheCopyItsName) {
    write_both();
    const auto daemon = listing({both()});
    const auto answer = resolve(KeepCopy);
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(*answer, "The copy is now " + original_.string() + ", and the original is in the Trash");
    EXPECT_EQ(read_file(original_), "copy bytes");
    EXPECT_FALSE(fs::exists(copy_));
    const auto trashed = in_trash(original_);
    ASSERT_TRUE(trashed);
    EXPECT_EQ(read_file(*trashed), "original bytes");
    EXPECT_EQ(daemon->received(0), "{\"op\":\"conflicts\"}\n");
    // The fresh list is in the hub too.
    const auto stored = hub::find_root_snapshot(hub_, id_)->conflicts;
    ASSERT_TRUE(stored && stored->result.ok());
    EXPECT_EQ(stored->result->size(), 1u);
}

TEST_F(ConflictActions, KeepCopyOfFoldersMovesTheWholeFolder) {
    write_file(root_ / "album (conflict)" / "a.jpg", "copy");
    write_file(root_ / "album" / "b.jpg", "original");
    const auto daemon = listing({{7, (root_ / "album (conflict)").string(), (root_ / "album").string()}});
    ASSERT_TRUE(resolve(KeepCopy).ok());
    EXPECT_EQ(read_file(root_ / "album" / "a.jpg"), "copy");
    EXPECT_FALSE(fs::exists(root_ / "album" / "b.jpg"));
    EXPECT_FALSE(fs::exists(root_ / "album (conflict)"));
}

TEST_F(ConflictActions, KeepCopyNeverReplacesAFileThatAppearedAtTheOriginalsPath) {
    write_both();
    const auto daemon = listing({both()});
    set_keep_copy_test_hook([&] { write_file(original_, "newcomer bytes"); });
    EXPECT_EQ(resolve(KeepCopy).error(), "the original is in the Trash, but the copy could not take its name (File "
                                         "exists (os error 17)): it is still at " + copy_.string());
    EXPECT_EQ(read_file(original_), "newcomer bytes");
    EXPECT_EQ(read_file(copy_), "copy bytes");
    const auto trashed = in_trash(original_);
    ASSERT_TRUE(trashed);
    EXPECT_EQ(read_file(*trashed), "original bytes");
}

TEST_F(ConflictActions, KeepCopyMovesNothingForVersionsOfDifferentKinds) {
    const testing::TempFolder elsewhere;
    struct Case {
        std::string name;
        std::function<void(const fs::path&, const fs::path&)> make;  // copy, original
    };
    const Case cases[] = {
        {"folder and file", [](auto& c, auto& o) { write_file(c / "x", "c"); write_file(o, "o"); }},
        {"file and folder", [](auto& c, auto& o) { write_file(c, "c"); write_file(o / "x", "o"); }},
        {"link and file", [&](auto& c, auto& o) { fs::create_symlink(o, c); write_file(o, "o"); }},
        {"link to a folder and folder",
         [&](auto& c, auto& o) { fs::create_directory_symlink(elsewhere.path(), c); write_file(o / "x", "o"); }},
        {"broken link and file", [&](auto& c, auto& o) { fs::create_symlink(root_ / "none", c); write_file(o, "o"); }},
    };
    int n = 0;
    for (const auto& c : cases) {
        const auto copy = root_ / ("kinds-" + std::to_string(++n) + " (conflict)");
        const auto original = root_ / ("kinds-" + std::to_string(n));
        c.make(copy, original);
        const auto daemon = listing({{7, copy.string(), original.string()}});
        EXPECT_EQ(resolve(KeepCopy).error(),
                  "the two are not of one kind, so one cannot take the other's place: open both, and move them by hand")
            << c.name;
        EXPECT_TRUE(fs::exists(fs::symlink_status(copy))) << c.name;
        EXPECT_TRUE(fs::exists(fs::symlink_status(original))) << c.name;
        EXPECT_FALSE(in_trash(original)) << c.name;
    }
}

TEST_F(ConflictActions, KeepCopyNeedsBothVersionsHere) {
    write_both();
    for (const ListedConflict& listed : {ListedConflict{7, copy_.string(), std::nullopt},
                                         ListedConflict{7, std::nullopt, original_.string()}}) {
        const auto daemon = listing({listed});
        EXPECT_EQ(resolve(KeepCopy).error(), "both versions must be on this device to put one in the other's place");
    }
    EXPECT_EQ(read_file(copy_), "copy bytes");
    EXPECT_EQ(read_file(original_), "original bytes");
}

TEST_F(ConflictActions, KeepOriginalTrashesTheCopy) {
    write_both();
    const auto daemon = listing({both()});
    EXPECT_EQ(resolve(KeepOriginal).value(), "notes (conflict).txt is in the Trash; the original stays");
    EXPECT_FALSE(fs::exists(copy_));
    EXPECT_EQ(read_file(original_), "original bytes");
    ASSERT_TRUE(in_trash(copy_));
    EXPECT_EQ(read_file(*in_trash(copy_)), "copy bytes");
}

TEST_F(ConflictActions, KeepOriginalFailsWithoutTheCopyOrWhenTheTrashRefuses) {
    {
        write_file(original_, "original bytes");
        const auto daemon = listing({{7, std::nullopt, original_.string()}});
        EXPECT_EQ(resolve(KeepOriginal).error(),
                  "the copy, notes (conflict).txt, is not on this device: deal with it on one that has it");
    }
    {
        // Named by the daemon, but gone from the disk meanwhile.
        const auto daemon = listing({both()});
        EXPECT_EQ(resolve(KeepOriginal).error(),
                  "the copy, notes (conflict).txt, is no longer on this device: nothing was moved");
    }
    EXPECT_EQ(read_file(original_), "original bytes");
}

// "show" looks at the disk right before it acts: the copy when it is there (a link counts, not
// followed), else the original when that is there.
TEST_F(ConflictActions, ShowSelectsTheCopyElseTheOriginalAsTheDiskHoldsThem) {
    const test::FileManagerService service(root_ / ".." / (root_.filename().string() + "-shown.log"));
    ASSERT_TRUE(service.ready()) << service.why();
    struct Case {
        const char* name;
        std::function<void()> make;
        ListedConflict listed;
        std::optional<fs::path> shown;  // none: refused as not here
    };
    const std::string not_here = "the copy, notes (conflict).txt, is not on this device: deal with it on one that has it";
    const std::vector<Case> cases = {
        {"both here", [&] { write_both(); }, both(), copy_},
        {"no copy named", [&] { write_both(); }, {7, std::nullopt, original_.string()}, original_},
        {"the copy named but gone", [&] { write_file(original_, "o"); }, both(), original_},
        {"the copy a broken link", [&] { fs::create_directories(copy_.parent_path()); fs::create_symlink(root_ / "none", copy_); },
         both(), copy_},
        {"neither named", [&] { write_both(); }, {7, std::nullopt, std::nullopt}, std::nullopt},
        {"both named, both gone", [] {}, both(), std::nullopt},
    };
    std::size_t shown_so_far = 0;
    for (const Case& c : cases) {
        fs::remove_all(root_);
        fs::create_directories(root_);
        c.make();
        const auto daemon = listing({c.listed});
        const auto answer = resolve(Show);
        const auto shown = service.shown();
        if (!c.shown) {
            EXPECT_EQ(answer.error(), not_here) << c.name;
            EXPECT_EQ(shown.size(), shown_so_far) << c.name;
            continue;
        }
        ASSERT_TRUE(answer.ok()) << c.name << ": " << answer.error();
        ASSERT_EQ(shown.size(), ++shown_so_far) << c.name;
        EXPECT_EQ(test::local_path(shown.back().substr(shown.back().find(' ') + 1)), c.shown->string()) << c.name;
    }
    EXPECT_TRUE(test::DesktopSandbox::get().opened().empty());
}

// "open_both" opens the versions that are there; for one that is not, it says so in plain words
// rather than pass on what the desktop says of a missing file.
TEST_F(ConflictActions, OpenBothOpensTheVersionsHereAndNamesTheOneThatIsNot) {
    struct Case {
        const char* name;
        bool copy_here;
        bool original_here;
        ListedConflict listed;
        std::string answer;
    };
    ListedConflict named_original = both();
    named_original.original_display = "docs/notes.txt";
    const std::vector<Case> cases = {
        {"both here", true, true, both(), ""},
        {"the copy gone", false, true, both(),
         "the copy, notes (conflict).txt, is no longer on this device, so only the original was opened"},
        {"the original gone", true, false, named_original,
         "the original, docs/notes.txt, is no longer on this device, so only the copy was opened"},
        {"the original gone, without a name", true, false, both(),
         "the original, " + original_.string() + ", is no longer on this device, so only the copy was opened"},
        {"no original named", true, true, {7, copy_.string(), std::nullopt},
         "the version it competes with is not on this device, so only the copy was opened"},
    };
    for (const Case& c : cases) {
        fs::remove_all(root_);
        test::DesktopSandbox::get().forget_opened();
        if (c.copy_here) write_file(copy_, "copy bytes");
        if (c.original_here) write_file(original_, "original bytes");
        const auto daemon = listing({c.listed});
        const auto answer = resolve(OpenBoth);
        ASSERT_TRUE(answer.ok()) << c.name << ": " << answer.error();
        EXPECT_EQ(*answer, c.answer) << c.name;
        std::set<std::string> expected;
        if (c.copy_here) expected.insert(copy_.string());
        if (c.original_here && c.listed.original) expected.insert(original_.string());
        std::set<std::string> opened;
        for (const auto& uri : test::DesktopSandbox::get().wait_for_opened(expected.size())) {
            opened.insert(test::local_path(uri));
        }
        EXPECT_EQ(opened, expected) << c.name;
    }
    {
        // Neither here: saying so rather than answering as if something opened.
        fs::remove_all(root_);
        const auto daemon = listing({both()});
        EXPECT_EQ(resolve(OpenBoth).error(),
                  "neither the copy, notes (conflict).txt, nor the version it competes with is on this device: deal "
                  "with it on one that has it");
    }
}

TEST_F(ConflictActions, OpenBothStopsAtTheFirstFailure) {
    // No program opens the original's kind of file; the copy is left unopened.
    const fs::path original = root_ / "docs" / "notes.murla-unknown";
    write_file(original, std::string("\x7f\x01\x02 bytes no program takes\x00", 26));
    write_file(copy_, "copy bytes");
    const auto daemon = listing({{7, copy_.string(), original.string()}});
    const auto refused = resolve(OpenBoth);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().rfind("the desktop could not open " + original.string() + ": ", 0), 0u)
        << refused.error();
    EXPECT_TRUE(test::DesktopSandbox::get().opened().empty());
}

// A version that may be there but cannot be looked up is named with the system's reason, not as
// gone; nothing moves and nothing opens.
TEST_F(ConflictActions, AVersionThatCannotBeLookedUpIsNamedWithTheReason) {
    const test::FileManagerService service(root_ / ".." / (root_.filename().string() + "-shown.log"));
    ASSERT_TRUE(service.ready()) << service.why();
    // The copy's folder is a link to itself: a lookup of anything in it fails, though the name is
    // there as far as anyone can tell.
    const fs::path loop = root_ / "loop";
    const fs::path copy = loop / "notes (conflict).txt";
    write_file(original_, "original bytes");
    fs::create_directory_symlink("loop", loop);
    for (const ConflictChoice choice : {Show, OpenBoth, KeepOriginal, KeepCopy}) {
        const auto daemon = listing({{7, copy.string(), original_.string()}});
        EXPECT_EQ(resolve(choice).error(),
                  "cannot look at the copy, notes (conflict).txt: Too many levels of symbolic links (os error 40)")
            << static_cast<int>(choice);
        EXPECT_EQ(read_file(original_), "original bytes");
        EXPECT_EQ(fs::read_symlink(loop), "loop");
    }
    EXPECT_TRUE(service.shown().empty());
    EXPECT_TRUE(test::DesktopSandbox::get().opened().empty());
    EXPECT_FALSE(in_trash(copy) || in_trash(original_));
}

TEST_F(ConflictActions, EveryChoiceRefusesAPathOutsideTheRoot) {
    const auto outside = test::DesktopSandbox::get().fresh_folder("Other");
    write_file(outside / "x.txt", "outside bytes");
    write_both();
    const std::string sibling = root_.string() + "2";
    write_file(fs::path(sibling) / "x.txt", "sibling bytes");
    const ListedConflict cases[] = {
        {7, (outside / "x.txt").string(), original_.string()},
        {7, copy_.string(), (outside / "x.txt").string()},
        {7, root_.string(), original_.string()},
        {7, sibling + "/x.txt", original_.string()},
        {7, (root_ / "docs" / ".." / ".." / "Other" / "x.txt").string(), original_.string()},
        {7, "docs/notes (conflict).txt", original_.string()},
    };
    for (const auto& listed : cases) {
        const auto bad = fs::path(*listed.copy) == copy_ ? *listed.original : *listed.copy;
        const auto daemon = listing({listed});
        for (const auto choice : {Show, OpenBoth, KeepOriginal, KeepCopy}) {
            EXPECT_EQ(resolve(choice).error(),
                      "the daemon named " + bad + " for a conflict, outside " + root_.string() + ": nothing done");
        }
    }
    EXPECT_EQ(read_file(outside / "x.txt"), "outside bytes");
    EXPECT_EQ(read_file(fs::path(sibling) / "x.txt"), "sibling bytes");
    EXPECT_EQ(read_file(copy_), "copy bytes");
    EXPECT_EQ(read_file(original_), "original bytes");
    EXPECT_TRUE(test::DesktopSandbox::get().opened().empty());
}

// Links inside the root, as a sync peer can make them, that lead elsewhere: a folder outside
// every root, "/", and a sibling root.
class LinksOutOfTheRoot : public ConflictActions {
protected:
    void SetUp() override {
        ConflictActions::SetUp();
        elsewhere_ = test::DesktopSandbox::get().fresh_folder("Elsewhere");
        sibling_ = fs::path(root_.string() + "-sibling");
        write_file(elsewhere_ / "victim.txt", "outside bytes");
        write_file(elsewhere_ / "victim2.txt", "outside bytes 2");
        write_file(sibling_ / "x.txt", "sibling bytes");
        write_both();
        fs::create_directory_symlink(elsewhere_, root_ / "out");
        fs::create_directory_symlink("/", root_ / "slash");
        fs::create_directory_symlink(sibling_, root_ / "sibling");
        // Out of the root and back in: resolved, this folder is the root's "docs".
        fs::create_directory_symlink(root_ / "docs", elsewhere_ / "back");
        fs::create_directory_symlink(elsewhere_ / "back", root_ / "round");
    }

    // Everything that must not change: the root, the folders elsewhere and the Trash.
    std::vector<std::map<std::string, std::string>> everything() const {
        return {test::tree_listing(root_), test::tree_listing(elsewhere_), test::tree_listing(sibling_),
                test::tree_listing(test::DesktopSandbox::get().trash())};
    }

    std::string refusal(const std::string& path) const {
        return "the daemon named " + path + " for a conflict, outside " + root_.string() + ": nothing done";
    }

    fs::path elsewhere_;
    fs::path sibling_;
};

TEST_F(LinksOutOfTheRoot, EveryChoiceRefusesAVersionWhoseFolderLeadsOut) {
    const std::string copy = copy_.string();
    const std::string original = original_.string();
    struct Case {
        const char* name;
        std::string copy;
        std::string original;
        std::string refused;  // the path the refusal names
    };
    const std::vector<Case> cases = {
        {"folder link out of the root", (root_ / "out" / "victim.txt").string(), original,
         (root_ / "out" / "victim.txt").string()},
        {"folder link out, as the original", copy, (root_ / "out" / "victim2.txt").string(),
         (root_ / "out" / "victim2.txt").string()},
        {"link to /", root_.string() + "/slash" + (elsewhere_ / "victim.txt").string(), original,
         root_.string() + "/slash" + (elsewhere_ / "victim.txt").string()},
        {"link to a sibling root", (root_ / "sibling" / "x.txt").string(), original,
         (root_ / "sibling" / "x.txt").string()},
        {"link to a sibling root, as the original", copy, (root_ / "sibling" / "x.txt").string(),
         (root_ / "sibling" / "x.txt").string()},
    };
    const auto before = everything();
    for (const Case& c : cases) {
        const auto daemon = listing({{7, c.copy, c.original}});
        for (const auto choice : {Show, OpenBoth, KeepOriginal, KeepCopy}) {
            EXPECT_EQ(resolve(choice).error(), refusal(c.refused)) << c.name << " " << static_cast<int>(choice);
        }
        // The menu's conflict is refused the same way.
        hub::store_open_conflicts(hub_, id_, std::vector<daemon::OpenConflict>{{7, 0, "laptop", c.copy, c.original,
                                                                                 "notes (conflict).txt", std::nullopt}});
        const bool copy_refused = c.refused == c.copy;
        if (copy_refused) {
            EXPECT_EQ(show_listed_conflict(hub_, id_, 7).error(), refusal(c.refused)) << c.name;
        }
    }
    EXPECT_EQ(everything(), before);
    EXPECT_TRUE(test::DesktopSandbox::get().opened().empty());
}

TEST_F(LinksOutOfTheRoot, AChainThatComesBackInsideActsInside) {
    {
        const auto daemon = listing({{7, (root_ / "round" / "notes (conflict).txt").string(), original_.string()}});
        const auto outside = test::tree_listing(elsewhere_);
        EXPECT_EQ(resolve(KeepCopy).value(),
                  "The copy is now " + original_.string() + ", and the original is in the Trash");
        EXPECT_EQ(read_file(original_), "copy bytes");
        EXPECT_FALSE(fs::exists(copy_));
        EXPECT_EQ(test::tree_listing(elsewhere_), outside);
    }
    {
        write_file(copy_, "second copy");
        const auto daemon = listing({{7, (root_ / "round" / "notes (conflict).txt").string(), original_.string()}});
        EXPECT_EQ(resolve(KeepOriginal).value(), "notes (conflict).txt is in the Trash; the original stays");
        EXPECT_FALSE(fs::exists(copy_));
        EXPECT_EQ(read_file(elsewhere_ / "victim.txt"), "outside bytes");
    }
}

TEST_F(LinksOutOfTheRoot, ALinkNamedAsTheCopyIsTrashedItself) {
    const fs::path link = root_ / "docs" / "victim (conflict).txt";
    fs::create_symlink(elsewhere_ / "victim.txt", link);
    const auto outside = test::tree_listing(elsewhere_);
    {
        // A link and a file are not of one kind: nothing moves.
        const auto daemon = listing({{7, link.string(), original_.string()}});
        EXPECT_EQ(resolve(KeepCopy).error(),
                  "the two are not of one kind, so one cannot take the other's place: open both, and move them by hand");
        EXPECT_TRUE(fs::is_symlink(link));
    }
    {
        const auto daemon = listing({{7, link.string(), original_.string()}});
        EXPECT_EQ(resolve(KeepOriginal).value(), "notes (conflict).txt is in the Trash; the original stays");
        EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
        const auto trashed = in_trash(link);
        ASSERT_TRUE(trashed);
        EXPECT_TRUE(fs::is_symlink(*trashed));
    }
    EXPECT_EQ(test::tree_listing(elsewhere_), outside);
    EXPECT_EQ(read_file(original_), "original bytes");
}

TEST_F(ConflictActions, TheConflictAndTheRootMustStillBeThere) {
    write_both();
    {
        const auto daemon = listing({{8, copy_.string(), original_.string()}});
        EXPECT_EQ(resolve(KeepCopy).error(), "that conflict is no longer open: it was dealt with meanwhile");
    }
    {
        test::TestDaemon daemon(id_, {{step::ReadLine{}, step::Send{test::error_line("the history is busy")}}});
        EXPECT_EQ(resolve(KeepCopy).error(), "the history is busy");
    }
    {
        const auto daemon = listing({both()});
        EXPECT_EQ(resolve_conflict(hub_, "no-such-root", 7, KeepCopy).error(), "that root is no longer in the registry");
        EXPECT_EQ(daemon->connections(), 0u);
    }
    EXPECT_EQ(read_file(copy_), "copy bytes");
    EXPECT_EQ(read_file(original_), "original bytes");
}

// A daemon whose list was rebuilt numbers its conflicts afresh: seq 3, shown as c's pair, now names
// the notes/a pair; or it gives seq 3 to a conflict made again between the same two names. An
// action that names what the person saw moves nothing of another conflict.
TEST_F(ConflictActions, ActsOnlyOnTheConflictThatStillShowsWhatWasSeen) {
    const fs::path a_copy = root_ / "notes" / "a (conflicted copy laptop).txt";
    const fs::path a = root_ / "notes" / "a.txt";
    const fs::path c_copy = root_ / "c (conflicted copy).txt";
    const fs::path c = root_ / "c.txt";
    const auto write_pairs = [&] {
        for (const fs::path& path : {a_copy, a, c_copy, c}) write_file(path, path.filename().string());
    };
    const ListedConflict renumbered{3, a_copy.string(), a.string(), "notes/a (conflicted copy laptop).txt", "notes/a.txt"};
    const ShownConflict c_shown{"c (conflicted copy).txt", "c.txt", 1700000000, "laptop"};
    const ShownConflict a_shown{"notes/a (conflicted copy laptop).txt", "notes/a.txt", 1700000000, "laptop"};
    // The same two names, made again a day later on another device: another conflict.
    ListedConflict made_again = renumbered;
    made_again.time += 86400;
    made_again.device_name = "desktop";
    ListedConflict made_again_here = renumbered;
    made_again_here.time += 86400;
    ListedConflict made_elsewhere = renumbered;
    made_elsewhere.device_name = "desktop";
    struct Case {
        const char* name;
        ConflictChoice choice;
        ListedConflict listed;
        std::optional<ShownConflict> shown;
        bool acts;
    };
    ListedConflict without_original_name = renumbered;
    without_original_name.original_display.reset();
    const std::vector<Case> cases = {
        {"keep the original, another pair's names", KeepOriginal, renumbered, c_shown, false},
        {"keep the copy, another pair's names", KeepCopy, renumbered, c_shown, false},
        {"show, another pair's names", Show, renumbered, c_shown, false},
        {"keep the copy, the original's name shown where the list has none", KeepCopy, without_original_name, a_shown,
         false},
        {"keep the copy, no original's name shown where the list has one", KeepCopy, renumbered,
         ShownConflict{a_shown.copy_display, std::nullopt, a_shown.time, a_shown.device_name}, false},
        {"keep the original, the names seen, made again on another device", KeepOriginal, made_again, a_shown, false},
        {"keep the copy, the names seen, made again on another device", KeepCopy, made_again, a_shown, false},
        {"keep the original, made again later on the same device", KeepOriginal, made_again_here, a_shown, false},
        {"keep the original, made at the same time on another device", KeepOriginal, made_elsewhere, a_shown, false},
        {"open both, made again", OpenBoth, made_again, a_shown, false},
        {"keep the original, the names seen", KeepOriginal, renumbered, a_shown, true},
        {"keep the copy, the names seen", KeepCopy, renumbered, a_shown, true},
        {"keep the copy, no original's name on either side", KeepCopy, without_original_name,
         ShownConflict{a_shown.copy_display, std::nullopt, a_shown.time, a_shown.device_name}, true},
        {"keep the original, made again, all of it seen", KeepOriginal, made_again,
         ShownConflict{a_shown.copy_display, a_shown.original_display, made_again.time, "desktop"}, true},
        {"keep the copy, no names: the seq alone", KeepCopy, renumbered, std::nullopt, true},
    };
    for (const Case& k : cases) {
        fs::remove_all(root_);
        write_pairs();
        const auto before = test::tree_listing(root_);
        const auto daemon = listing({k.listed});
        const auto answer = resolve_conflict(hub_, id_, 3, k.choice, k.shown);
        if (!k.acts) {
            EXPECT_EQ(answer.error(), conflict_changed_text) << k.name;
            EXPECT_EQ(test::tree_listing(root_), before) << k.name;
            EXPECT_FALSE(in_trash(a_copy) || in_trash(a)) << k.name;
            EXPECT_TRUE(test::DesktopSandbox::get().opened().empty()) << k.name;
            continue;
        }
        ASSERT_TRUE(answer.ok()) << k.name << ": " << answer.error();
        // The pair the person saw was acted on, and c's pair is untouched.
        EXPECT_EQ(read_file(c_copy), c_copy.filename().string()) << k.name;
        EXPECT_EQ(read_file(c), c.filename().string()) << k.name;
        EXPECT_FALSE(fs::exists(a_copy)) << k.name;
        if (k.choice == KeepCopy) {
            EXPECT_EQ(read_file(a), a_copy.filename().string()) << k.name;
            ASSERT_TRUE(in_trash(a)) << k.name;
            fs::remove(*in_trash(a));
        } else {
            ASSERT_TRUE(in_trash(a_copy)) << k.name;
            fs::remove(*in_trash(a_copy));
        }
    }
}

// A version named by the daemon but gone from the disk since: that is the reason given, and
// nothing moves.
TEST_F(ConflictActions, KeepCopyNamesTheVersionThatIsNoLongerHere) {
    struct Case {
        const char* name;
        bool copy_here;
        std::optional<std::string> original_display;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"copy gone", false, std::nullopt,
         "the copy, notes (conflict).txt, is no longer on this device, so it cannot take the original's place: "
         "nothing was moved"},
        {"original gone", true, "docs/notes.txt",
         "the original, docs/notes.txt, is no longer on this device, so the copy cannot take its place: nothing was "
         "moved"},
        {"original gone, shown without a name", true, std::nullopt,
         "the original, " + original_.string() +
             ", is no longer on this device, so the copy cannot take its place: nothing was moved"},
    };
    for (const Case& c : cases) {
        fs::remove_all(root_);
        write_file(c.copy_here ? copy_ : original_, "the one left");
        const auto before = test::tree_listing(root_);
        ListedConflict listed = both();
        listed.original_display = c.original_display;
        const auto daemon = listing({listed});
        EXPECT_EQ(resolve(KeepCopy).error(), c.refusal) << c.name;
        EXPECT_EQ(test::tree_listing(root_), before) << c.name;
        EXPECT_FALSE(in_trash(copy_) || in_trash(original_)) << c.name;
    }
}

TEST(ConflictChoice, IsReadFromThePagesWordsExactly) {
    EXPECT_EQ(conflict_choice_from_text("show"), Show);
    EXPECT_EQ(conflict_choice_from_text("open_both"), OpenBoth);
    EXPECT_EQ(conflict_choice_from_text("keep_original"), KeepOriginal);
    EXPECT_EQ(conflict_choice_from_text("keep_copy"), KeepCopy);
    for (const char* other : {"Show", "keep copy", "", "keep_copy "}) EXPECT_FALSE(conflict_choice_from_text(other));
}

TEST(TrashRenameError, NamesTheErrorAndThePlainPathOfTheCopy) {
    EXPECT_EQ(trash_rename_error("/r/a (conflict)", "File exists (os error 17)"),
              "the original is in the Trash, but the copy could not take its name (File exists (os error 17)): it is "
              "still at /r/a (conflict)");
}

class ListedConflicts : public ConflictActions {
protected:
    void list(std::vector<daemon::OpenConflict> conflicts) { hub::store_open_conflicts(hub_, id_, std::move(conflicts)); }
    daemon::OpenConflict conflict(std::optional<fs::path> copy, std::optional<fs::path> original) {
        daemon::OpenConflict c;
        c.seq = 7;
        c.copy_display = "notes (conflict).txt";
        if (copy) c.copy = copy->string();
        if (original) c.original = original->string();
        return c;
    }
};

TEST_F(ListedConflicts, ShowsTheListedCopyElseTheOriginal) {
    const test::FileManagerService service(root_ / "shown.log");
    ASSERT_TRUE(service.ready()) << service.why();
    write_both();
    list({conflict(copy_, original_)});
    ASSERT_TRUE(show_listed_conflict(hub_, id_, 7).ok());
    list({conflict(std::nullopt, original_)});
    ASSERT_TRUE(show_listed_conflict(hub_, id_, 7).ok());
    std::vector<std::string> shown;
    for (const auto& line : service.shown()) shown.push_back(test::local_path(line.substr(line.find(' ') + 1)));
    EXPECT_EQ(shown, (std::vector<std::string>{copy_.string(), original_.string()}));
}

TEST_F(ListedConflicts, OpensTheFolderOfACopyDeletedMeanwhile) {
    fs::create_directories(root_ / "docs");
    list({conflict(copy_, original_)});
    ASSERT_TRUE(show_listed_conflict(hub_, id_, 7).ok());
    const auto opened = test::DesktopSandbox::get().wait_for_opened(1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(test::local_path(opened[0]), (root_ / "docs").string());
}

TEST_F(ListedConflicts, FailsForWhatIsNoLongerListedOrNotHere) {
    const auto no_longer = "that conflict is no longer listed: it was dealt with meanwhile";
    EXPECT_EQ(show_listed_conflict(hub_, id_, 7).error(), no_longer);  // never fetched
    hub::store_open_conflicts(hub_, id_, fail("the daemon is busy"));
    EXPECT_EQ(show_listed_conflict(hub_, id_, 7).error(), no_longer);
    list({conflict(copy_, original_)});
    EXPECT_EQ(show_listed_conflict(hub_, id_, 8).error(), no_longer);
    EXPECT_EQ(show_listed_conflict(hub_, "no-such-root", 7).error(), "that root is no longer in the registry");

    list({conflict(std::nullopt, std::nullopt)});
    EXPECT_EQ(show_listed_conflict(hub_, id_, 7).error(),
              "neither the copy, notes (conflict).txt, nor the version it competes with is on this device: deal with "
              "it on one that has it");
    list({conflict(fs::path("/etc/hostname"), original_)});
    EXPECT_EQ(show_listed_conflict(hub_, id_, 7).error(),
              "the daemon named /etc/hostname for a conflict, outside " + root_.string() + ": nothing done");
    EXPECT_TRUE(test::DesktopSandbox::get().opened().empty());
}

}  // namespace
}  // namespace murla::files
