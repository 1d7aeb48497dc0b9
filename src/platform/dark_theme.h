#pragma once
// Whether the desktop asks applications for dark colours.
//
// Contract:
// - apps_use_dark_theme: read anew on every call, from any thread; true only when the setting
//   could be read and asks for dark; a missing setting or any failure means light.
//   Windows: the DWORD "AppsUseLightTheme" under
//   HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize reads 0.
//   Linux: the freedesktop Settings portal's "color-scheme" in "org.freedesktop.appearance"
//   reads 1 (prefer dark), asked over the session bus with a short time limit; when the portal
//   cannot be asked, GNOME's "color-scheme" in "org.gnome.desktop.interface" reads
//   'prefer-dark' (looked at only when that schema with that key is installed).

namespace murla::platform {

bool apps_use_dark_theme();

}  // namespace murla::platform
