// What a watching window costs between its scans: the window with a fake sweep, a fake arp and fake
// names (nothing is sent), its history in a scratch directory, watching every hour after one watch
// scan. CPU time and wake-ups of the whole process per idle minute, first without a watch, then
// watching (goal: at most 10 ms a minute). About 3 minutes with the default of 60 s.
// Usage: QT_QPA_PLATFORM=offscreen lumo_watchwindow_idle_bench [IDLE_SECONDS]
#include <sys/resource.h>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include "app/watchcontrol.h"
#include "logging/logger.h"
#include "tests/ui/windowsession.h"

namespace {

using namespace lumo;

struct Usage {
    double cpuMs = 0;   // utime + stime
    double runMs = 0;   // the scheduler's run time of the threads alive now
    long switches = 0;  // context switches: each a wake-up
    std::size_t threads = 0;
};

Usage usageNow() {
    Usage usage;
    rusage self{};
    ::getrusage(RUSAGE_SELF, &self);
    usage.cpuMs = (self.ru_utime.tv_sec + self.ru_stime.tv_sec) * 1000.0 +
                  (self.ru_utime.tv_usec + self.ru_stime.tv_usec) / 1000.0;
    usage.switches = self.ru_nvcsw + self.ru_nivcsw;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream schedstat(task.path() / "schedstat");
        long long nanoseconds = 0;
        schedstat >> nanoseconds;
        usage.runMs += static_cast<double>(nanoseconds) / 1e6;
        ++usage.threads;
    }
    return usage;
}

// Qt's pool lets an idle thread go after 30 s: what a scan leaves behind winds down first.
constexpr int kSettleSeconds = 35;

void runEventLoopFor(int seconds) {
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
}

void report(const char* what, const Usage& before, const Usage& after, int seconds) {
    const double perMinute = 60.0 / seconds;
    std::printf("%s: %.3f ms CPU, %.3f ms run time, %.1f wake-ups per idle minute; threads %zu then %zu\n",
                what, (after.cpuMs - before.cpuMs) * perMinute, (after.runMs - before.runMs) * perMinute,
                static_cast<double>(after.switches - before.switches) * perMinute, before.threads,
                after.threads);
}

}  // namespace

int main(int argc, char** argv) {
    const int idle = argc > 1 ? std::stoi(argv[1]) : 60;
    QApplication app(argc, argv);
    discardLog();
    testing::TempDir dir;
    int timersStarted = 0;
    testing::Session s(testing::kArpOutput, dir.file(kHistoryFileName), [&](StartupSeams& seams) {
        // The first watch scan at once, then the hour of the menu's "Every hour".
        seams.watch.timerLength = [&](std::chrono::milliseconds due) {
            return timersStarted++ == 0 ? std::chrono::milliseconds(100) : due;
        };
    });
    s.window().show();
    if (!s.scanAndWait()) {
        std::fprintf(stderr, "the window's scan did not end\n");
        return 1;
    }
    runEventLoopFor(kSettleSeconds);
    Usage before = usageNow();
    runEventLoopFor(idle);
    report("window, no watch", before, usageNow(), idle);

    startWatch(*s.state, std::chrono::hours(1));
    if (!QTest::qWaitFor([&] { return timersStarted >= 2 && watchIsIdle(*s.state); }, 10000)) {
        std::fprintf(stderr, "the first watch scan did not end\n");
        return 1;
    }
    runEventLoopFor(kSettleSeconds);
    before = usageNow();
    runEventLoopFor(idle);
    const Usage after = usageNow();
    report("window, watching every hour", before, after, idle);
    return watchInterval(*s.state) ? 0 : 1;
}
