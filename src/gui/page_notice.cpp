#include "gui/page_notice.h"

#include <algorithm>
#include <mutex>

namespace murla::gui {

namespace {

std::mutex notice_mutex;
std::uint64_t newest_handed = 0;  // the newest notice a snapshot carried with its text
std::uint64_t shown_before = 0;   // the newest one handed to a page before the one built last

}  // namespace

void page_opens() {
    std::lock_guard held(notice_mutex);
    shown_before = newest_handed;
}

std::pair<std::uint64_t, std::string> notice_for_page(hub::Notice notice) {
    std::lock_guard held(notice_mutex);
    if (notice.seq <= shown_before) return {notice.seq, std::string()};
    newest_handed = std::max(newest_handed, notice.seq);
    return {notice.seq, std::move(notice.text)};
}

}  // namespace murla::gui
