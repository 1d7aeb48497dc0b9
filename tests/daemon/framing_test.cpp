/*
 * Tests ReplyReader and write_request over ChunkStream, a ByteStream that plays back scripted
 * reads and records what is written. The cases cover two replies in one read, a reply split into
 * one-byte reads, a last line without a line feed, and the line limit at its exact size. They also
 * check how read and write failures are worded, and that a frame is written whole through short
 * writes.
 */
#include "daemon/framing.h"

#include <cerrno>
#include <deque>
#include <string>

#include <gtest/gtest.h>

namespace murla::daemon {
namespace {

// A stream that hands out scripted chunks, one per read, then the end of the stream or an error.
class ChunkStream : public platform::ByteStream {
public:
    // Each read takes at most `size` bytes from the front chunk only, so a read never joins two
    // chunks.
    std::deque<std::string> chunks;
    // Once the chunks run out, reads return 0 bytes with this error; 0 here means a clean end of
    // the stream.
    int error_at_end = 0;
    std::string written;
    // Each write accepts at most this many bytes; 0 makes every write accept nothing without an
    // error.
    std::size_t write_limit = 1 << 20;
    // When nonzero, every write fails with it before taking any byte.
    int write_error = 0;

    platform::IoResult read(char* buffer, std::size_t size) override {
        if (chunks.empty()) return {0, error_at_end};
        std::string& chunk = chunks.front();
        const std::size_t n = std::min(size, chunk.size());
        chunk.copy(buffer, n);
        chunk.erase(0, n);
        if (chunk.empty()) chunks.pop_front();
        return {n, 0};
    }
    platform::IoResult write(const char* data, std::size_t size) override {
        if (write_error) return {0, write_error};
        const std::size_t n = std::min(size, write_limit);
        written.append(data, n);
        return {n, 0};
    }
};

// 16 bytes of JSON plus the line feed: 17 bytes.
const std::string done = "{\"reply\":\"done\"}\n";

TEST(Framing, TwoRepliesInOneReadThenTheEnd) {
    ChunkStream stream;
    stream.chunks = {done + R"({"reply":"error","text":"t"})" "\n"};
    ReplyReader reader(stream);
    EXPECT_EQ(reader.last_line_bytes(), 0u);
    EXPECT_EQ(reader.read_daemon_reply().value(), Reply(reply::Done{}));
    EXPECT_EQ(reader.last_line_bytes(), done.size());  // how large a line was handled, for the heap
    EXPECT_EQ(reader.read_daemon_reply().value(), Reply(reply::Error{"t"}));
    // The 28 bytes of the error line plus its line feed.
    EXPECT_EQ(reader.last_line_bytes(), 29u);
    const auto end = reader.read_daemon_reply();
    ASSERT_TRUE(end);
    // The end of the stream reads as success with no reply, so it is told apart from a failure.
    EXPECT_FALSE(end.value().has_value());
}

TEST(Framing, ReplySplitOverManyReads) {
    ChunkStream stream;
    // Seventeen chunks of one byte each.
    for (char c : done) stream.chunks.emplace_back(1, c);
    ReplyReader reader(stream);
    EXPECT_EQ(reader.read_daemon_reply().value(), Reply(reply::Done{}));
}

TEST(Framing, LastLineWithoutLineFeedIsRead) {
    ChunkStream stream;
    // The end of the stream closes the unfinished line.
    stream.chunks = {R"({"reply":"done"})"};
    ReplyReader reader(stream);
    EXPECT_EQ(reader.read_daemon_reply().value(), Reply(reply::Done{}));
}

TEST(Framing, LineLimitCountsTheLineFeed) {
    // Builds a line of exactly `size` bytes: the prefix, x padding, the closing quote and brace,
    // and the line feed when `feed` is set.
    const auto padded = [](std::size_t size, bool feed) {
        std::string line = R"({"reply":"done","pad":")";
        line.append(size - line.size() - 2 - (feed ? 1 : 0), 'x');
        line += "\"}";
        if (feed) line += '\n';
        return line;
    };
    {
        ChunkStream stream;
        // A line of reply_line_limit bytes, its line feed included, is read, and the reader goes
        // on to the next line.
        stream.chunks = {padded(reply_line_limit, true), done};
        ReplyReader reader(stream);
        EXPECT_EQ(reader.read_daemon_reply().value(), Reply(reply::Done{}));
        EXPECT_EQ(reader.read_daemon_reply().value(), Reply(reply::Done{}));
    }
    {
        ChunkStream stream;
        // At the same size without a line feed the text alone fills the limit and is refused, so
        // the limit counts the feed.
        stream.chunks = {padded(reply_line_limit, false)};
        ReplyReader reader(stream);
        EXPECT_EQ(reader.read_daemon_reply().error(), "the daemon sent a line too long to read");
    }
}

TEST(Framing, FailuresAreWorded) {
    ChunkStream stream;
    stream.chunks = {"{\"reply\":\"done\""};
    stream.error_at_end = EIO;
    // The unfinished line then EIO: the error carries the system's text and number.
    ReplyReader reader(stream);
    EXPECT_EQ(reader.read_daemon_reply().error(), "the daemon stopped answering: Input/output error (os error 5)");

    ChunkStream garbage;
    garbage.chunks = {"\n"};
    ReplyReader garbage_reader(garbage);
    // An empty line is not a reply; rfind at position 0 tests only for the prefix.
    EXPECT_EQ(garbage_reader.read_daemon_reply().error().rfind("the daemon said something this tray cannot read: ", 0), 0u);
}

TEST(Framing, WritesTheWholeFrame) {
    ChunkStream stream;
    // Three bytes per write forces many writes, yet the whole frame arrives with its line feed.
    stream.write_limit = 3;
    ASSERT_TRUE(write_request(stream, request::Deleted{30}).ok());
    EXPECT_EQ(stream.written, "{\"op\":\"deleted\",\"days\":30}\n");

    ChunkStream broken;
    broken.write_error = EPIPE;
    EXPECT_EQ(write_request(broken, request::Status{}).error(), "Broken pipe (os error 32)");
    broken.write_error = 0;
    // A write that takes nothing and reports no error gives a worded failure instead of a loop
    // that never ends.
    broken.write_limit = 0;
    EXPECT_EQ(write_request(broken, request::Status{}).error(), "failed to write whole buffer");
}

}  // namespace
}  // namespace murla::daemon
