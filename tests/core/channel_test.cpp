/*
 * Checks Channel<T> as an unbuffered channel. A send returns only once a receiver has taken its
 * value, and every value from concurrent senders arrives exactly once. After close(), receives
 * drain what was sent and then return nullopt, and sends return false.
 */
#include "discovery/channel.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace lumo {
namespace {

using namespace std::chrono_literals;

TEST(Channel, SendWaitsUntilTheValueIsTaken) {
    Channel<int> channel;
    std::atomic<bool> sent{false};
    std::thread sender([&] {
        channel.send(7);
        sent = true;
    });
    // 50 ms gives the sender time to return early if send did not wait for a receiver.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(sent) << "an unbuffered send must not return before a receive";
    EXPECT_EQ(channel.receive(), 7);
    sender.join();
    EXPECT_TRUE(sent);
}

TEST(Channel, DeliversEveryValueOfManySendersOnce) {
    Channel<int> channel;
    constexpr int kSenders = 16;
    constexpr int kEach = 100;
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&, s] {
            for (int i = 0; i < kEach; ++i) {
                channel.send(s * kEach + i);
            }
        });
    }
    // Values 0 to 1599 are each sent once. at() throws on anything else, and every count must end
    // at 1.
    std::vector<int> seen(kSenders * kEach, 0);
    for (int n = 0; n < kSenders * kEach; ++n) {
        ++seen.at(*channel.receive());
    }
    for (auto& t : senders) {
        t.join();
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), kSenders * kEach);
}

TEST(Channel, CloseDrainsThenEnds) {
    Channel<int> channel;
    std::thread sender([&] {
        channel.send(1);
        channel.send(2);
        // Each send waits for its receive, so close() runs only after both values are taken.
        channel.close();
    });
    EXPECT_EQ(channel.receive(), 1);
    EXPECT_EQ(channel.receive(), 2);
    EXPECT_EQ(channel.receive(), std::nullopt);
    EXPECT_EQ(channel.receive(), std::nullopt);
    sender.join();
    EXPECT_FALSE(channel.send(3));
}

TEST(Channel, CloseWakesAWaitingReceiver) {
    Channel<int> channel;
    std::thread receiver([&] { EXPECT_EQ(channel.receive(), std::nullopt); });
    std::this_thread::sleep_for(20ms);
    channel.close();
    receiver.join();
}

}  // namespace
}  // namespace lumo
