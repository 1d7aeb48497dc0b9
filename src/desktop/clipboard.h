#pragma once
// Putting a text on the desktop's clipboard.
//
// Contract: set_clipboard_text fails with "cannot {step} the clipboard: {reason}".
// - Windows: OpenClipboard with no owner, tried up to 10 times 20 ms apart (step "open"),
//   EmptyClipboard ("empty"), GlobalAlloc(GMEM_MOVEABLE) of the UTF-16 text and one NUL ("make
//   room on"), GlobalLock and SetClipboardData(CF_UNICODETEXT) ("write to"), CloseClipboard
//   whenever the clipboard was opened; the reason is the system's error text.
// - Linux (GTK): the CLIPBOARD selection, set on the main thread; the calling thread waits for the
//   outcome, so it must not be the main thread. No desktop (no display) fails at the step "open";
//   a refusal to take the selection fails at "write to". The tray keeps the selection while it
//   runs (nothing is handed to a clipboard manager on each copy).

#include <string_view>

#include "platform/result.h"

namespace murla::desktop {

Result<void> set_clipboard_text(std::string_view text);

}  // namespace murla::desktop
