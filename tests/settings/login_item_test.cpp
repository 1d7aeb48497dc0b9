#include "settings/login_item.h"

#include <gtest/gtest.h>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/program_file.h"
#include "platform/run_key.h"
#include "settings/scoped_env.h"
#include "support/other_user.h"
#include "support/temp_folder.h"

namespace murla::settings {
namespace {

namespace fs = std::filesystem;
using murla::testing::read_file;
using murla::testing::write_file;

std::string entry(std::string_view name, std::string_view exec) {
    return "[Desktop Entry]\nType=Application\nName=" + std::string(name) + "\nExec=" + std::string(exec) +
           "\nX-GNOME-Autostart-enabled=true\n";
}

class LoginItemTest : public ::testing::Test {
protected:
    LoginItemTest() { env_.set("XDG_CONFIG_HOME", (folder_ / "config").string()); }

    fs::path autostart() const { return folder_ / "config" / "autostart"; }
    fs::path item() const { return autostart() / "murla-tray.desktop"; }
    fs::path legacy() const { return autostart() / "murla.desktop"; }
    static std::string program() { return platform::current_exe_path().value().string(); }
    static std::string quoted_program() { return "\"" + program() + "\""; }

    murla::testing::TempFolder folder_;
    murla::testing::ScopedEnv env_;
};

TEST_F(LoginItemTest, TheAutostartFolderFollowsTheEnvironment) {
    struct Case {
        std::optional<std::string> config_home;
        std::optional<std::string> home;
        std::optional<fs::path> folder;
    };
    const Case cases[] = {
        {"/cfg", "/home/u", fs::path("/cfg/autostart")},
        {"", "/home/u", fs::path("/home/u/.config/autostart")},
        {"relative/cfg", "/home/u", fs::path("/home/u/.config/autostart")},
        {std::nullopt, "/home/u", fs::path("/home/u/.config/autostart")},
        {"/cfg", std::nullopt, fs::path("/cfg/autostart")},
        {std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, "", std::nullopt},
    };
    for (const Case& c : cases) {
        murla::testing::ScopedEnv env;
        c.config_home ? env.set("XDG_CONFIG_HOME", *c.config_home) : env.unset("XDG_CONFIG_HOME");
        c.home ? env.set("HOME", *c.home) : env.unset("HOME");
        EXPECT_EQ(platform::autostart_dir(), c.folder) << c.config_home.value_or("-") << " " << c.home.value_or("-");
    }
}

TEST_F(LoginItemTest, OnWritesAMinimalEntryWithTheQuotedProgramPath) {
    for (int round = 0; round < 2; ++round) {  // on twice writes the same twice
        const Result<void> on = set_login_item(true);
        ASSERT_TRUE(on.ok()) << on.error();
        EXPECT_EQ(read_file(item()), entry("Murla Tray", quoted_program()));
        EXPECT_EQ(read_run_value("Murla Tray"), quoted_program());
        EXPECT_TRUE(login_item_on());
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(autostart()), fs::directory_iterator()), 1);
    ASSERT_TRUE(set_login_blocking(false).ok());
    EXPECT_FALSE(fs::exists(item()));
    EXPECT_EQ(read_run_value("Murla Tray"), std::nullopt);
    EXPECT_FALSE(login_item_on());
}

TEST_F(LoginItemTest, OffWhenNothingIsThereSucceedsAndMakesNothing) {
    EXPECT_TRUE(set_login_item(false).ok());
    EXPECT_FALSE(fs::exists(autostart()));
    EXPECT_TRUE(delete_run_value("Murla Tray").ok());
    EXPECT_FALSE(login_item_on());
}

TEST_F(LoginItemTest, TheOlderValueIsRemovedFirstWhenItIsOurs) {
    struct Case {
        std::string name;
        std::string legacy_exec;
        bool ours;
    };
    const std::vector<Case> cases = {
        {"our program in capitals with an argument", "\"/OPT/Murla/MURLA-TRAY\" --minimized", true},
        {"our program, plain", "/usr/bin/murla-tray", true},
        {"named anywhere in the text", "env X=1 /home/u/bin/murla-tray-0.1.28", true},
        {"another program", "\"/usr/bin/murla\" daemon", false},
        {"close but not the name", "/usr/bin/murla_tray", false},
    };
    for (const Case& c : cases) {
        for (const bool on : {true, false}) {
            fs::create_directories(autostart());
            write_file(legacy(), entry("Murla", c.legacy_exec));
            EXPECT_EQ(legacy_login_value_is_ours(), c.ours) << c.name;
            EXPECT_EQ(login_item_on(), c.ours) << c.name;
            ASSERT_TRUE(set_login_item(on).ok()) << c.name;
            EXPECT_EQ(fs::exists(legacy()), !c.ours) << c.name << " on=" << on;
            EXPECT_EQ(fs::exists(item()), on) << c.name << " on=" << on;
            if (!c.ours) {
                EXPECT_EQ(read_file(legacy()), entry("Murla", c.legacy_exec)) << c.name;
            }
            fs::remove_all(autostart());
        }
    }
}

TEST_F(LoginItemTest, AFailedRemovalOfTheOlderValueStopsTheChange) {
    // Another user may read the older entry (so it counts as ours) but not delete it.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    fs::create_directories(autostart());
    write_file(legacy(), entry("Murla", "\"/usr/bin/murla-tray\""));
    for (const fs::path& path : {folder_.path(), folder_ / "config", autostart()})
        fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    if (const auto why = murla::testing::why_other_user_cannot_reach(autostart())) GTEST_SKIP() << *why;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!murla::testing::become_other_user()) ::_exit(10);
        if (!legacy_login_value_is_ours()) ::_exit(11);
        for (const bool on : {true, false}) {
            const Result<void> changed = set_login_item(on);
            if (changed.ok()) ::_exit(12);
            if (changed.error() != "cannot change the autostart entry: Permission denied (os error 13)") ::_exit(13);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no other user, 11: not ours, 12: changed, 13: other text";
    EXPECT_TRUE(fs::exists(legacy()));
    EXPECT_FALSE(fs::exists(item()));
}

TEST_F(LoginItemTest, AnEntryWithoutAnExecLineIsNotReadableAsText) {
    fs::create_directories(autostart());
    struct Case {
        std::string text;
        std::optional<std::string> value;
    };
    const std::vector<Case> cases = {
        {"[Desktop Entry]\nType=Application\nName=Murla Tray\n", std::nullopt},
        {"", std::nullopt},
        {"[Other Group]\nExec=/usr/bin/murla-tray\n", std::nullopt},
        {"[Desktop Entry]\nExec = \"/a b/murla-tray\"  \r\n[Desktop Action x]\nExec=other\n", "\"/a b/murla-tray\""},
        {"[Desktop Action x]\nExec=other\n[Desktop Entry]\nExec=\n", ""},
        {"[Desktop Entry]\nExec=/caf\xff/murla-tray\n", "/caf\xef\xbf\xbd/murla-tray"},
    };
    for (const Case& c : cases) {
        write_file(item(), c.text);
        EXPECT_EQ(read_run_value("Murla Tray"), c.value) << c.text;
        EXPECT_EQ(login_item_on(), c.value.has_value()) << c.text;
    }
    // Unreadable as text but there: off switches it off all the same.
    write_file(item(), "[Desktop Entry]\nName=Murla Tray\n");
    ASSERT_TRUE(set_login_item(false).ok());
    EXPECT_FALSE(fs::exists(item()));
}

// Whether a desktop starts the entry at login, as GIO reads it: not hidden (deleted under the
// autostart rules) and not switched off in the startup settings.
bool desktop_starts(const fs::path& file) {
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(file.c_str());
    if (info == nullptr) return false;
    const bool hidden = g_desktop_app_info_get_is_hidden(info);
    const bool switched_off = g_desktop_app_info_has_key(info, "X-GNOME-Autostart-enabled") &&
                              !g_desktop_app_info_get_boolean(info, "X-GNOME-Autostart-enabled");
    g_object_unref(info);
    return !hidden && !switched_off;
}

// An entry that the desktop switched off starts nothing, so the item reads as off; switching it on
// leaves an entry that starts the tray, and off removes it. The older entry counts the same way.
TEST_F(LoginItemTest, AnEntryTheDesktopSwitchedOffReadsAsOff) {
    struct Case {
        std::string name;
        std::string extra;  // after the entry's own lines
        bool on;
    };
    const std::vector<Case> cases = {
        {"hidden", "Hidden=true\n", false},
        {"switched off in the startup settings", "X-GNOME-Autostart-enabled=false\n", false},
        {"switched off, blanks around the key", "X-GNOME-Autostart-enabled = false\r\n", false},
        {"both", "Hidden=true\nX-GNOME-Autostart-enabled=false\n", false},
        {"hidden after a switched-on key", "X-GNOME-Autostart-enabled=true\nHidden=true\n", false},
        {"not hidden", "Hidden=false\n", true},
        {"switched on", "", true},
        {"the keys in an action's group only",
         "[Desktop Action quiet]\nName=Quiet\nExec=/bin/true\nHidden=true\nX-GNOME-Autostart-enabled=false\n", true},
        {"a value that is not a boolean's", "Hidden=yes\n", true},
    };
    // The older entry is the tray's when it names "murla-tray"; the desktop takes only an entry
    // whose program is there.
    const fs::path older_program = folder_ / "bin" / "murla-tray";
    fs::create_directories(older_program.parent_path());
    fs::create_symlink(program(), older_program);
    for (const bool older : {false, true}) {
        const fs::path file = older ? legacy() : item();
        const std::string value_name = older ? "Murla" : "Murla Tray";
        const std::string exec = older ? "\"" + older_program.string() + "\"" : quoted_program();
        for (const Case& c : cases) {
            const std::string label = c.name + (older ? " (older entry)" : "");
            fs::create_directories(autostart());
            // The desktop's own rewrite replaces the switched-on key.
            std::string text = entry(value_name, exec);
            if (c.extra.find("X-GNOME-Autostart-enabled") != std::string::npos) {
                text.erase(text.find("X-GNOME-Autostart-enabled=true\n"));
            }
            write_file(file, text + c.extra);
            ASSERT_EQ(desktop_starts(file), c.on) << label;
            EXPECT_EQ(login_item_on(), c.on) << label;
            EXPECT_EQ(platform::run_key_switched_off(value_name), !c.on) << label;

            ASSERT_TRUE(set_login_item(true).ok()) << label;
            EXPECT_TRUE(login_item_on()) << label;
            EXPECT_TRUE(desktop_starts(item())) << label;
            EXPECT_EQ(read_file(item()), entry("Murla Tray", quoted_program())) << label;
            EXPECT_FALSE(fs::exists(legacy())) << label;

            write_file(file, text + c.extra);
            ASSERT_TRUE(set_login_item(false).ok()) << label;
            EXPECT_FALSE(fs::exists(file)) << label;
            EXPECT_FALSE(login_item_on()) << label;
            fs::remove_all(autostart());
        }
    }
}

TEST_F(LoginItemTest, RefusalsGiveTheSystemsText) {
    // The autostart folder cannot be made where a file stands; such a place holds no entry, so
    // switching the item off succeeds.
    write_file(folder_ / "config", "a file");
    const Result<void> on = set_login_item(true);
    ASSERT_FALSE(on.ok());
    EXPECT_EQ(on.error(), "cannot change the autostart entry: Not a directory (os error 20)");
    EXPECT_TRUE(set_login_item(false).ok());
    fs::remove(folder_ / "config");
    write_file(autostart(), "a file where the folder should be");
    EXPECT_TRUE(set_login_item(false).ok());
    EXPECT_TRUE(delete_run_value("Murla").ok());
    EXPECT_FALSE(login_item_on());
    fs::remove(autostart());

    // The entry's place is taken by a folder: the atomic write cannot replace it.
    fs::create_directories(item() / "inside");
    const Result<void> blocked = set_login_item(true);
    ASSERT_FALSE(blocked.ok());
    EXPECT_EQ(blocked.error(), "cannot change the autostart entry: Is a directory (os error 21)");
    const Result<void> off = set_login_item(false);
    ASSERT_FALSE(off.ok());
    EXPECT_EQ(off.error(), "cannot change the autostart entry: Is a directory (os error 21)");
    EXPECT_TRUE(fs::is_directory(item() / "inside"));
}

TEST_F(LoginItemTest, WithoutAHomeNothingCanBeWritten) {
    env_.unset("XDG_CONFIG_HOME").unset("HOME");
    EXPECT_EQ(read_run_value("Murla Tray"), std::nullopt);
    EXPECT_TRUE(set_login_item(false).ok());
    const Result<void> on = set_login_item(true);
    ASSERT_FALSE(on.ok());
    EXPECT_EQ(on.error(), "cannot change the autostart entry: No such file or directory (os error 2)");
}

TEST_F(LoginItemTest, DataWithALineBreakIsRefused) {
    const platform::RunKeyOutcome refused = platform::run_key_write(
        "Murla Tray", "\"/a\nExec=/evil\"", [](const fs::path&, std::string_view) { return Result<void>(); });
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->code, EINVAL);
    EXPECT_EQ(refused->text, "Invalid argument (os error 22)");
    EXPECT_FALSE(fs::exists(item()));
}

