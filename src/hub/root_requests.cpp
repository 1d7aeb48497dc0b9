#include "hub/root_requests.h"

#include <fmt/format.h>

#include <mutex>
#include <set>
#include <utility>

#include "registry/text.h"

namespace murla::hub {
namespace {

// The requests under way, as (root id, op); process-wide.
struct UnderWay {
    std::mutex mutex;
    std::set<std::pair<std::string, std::string>, std::less<>> requests;
};
UnderWay& under_way = *new UnderWay();

// Marks one request under way for its lifetime.
class Mark {
public:
    explicit Mark(std::pair<std::string, std::string> key) : key_(std::move(key)) {}
    Mark(const Mark&) = delete;
    Mark& operator=(const Mark&) = delete;
    ~Mark() {
        std::lock_guard held(under_way.mutex);
        under_way.requests.erase(key_);
    }

private:
    std::pair<std::string, std::string> key_;
};

}  // namespace

std::string refused_request_text(Hub& hub, std::string_view root_id, std::string_view reason) {
    const std::optional<RootState> root = find_root_snapshot(hub, root_id);
    const std::string name = root ? registry::root_display_name(root->entry) : std::string(root_id);
    return fmt::format("The daemon of {} did not take that: {}", name, reason);
}

std::optional<Result<void>> ask_root_once(Hub& hub, std::string_view root_id, const daemon::Request& request,
                                          const std::function<Result<void>()>& ask) {
    std::pair<std::string, std::string> key{std::string(root_id), daemon::op_name(request)};
    {
        std::lock_guard held(under_way.mutex);
        if (!under_way.requests.insert(key).second) return std::nullopt;
    }
    const Mark mark(std::move(key));
    Result<void> done = ask();
    if (!done) return Result<void>(fail(refused_request_text(hub, root_id, done.error())));
    return done;
}

}  // namespace murla::hub
