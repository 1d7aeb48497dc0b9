#pragma once
// The tray's icon in the desktop's notification area: an image drawn in memory and a tooltip.
// On Windows a Shell_NotifyIconW icon; on Linux a GtkStatusIcon, embedded over XEmbed in whatever
// notification area the desktop runs (a panel, or `trayer`).
//
// Every call, the making and the release included, belongs on the main thread (the last
// reference may be dropped anywhere: the release is then handed to the main thread).

#include <functional>
#include <memory>
#include <string>

#include "desktop/menu_shell.h"
#include "platform/result.h"
#include "desktop/rgba_image.h"

namespace murla::desktop {

class StatusIcon {
public:
    virtual ~StatusIcon() = default;
    virtual const std::string& id() const = 0;
    // A new image; refused when the bytes are not width * height * 4.
    virtual Result<void> set_image(const RgbaImage& image) = 0;
    virtual Result<void> set_tooltip(const std::string& text) = 0;
    // The tooltip as set last.
    virtual std::string tooltip() const = 0;
    // Whether a notification area shows the icon now.
    virtual bool embedded() const = 0;
    // Makes `menu` (from the desktop's menu shell) the one that opens at the next click of the
    // icon, left or right; the icon keeps its own share of it. A menu that is replaced while it is
    // open stays open, and alive, until it closes. Refused for a menu of another shell.
    virtual Result<void> set_menu(const Menu& menu) = 0;
    // Where a click on an item of the icon's menu goes, with the item's id text (the shell's menu
    // event); called on the main thread.
    virtual void set_menu_event_handler(std::function<void(std::string id)> handler) = 0;
};

// Makes the icon, shown at once; the desktop must be started and the caller on the main thread.
Result<std::shared_ptr<StatusIcon>> make_status_icon(std::string id, const RgbaImage& image, std::string tooltip);

}  // namespace murla::desktop
