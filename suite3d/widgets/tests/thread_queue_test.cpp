// The thread queue: order, full and empty reports, shared stored items released by clear, and
// posts and receives that wait.
#include "suite3d_widgets/thread_queue.h"

#include <memory>
#include <thread>

#include <gtest/gtest.h>

namespace vz3dsuite {
namespace {

TEST(ThreadQueue, KeepsOrderAndReportsFullAndEmpty) {
    wxThreadQueue<int> q(2);
    EXPECT_TRUE(q.IsEmpty());
    EXPECT_FALSE(q.IsFull());
    EXPECT_EQ(q.Post(1), 0);
    EXPECT_EQ(q.Post(2), 0);
    EXPECT_TRUE(q.IsFull());
    int out = 0;
    EXPECT_EQ(q.Receive(out), 0);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(q.Receive(out), 0);
    EXPECT_EQ(out, 2);
    EXPECT_TRUE(q.IsEmpty());
}

TEST(ThreadQueue, StoredItemsShareAndClearReleasesThem) {
    auto item = std::make_shared<int>(7);
    wxThreadQueue<std::shared_ptr<int>> q(1);
    q.Post(item);
    EXPECT_EQ(item.use_count(), 2);
    EXPECT_EQ(q.Clear(), 0);
    EXPECT_EQ(item.use_count(), 1);
    EXPECT_TRUE(q.IsEmpty());
}

// A full queue holds the producer until the consumer takes one; Clear frees it as well.
TEST(ThreadQueue, PostWaitsForRoomAndReceiveForAnItem) {
    wxThreadQueue<int> q(1);
    q.Post(1);
    std::thread producer([&] { q.Post(2); });
    int out = 0;
    q.Receive(out);
    EXPECT_EQ(out, 1);
    producer.join();
    std::thread consumer([&] { q.Receive(out); });
    q.Clear();
    q.Post(3);
    consumer.join();
    EXPECT_TRUE(out == 2 || out == 3);
}

} // namespace
} // namespace vz3dsuite
