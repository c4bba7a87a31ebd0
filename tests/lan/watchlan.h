// What the LAN tests of lumo-scan --watch share: the lines of its files, waiting for them, and the
// hosts' links and the scanner's neighbour entries.
#pragma once

#include <sys/types.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/lan/testlan.h"
#include "tests/support/tempdir.h"

namespace lumo::testing {

using Lines = std::vector<std::string>;

inline bool shell(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

inline Lines linesOf(const std::string& path) {
    Lines lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

inline bool waitFor(const std::string& path, const std::function<bool(const Lines&)>& found,
                    std::chrono::seconds timeout) {
    for (const auto end = std::chrono::steady_clock::now() + timeout;
         std::chrono::steady_clock::now() < end;) {
        if (found(linesOf(path))) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

inline std::size_t countOf(const Lines& lines, const std::string& text) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// A JSON line of that event among them.
inline std::function<bool(const Lines&)> hasEvent(const std::string& event) {
    return [event](const Lines& lines) { return countOf(lines, "\"event\":\"" + event + "\"") != 0; };
}

// A process that is no more, or only a zombie waiting for init.
inline bool ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return true;
    }
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && line.compare(close + 2, 1, "Z") == 0;
}

// Inside the test LAN only, in a directory uid 65534 owns.
class WatchLanFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = lan.whyNotInside(); !why.empty()) {
            GTEST_SKIP() << "refusing to send outside the test LAN: " << why;
        }
        giveToNobody(directory);
    }

    // The host's eth0 up or down, inside its own namespace.
    bool setLink(const std::string& ip, const char* state) const {
        return shell("ip netns exec " + lan.namespaceOf.at(ip) + " ip link set eth0 " + state);
    }
    // Forgets the scanner's neighbour entry: a host that went down is then absent from arp -a.
    static bool forgetNeighbour(const std::string& ip) { return shell("ip neigh flush to " + ip); }

    TestLan lan = testLanFromEnvironment();
    TempDir directory;
};

}  // namespace lumo::testing