TEST_F(LoginItemTest, TheCommandIsOneQuotedArgumentWithTheEntrysEscapes) {
    struct Case {
        std::string path;
        std::string data;
    };
    const Case cases[] = {
        {"/opt/murla/murla-tray", R"("/opt/murla/murla-tray")"},
        {"/a b/murla-tray", R"("/a b/murla-tray")"},
        {"/a\"b/murla-tray", R"("/a\\"b/murla-tray")"},
        {"/a\\b/murla-tray", R"("/a\\\\b/murla-tray")"},
        {"/a`b$c/murla-tray", R"("/a\\`b\\$c/murla-tray")"},
        {"/100%/%f/murla-tray", R"(sh -c "exec \\"\\$0\\"" "/100%%/%%f/murla-tray")"},
        {"/a\"b%/murla-tray", R"(sh -c "exec \\"\\$0\\"" "/a\\"b%%/murla-tray")"},
        {"/a\tb/murla-tray", R"("/a\tb/murla-tray")"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::run_value_data_for(c.path), c.data) << c.path;
}

// The tray's stand-in, copied to `program`, switches its login item on; then the desktop starts
// the entry as it does at login. The program that starts must be that copy, with no argument.
class LoginItemLaunch : public LoginItemTest {
protected:
    // Runs the stand-in at `program` with the arguments; its exit code, or -1.
    static int run_probe(const fs::path& program, std::vector<std::string> args = {}) {
        std::vector<std::string> argv_text = {program.string()};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& text : argv_text) argv.push_back(text.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

    // Starts the entry through GIO, as the desktop does; what the started program wrote, or the
    // launch's error.
    std::string launch_entry(const fs::path& mark) {
        GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(item().c_str());
        if (info == nullptr) return "GIO does not take the entry:\n" + read_file(item());
        GAppLaunchContext* context = g_app_launch_context_new();
        g_app_launch_context_setenv(context, "MURLA_LOGIN_PROBE_MARK", mark.c_str());
        GError* error = nullptr;
        const bool launched = g_app_info_launch(G_APP_INFO(info), nullptr, context, &error);
        g_object_unref(context);
        g_object_unref(info);
        if (!launched) {
            std::string message = error->message;
            g_error_free(error);
            return "the launch failed: " + message;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!fs::exists(mark) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!fs::exists(mark)) return "the program did not start:\n" + read_file(item());
        return read_file(mark);
    }
};

TEST_F(LoginItemLaunch, StartsTheTrayFromFoldersWithCharactersTheEntryEscapes) {
    const std::string names[] = {"with \"quotes\"", "back\\slash", "back`quote", "$HOME", "100%", "%f and %u",
                                 "a space", "all \" \\ ` $ % of them"};
    int round = 0;
    for (const std::string& name : names) {
        const fs::path program = folder_ / name / "murla-tray";
        fs::create_directories(program.parent_path());
        fs::copy_file(MURLA_LOGIN_PROBE, program);
        ASSERT_EQ(run_probe(program), 0) << name;
        const fs::path mark = folder_ / ("mark" + std::to_string(round++));
        EXPECT_EQ(launch_entry(mark), program.string() + "\n") << name;
        fs::remove(item());
    }
}

TEST_F(LoginItemLaunch, TheEntryNamesTheProgramAsItStartedAfterItsFileIsGone) {
    const fs::path program = folder_ / "bin" / "murla-tray";
    fs::create_directories(program.parent_path());
    fs::copy_file(MURLA_LOGIN_PROBE, program);
    ASSERT_EQ(run_probe(program, {"--remove-own-file"}), 0);
    ASSERT_FALSE(fs::exists(program));
    EXPECT_EQ(read_file(item()), entry("Murla Tray", "\"" + program.string() + "\""));
}

}  // namespace
}  // namespace murla::settings
