#include "gui/page_notice.h"

#include <algorithm>
#include <mutex>

namespace murla::gui {

namespace {

std::mutex notice_mutex;
std::uint64_t newest_drawn = 0;  // the newest notice a page drew
std::uint64_t shown_before = 0;  // the newest one drawn by a page before the one built last

}  // namespace

void page_opens() {
    std::lock_guard held(notice_mutex);
    shown_before = newest_drawn;
}

std::pair<std::uint64_t, std::string> notice_for_page(hub::Notice notice) {
    std::lock_guard held(notice_mutex);
    if (notice.seq <= shown_before) return {notice.seq, std::string()};
    return {notice.seq, std::move(notice.text)};
}

void page_drew_notice(std::uint64_t seq) {
    std::lock_guard held(notice_mutex);
    newest_drawn = std::max(newest_drawn, seq);
}

}  // namespace murla::gui
