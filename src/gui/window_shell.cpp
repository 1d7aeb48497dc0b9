#include "gui/window_shell.h"

#include <mutex>

namespace murla::gui {

namespace {
std::mutex shell_mutex;
std::shared_ptr<WindowShell>* shell_slot = new std::shared_ptr<WindowShell>();
}  // namespace

bool set_window_shell(std::shared_ptr<WindowShell> shell) {
    std::lock_guard held(shell_mutex);
    if (*shell_slot) return false;
    *shell_slot = std::move(shell);
    return true;
}

std::shared_ptr<WindowShell> window_shell() {
    std::lock_guard held(shell_mutex);
    return *shell_slot;
}

}  // namespace murla::gui
