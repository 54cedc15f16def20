/*
 * Tests the server-sent event stream that readers take from. A reader opened with Open first gets
 * a retry line, then each message published after it opened, framed with an id line and a data
 * line. Attach registers a callback that each publish runs. Take returns no bytes when nothing is
 * waiting, and ended once the reader has fallen out of the backlog or the stream is closed.
 */
#include "tools/mox_host/serve/event_stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Zarn::MoxHost {
namespace {

using Next = Http::StreamSource::Next;

std::string Text(const Next& next) { return next.bytes ? *next.bytes : std::string(); }

TEST(EventStreamTest, ReadersTakeEachMessageInOrderFromWhenTheyOpenedAndAreWoken) {
    EventStream stream;
    // This message is published before the reader opens, so the reader never sees it; it takes id
    // 1, which is why the reader's first message carries id 2.
    stream.Publish("{\"before\":true}");
    auto reader = stream.Open();
    ASSERT_NE(reader, nullptr);
    int wakes = 0;
    reader->Attach([&wakes] { ++wakes; });
    EXPECT_EQ(Text(reader->Take()), "retry: 1000\n\n");
    EXPECT_EQ(reader->Take().bytes, nullptr);
    stream.Publish("{\"n\":1}");
    stream.Publish("{\"n\":2}");
    EXPECT_EQ(wakes, 2);
    EXPECT_EQ(Text(reader->Take()), "id: 2\ndata: {\"n\":1}\n\n");
    EXPECT_EQ(Text(reader->Take()), "id: 3\ndata: {\"n\":2}\n\n");
    const Next idle = reader->Take();
    EXPECT_EQ(idle.bytes, nullptr);
    EXPECT_FALSE(idle.ended);
}

// One copy of each message for every reader, and no more of them than the backlog's bytes: a reader
// that falls behind that ends instead of holding them.
TEST(EventStreamTest, TheBacklogIsBoundedInBytesAndSharedByTheReaders) {
    EventStream stream;
    auto slow = stream.Open();
    auto keeping = stream.Open();
    slow->Take();
    keeping->Take();
    // With 64 KiB messages the loop publishes twice the backlog's bytes. The slow reader never
    // takes anything, and the backlog stays within its bound, so that reader is ended while the
    // keeping reader stays live.
    const std::string message(64 * 1024, 'x');
    stream.Publish(message);
    const Next first = keeping->Take();
    const Next same = slow->Take();
    EXPECT_EQ(first.bytes, same.bytes);  // the same string, not a copy
    for (std::size_t sent = 0; sent < 2 * EventStream::kBacklogBytes; sent += message.size()) {
        stream.Publish(message);
        ASSERT_NE(keeping->Take().bytes, nullptr);
        EXPECT_LE(stream.BacklogBytes(), EventStream::kBacklogBytes);
    }
    EXPECT_TRUE(slow->Take().ended);
    stream.Publish(message);
    const Next kept = keeping->Take();
    EXPECT_NE(kept.bytes, nullptr);
    EXPECT_FALSE(kept.ended);
}

TEST(EventStreamTest, StreamsAreLimitedAndCloseEndsThem) {
    EventStream stream;
    std::vector<std::shared_ptr<Http::StreamSource>> readers;
    // Filling all kMaxStreams slots makes the next Open return null, and dropping a reader frees
    // its slot for a new one.
    for (std::size_t i = 0; i < EventStream::kMaxStreams; ++i) readers.push_back(stream.Open());
    EXPECT_EQ(stream.Open(), nullptr);
    readers.back().reset();  // its connection closed
    readers.back() = stream.Open();
    ASSERT_NE(readers.back(), nullptr);

    bool woken = false;
    readers.front()->Take();
    readers.front()->Attach([&woken] { woken = true; });
    // Close runs the attached callback, ends the readers and makes every later Open fail.
    stream.Close();
    EXPECT_TRUE(woken);
    EXPECT_TRUE(readers.front()->Take().ended);
    EXPECT_EQ(stream.Open(), nullptr);
}

}  // namespace
}  // namespace Zarn::MoxHost
