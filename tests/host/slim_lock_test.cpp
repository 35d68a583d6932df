// The slim condition hands over every item and wakes no timed waiter before
// its deadline.

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/slim_lock.h"

namespace {

TEST(SlimCondition, HandsOverEveryItemInOrder) {
    const int kItems = 20000;
    CSlimLock lock;
    CSlimCondition changed;
    std::vector<int> queue;
    bool closed = false;
    std::thread producer([&] {
        for (int i = 0; i < kItems; ++i) {
            std::lock_guard<CSlimLock> held(lock);
            queue.push_back(i);
            changed.WakeAll();
        }
        std::lock_guard<CSlimLock> held(lock);
        closed = true;
        changed.WakeAll();
    });
    std::vector<int> received;
    {
        std::lock_guard<CSlimLock> held(lock);
        for (;;) {
            changed.Wait(lock, [&] { return !queue.empty() || closed; });
            if (queue.empty()) {
                break;
            }
            received.insert(received.end(), queue.begin(), queue.end());
            queue.clear();
        }
    }
    producer.join();
    ASSERT_EQ(static_cast<size_t>(kItems), received.size());
    for (int i = 0; i < kItems; ++i) {
        ASSERT_EQ(i, received[i]);
    }
}

TEST(SlimCondition, TimedWaitsEndAtTheirDeadlineOrWhenDone) {
    CSlimLock lock;
    CSlimCondition changed;
    bool done = false;
    std::lock_guard<CSlimLock> held(lock);

    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(changed.WaitFor(lock, 50, [&] { return done; }));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(50));

    std::thread waker([&] {
        std::lock_guard<CSlimLock> wakerHeld(lock);
        done = true;
        changed.WakeAll();
    });
    EXPECT_TRUE(changed.WaitFor(lock, 60000, [&] { return done; }));
    waker.join();
    EXPECT_TRUE(changed.WaitUntil(lock, std::chrono::steady_clock::now() - std::chrono::seconds(1),
                                  [&] { return done; }));
}

}  // namespace
