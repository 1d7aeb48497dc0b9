#pragma once
// What the notification-area icon needs of the desktop's menus on GTK. GTK code of the desktop
// layer only.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "desktop/menu_shell.h"

namespace murla::desktop {

// A share of a top-level GtkMenu: the menu is destroyed (on the main thread) when the last share
// goes.
using GtkMenuHold = std::shared_ptr<GtkWidget>;

// The share of a menu made by the desktop's shell; null for any other menu.
GtkMenuHold desktop_menu_hold(const Menu& menu);

// Where a click on an item of `menu` (a top-level menu, its submenus included) goes.
using MenuEventHandler = std::function<void(std::string id)>;
void set_menu_event_handler(GtkWidget* menu, std::shared_ptr<const MenuEventHandler> handler);

// A submenu's rows become widgets when the submenu first opens (its item is selected); this makes
// them now. Nothing happens to a submenu that has them already.
void fill_submenu(GtkWidget* submenu);

}  // namespace murla::desktop
