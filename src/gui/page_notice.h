#pragma once
// The hub's notice as the window's pages get it. The hub keeps its last notice, and every snapshot
// carries it with its sequence number; a page shows it when the number is new to it. A page that is
// new knows no number, so a notice that one window showed would show again in every window opened
// later, minutes afterwards. The tray therefore notes the newest notice that a page drew, and a
// page built after that gets that notice's number without its text. A notice that no page drew
// (posted while no window was open, or carried by a snapshot whose window closed before the
// snapshot reached its page) still shows in the next one.
//
//     page_opens();                                        // right before the window is built
//     state.notice = notice_for_page(copy.notice);         // in each snapshot
//     page_drew_notice(state.notice.first);                // once that snapshot reached its page

#include <cstdint>
#include <string>
#include <utility>

#include "hub/hub.h"

namespace murla::gui {

// A new page is about to be built: the notices handed to the pages before it are theirs.
void page_opens();

// The notice as a snapshot carries it: its number, and its text unless a page before the one
// being built now drew it.
std::pair<std::uint64_t, std::string> notice_for_page(hub::Notice notice);

// A page drew the notice of that number: a snapshot that carried its text reached the page.
void page_drew_notice(std::uint64_t seq);

}  // namespace murla::gui
