// Any bytes a daemon sends must read as one reply or fail with a message: no crash, no hang, no
// read out of bounds. A reply that reads must also print its debug text, and that text is never
// empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "daemon/reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto reply = murla::daemon::parse_reply_line(line);
    if (reply && murla::daemon::debug_text(reply.value()).empty()) std::abort();
    return 0;
}
