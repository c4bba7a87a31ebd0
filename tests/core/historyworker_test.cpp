// The history's worker thread: the window's reads run there in the order asked, beside the scans
// that record from another thread.
#include "history/historyworker.h"

#include <algorithm>
#include <future>
#include <numeric>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/tempdir.h"

namespace lumo {
namespace {

const HistoryClock::time_point kStart = HistoryClock::time_point(std::chrono::hours(24 * 20000));

ScanRecord scanOf(std::vector<Device> devices, int minute) {
    return {"eth0 (198.51.100.1)", "198.51.100.",     kStart + std::chrono::minutes(minute), true,
            devices.size(),        std::move(devices)};
}

TEST(HistoryWorker, RunsTasksInTheOrderPostedOffTheCallersThread) {
    testing::TempDir dir;
    History history(dir.file(kHistoryFileName), kStart);
    ASSERT_TRUE(history.isOn());
    HistoryWorker worker(history);
    std::vector<int> order;  // written on the worker's thread only, read after the last task
    std::thread::id ranOn;
    std::promise<void> done;
    for (int task = 0; task < 50; ++task) {
        worker.post([&order, &ranOn, task](History&) {
            ranOn = std::this_thread::get_id();
            order.push_back(task);
        });
    }
    worker.post([&done](History&) { done.set_value(); });
    done.get_future().wait();
    std::vector<int> expected(50);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);
    EXPECT_NE(ranOn, std::this_thread::get_id());
}

// A window that closes asks whether the history can be closed at once: not while a read runs or waits.
TEST(HistoryWorker, IsIdleOnlyWhenNoTaskRunsOrWaits) {
    testing::TempDir dir;
    History history(dir.file(kHistoryFileName), kStart);
    HistoryWorker worker(history);
    EXPECT_TRUE(worker.idle());
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    worker.post([&started, released](History&) {
        started.set_value();
        released.wait();
    });
    started.get_future().wait();
    EXPECT_FALSE(worker.idle()) << "a task runs, though none waits";
    worker.post([](History&) {});
    EXPECT_FALSE(worker.idle());
    release.set_value();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!worker.idle() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(worker.idle());
}

// What a window does while scans go on: it reads on the worker while another thread records.
TEST(HistoryWorker, ReadsWhileAnotherThreadRecords) {
    testing::TempDir dir;
    History history(dir.file(kHistoryFileName), kStart);
    ASSERT_TRUE(history.isOn());
    constexpr int kScans = 20;
    std::vector<std::size_t> seen;  // on the worker's thread only
    std::promise<void> done;
    {
        HistoryWorker worker(history);
        std::thread scans([&history] {
            for (int scan = 0; scan < kScans; ++scan) {
                const std::string last = std::to_string(scan + 1);
                const std::string mac = "02:00:00:00:00:" + std::string(scan < 9 ? "0" : "") + last;
                ASSERT_TRUE(history.record(scanOf({{"198.51.100." + last, mac, "", true}}, scan)));
            }
        });
        for (int read = 0; read < kScans; ++read) {
            worker.post([&seen](History& h) { seen.push_back(h.knownDevices("198.51.100.").size()); });
        }
        scans.join();
        worker.post([&seen, &done](History& h) {
            seen.push_back(h.knownDevices("198.51.100.").size());
            done.set_value();
        });
        done.get_future().wait();
    }
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(kScans + 1));
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << "a device seen once stays known";
    EXPECT_EQ(seen.back(), static_cast<std::size_t>(kScans)) << "one new device per scan";
}

}  // namespace
}  // namespace lumo
