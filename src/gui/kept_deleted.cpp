#include "gui/kept_deleted.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <utility>

namespace murla::gui {

namespace {

// A root's kept answer, and the number of its newest ask that has started.
struct RootAnswers {
    std::optional<KeptDeleted> kept;
    std::uint64_t newest_ask = 0;
};

std::atomic<std::uint64_t> last_ask{0};
std::mutex kept_mutex;
std::map<std::string, RootAnswers, std::less<>>& kept_answers() {  // under kept_mutex
    static std::map<std::string, RootAnswers, std::less<>> answers;
    return answers;
}

}  // namespace

std::uint64_t number_deleted_ask() { return ++last_ask; }

void start_deleted_ask(const std::string& root_id, std::uint64_t ask) {
    std::lock_guard held(kept_mutex);
    std::uint64_t& newest = kept_answers()[root_id].newest_ask;
    newest = std::max(newest, ask);
}

void keep_deleted_answer(const std::string& root_id, KeptDeleted answer, const std::vector<std::string>& roots) {
    // The answers that go, and the one replaced (swapped into `answer`), are freed after the lock
    // is let go.
    std::map<std::string, RootAnswers, std::less<>> gone;
    std::lock_guard held(kept_mutex);
    auto& answers = kept_answers();
    for (auto at = answers.begin(); at != answers.end();) {
        if (std::find(roots.begin(), roots.end(), at->first) == roots.end()) {
            gone.insert(answers.extract(at++));
        } else {
            ++at;
        }
    }
    RootAnswers& root = answers[root_id];
    if (answer.list < root.newest_ask) return;
    root.newest_ask = answer.list;
    if (!root.kept) root.kept.emplace();
    std::swap(*root.kept, answer);
}

std::optional<KeptDeleted> kept_deleted_answer(std::string_view root_id, std::uint64_t list) {
    std::lock_guard held(kept_mutex);
    const auto& answers = kept_answers();
    const auto at = answers.find(root_id);
    if (at == answers.end() || !at->second.kept || at->second.kept->list != list) return std::nullopt;
    return at->second.kept;
}

}  // namespace murla::gui
