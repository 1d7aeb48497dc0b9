/*
 * Holds each root's last deleted-list answer in one map under one mutex. Storing drops roots the
 * hub has left and replaces a root's answer unless the kept one answers a newer ask. Reading
 * returns a copy only for the matching ask number.
 */
#include "gui/kept_deleted.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

namespace murla::gui {

namespace {

std::mutex kept_mutex;
std::map<std::string, KeptDeleted, std::less<>>& kept_answers() {  // under kept_mutex
    static std::map<std::string, KeptDeleted, std::less<>> answers;
    return answers;
}

}  // namespace

void keep_deleted_answer(const std::string& root_id, KeptDeleted answer, const std::vector<std::string>& roots) {
    // The answers that go, and the one replaced (swapped into `answer`), are freed after the lock
    // is let go.
    std::map<std::string, KeptDeleted, std::less<>> gone;
    std::lock_guard held(kept_mutex);
    auto& answers = kept_answers();
    for (auto at = answers.begin(); at != answers.end();) {
        if (std::find(roots.begin(), roots.end(), at->first) == roots.end()) {
            gone.insert(answers.extract(at++));
        } else {
            ++at;
        }
    }
    KeptDeleted& kept = answers[root_id];
    // An answer with an equal number replaces the kept one. A root met for the first time gets a
    // default entry with list 0, which any answer numbered from 1 on replaces.
    if (answer.list < kept.list) return;
    std::swap(kept, answer);
}

std::optional<KeptDeleted> kept_deleted_answer(std::string_view root_id, std::uint64_t list) {
    std::lock_guard held(kept_mutex);
    const auto& answers = kept_answers();
    const auto at = answers.find(root_id);
    if (at == answers.end() || at->second.list != list) return std::nullopt;
    return at->second;
}

}  // namespace murla::gui
