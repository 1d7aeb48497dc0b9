#pragma once
// A menu shell for tests and benchmarks that keeps the menus it is asked to build and prints them
// as indented text, one entry a line:
//
//     item quit "Quit Murla Tray" [quit/light]
//     separator
//     submenu recent "Recent activity" [recent/light]
//       item recent:none "No daemon is running to ask" disabled
//     item line:registry "cannot read roots.json" [dot error]
//
// Icons are named by what they show: a menu symbol and its theme ("light" #1c1c1c, "dark"
// #f2f2f2), a light's status dot, or "image WxH" for any other picture. Labels are printed as the
// shell got them. It can be told to fail at its Nth call, counting every call from 1.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/menu_shell.h"
#include "platform/result.h"

namespace murla::testing {

class RecordingMenuShell : public desktop::MenuShell {
public:
    RecordingMenuShell();

    // Call number `call` (from 1) fails with `message`; 0 lets every call succeed.
    void fail_at_call(std::size_t call, std::string message);
    // Runs at the start of every call with its number.
    void on_call(std::function<void(std::size_t)> hook);

    std::size_t calls() const { return calls_; }
    // Entries and menus made by this shell and not freed yet, placed or not.
    std::size_t live() const { return *live_; }

    std::string render(const desktop::Menu& menu) const;

    Result<desktop::MenuPtr> make_menu() override;
    Result<desktop::MenuEntryPtr> make_item(std::string_view id, std::string_view label, bool enabled) override;
    Result<desktop::MenuEntryPtr> make_icon_item(std::string_view id, std::string_view label, bool enabled,
                                                  const desktop::MenuIcon& icon) override;
    Result<desktop::MenuEntryPtr> make_submenu(std::string_view id, std::string_view label,
                                                const desktop::MenuIcon* icon) override;
    Result<desktop::MenuEntryPtr> make_separator() override;
    Result<void> append(desktop::Menu& menu, desktop::MenuEntryPtr entry) override;
    Result<void> append_to_submenu(desktop::MenuEntry& submenu, desktop::MenuEntryPtr entry) override;

private:
    // The error of this call, when it is the one told to fail.
    std::optional<Error> next_call();

    std::size_t calls_ = 0;
    std::size_t fail_at_ = 0;
    std::string fail_message_;
    std::function<void(std::size_t)> hook_;
    std::shared_ptr<std::size_t> live_;
};

// The name of the picture in `icon`, as render prints it.
std::string menu_icon_name(const desktop::MenuIcon& icon);

}  // namespace murla::testing
