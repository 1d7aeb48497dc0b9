#pragma once
// Whether the desktop asks applications for dark colours.
//
// Contract:
// - apps_use_dark_theme: from any thread; true only when the setting could be read and asks for
//   dark; a missing setting or any failure means light. While the watch stands (below) it gives
//   the kept answer and asks nothing of the system; without a watch it reads the setting anew on
//   every call.
//   Windows: the DWORD "AppsUseLightTheme" under
//   HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize reads 0.
//   Linux: the freedesktop Settings portal's "color-scheme" in "org.freedesktop.appearance"
//   reads 1 (prefer dark), asked over the session bus with a short time limit; when the portal
//   cannot be asked, GNOME's "color-scheme" in "org.gnome.desktop.interface" reads
//   'prefer-dark' (looked at only when that schema with that key is installed).
// - watch_dark_theme: reads the setting once, keeps the answer, and from then on follows the
//   desktop's change notices. Called on the thread that runs the default main loop (the desktop's
//   main thread): the notices arrive on its turns. Once per run; later calls do nothing.
//   Windows: RegNotifyChangeKeyValue on the Personalize key (REG_NOTIFY_CHANGE_LAST_SET), read
//   again when it fires.
//   Linux: the session bus is reached once; when it cannot be (no address, nothing listening) it
//   is not tried again in this run. With the bus, the portal's "SettingChanged" signal for
//   "org.freedesktop.appearance" "color-scheme" updates the answer. When the portal did not answer
//   the first read, GNOME's setting answers and its "changed::color-scheme" is followed too (until
//   the portal's signal is heard, which then decides).

namespace murla::platform {

bool apps_use_dark_theme();

void watch_dark_theme();

}  // namespace murla::platform
