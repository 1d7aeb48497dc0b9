#include "daemon/framing.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string_view>

#include <fmt/format.h>

#include "platform/heap.h"
#include "platform/os_error.h"

namespace murla::daemon {

namespace {

// A parse needs one to two times its line again for a moment. Large lines are parsed one at a time
// across the process, so that several daemons sending such lines at once do not each hold a parse
// at the same moment; and what growing a line left free goes back before the wait, so that a line
// waiting holds only itself.
Result<Reply> parse_line(std::string_view line) {
    if (line.size() < platform::large_handling_bytes) return parse_reply_line(line);
    platform::note_large_handling(line.size());
    platform::give_back_after(line.size());
    static std::mutex large_parse;
    const std::lock_guard one_at_a_time(large_parse);
    return parse_reply_line(line);
}

}  // namespace

Result<void> write_request(platform::ByteStream& stream, const Request& request) {
    std::string frame;
    frame.reserve(128);
    serialize_request(request, frame);
    frame += '\n';
    std::size_t written = 0;
    while (written < frame.size()) {
        const platform::IoResult result = stream.write(frame.data() + written, frame.size() - written);
        if (result.error != 0) return fail(platform::os_error_text(result.error));
        if (result.bytes == 0) return fail("failed to write whole buffer");
        written += result.bytes;
    }
    return {};
}

Result<std::optional<Reply>> ReplyReader::read_daemon_reply() {
    line_.clear();
    bool ended = false;
    while (line_.size() < reply_line_limit) {
        if (begin_ == end_) {
            const platform::IoResult result = stream_.read(buffer_.data(), buffer_.size());
            if (result.error != 0) {
                line_.clear();
                return fail(fmt::format("the daemon stopped answering: {}", platform::os_error_text(result.error)));
            }
            if (result.bytes == 0) {
                ended = true;
                break;
            }
            begin_ = 0;
            end_ = result.bytes;
        }
        const std::size_t room = std::min(end_ - begin_, reply_line_limit - line_.size());
        const char* from = buffer_.data() + begin_;
        const void* feed = std::memchr(from, '\n', room);
        const std::size_t take = feed ? static_cast<const char*>(feed) - from + 1 : room;
        line_.append(from, take);
        begin_ += take;
        if (feed) break;
    }
    if (line_.empty() && ended) return std::optional<Reply>();
    if (line_.back() != '\n' && line_.size() >= reply_line_limit) {
        std::string().swap(line_);
        platform::give_back_after(reply_line_limit);
        return fail("the daemon sent a line too long to read");
    }
    last_line_bytes_ = line_.size();
    Result<Reply> reply = parse_line(line_);
    if (line_.capacity() > 1024 * 1024) std::string().swap(line_);
    if (!reply) {
        // Nothing of a line that cannot be read is kept: what it took goes back at once. A reply
        // that was read is handed over, and its reader gives back once it is handled.
        platform::give_back_after(last_line_bytes_);
        return fail(fmt::format("the daemon said something this tray cannot read: {}", reply.error()));
    }
    return std::optional<Reply>(std::move(reply).value());
}

}  // namespace murla::daemon
