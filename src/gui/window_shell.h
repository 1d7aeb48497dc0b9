#pragma once
// What the page's commands need of the desktop shell that holds the window. The shell sets its
// implementation once at start-up; tests set a recording one.

#include <memory>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace murla::gui {

// The label of the one window whose page calls the commands.
inline constexpr std::string_view main_window_label = "main";

class WindowShell {
public:
    virtual ~WindowShell() = default;
    // Asks the main loop to close the window with this label, as its close button does, without
    // waiting for it to be gone. A failure is the reason the request could not be handed on.
    virtual Result<void> close_window(std::string_view label) = 0;
    // Asks for the window at a tab: records the tab request and brings the window up, or builds
    // it; returns at once.
    virtual void open_window_at_tab(std::string tab) = 0;
};

// Sets the shell, the first time only; returns whether this call set it.
bool set_window_shell(std::shared_ptr<WindowShell> shell);
// The shell; null until it is set.
std::shared_ptr<WindowShell> window_shell();

}  // namespace murla::gui
