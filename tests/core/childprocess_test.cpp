// What a child inherits from us: descriptors 0 to 2 alone, no ignored or blocked signal.
#include "process/childprocess.h"

#include <fcntl.h>
#include <unistd.h>
#include <csignal>
#include <cstring>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>

namespace lumo {
namespace {

// Everything the child writes to its output, which it must end with status 0.
std::string outputOf(const ChildProcess::Launch& launch) {
    ChildProcess child(launch);
    EXPECT_EQ(child.error(), "");
    std::string output;
    const auto deadline = ChildProcess::Clock::now() + std::chrono::seconds(10);
    while (child.readSome(output, deadline) == ChildProcess::Read::Data) {
    }
    EXPECT_EQ(child.wait(), "");
    return output;
}

// A shell's standard output and error, for script run by /bin/sh -c. The trailing ":" keeps the
// shell from replacing itself with the script's last command, so $$ stays the child itself.
std::string shellOutput(const std::string& script) {
    return outputOf({"/bin/sh", {"-c", script + "; :"}, {"PATH=/usr/bin:/bin"}, false, true});
}

TEST(ChildProcess, SeesOnlyItsStandardDescriptors) {
    // As a lock's or a library's descriptor may be: without close-on-exec.
    const int leaky = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaky, 3);
    const int copies[2] = {::dup(leaky), ::dup(leaky)};
    EXPECT_EQ(shellOutput("ls /proc/$$/fd"), "0\n1\n2\n");
    for (const int fd : {leaky, copies[0], copies[1]}) {
        ::close(fd);
    }
}

// Our signals as a parent under nohup leaves them, and one more of our own: SIGHUP and SIGUSR1
// ignored, SIGTERM blocked on this thread.
class ChildProcessSignals : public ::testing::Test {
protected:
    void SetUp() override {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGHUP, &ignore, &m_hupBefore);
        ::sigaction(SIGUSR1, &ignore, &m_usrBefore);
        sigset_t blocked;
        ::sigemptyset(&blocked);
        ::sigaddset(&blocked, SIGTERM);
        ::pthread_sigmask(SIG_BLOCK, &blocked, &m_maskBefore);
    }
    void TearDown() override {
        ::pthread_sigmask(SIG_SETMASK, &m_maskBefore, nullptr);
        ::sigaction(SIGHUP, &m_hupBefore, nullptr);
        ::sigaction(SIGUSR1, &m_usrBefore, nullptr);
    }

private:
    struct sigaction m_hupBefore {};
    struct sigaction m_usrBefore {};
    sigset_t m_maskBefore{};
};

TEST_F(ChildProcessSignals, StartsWithNoSignalIgnoredOrBlocked) {
    // The child itself reads its status: cat touches no signal. A shell would not do, as one that
    // forks a command blocks every signal of its own until the command has started.
    std::istringstream status(outputOf({"/bin/cat", {"/proc/self/status"}, {}}));
    std::string signalLines;
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("SigBlk:") || line.starts_with("SigIgn:")) {
            signalLines += line + "\n";
        }
    }
    EXPECT_EQ(signalLines, "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

TEST_F(ChildProcessSignals, EndsOnASignalWeBlockOrIgnore) {
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        ChildProcess child({"/bin/sleep", {"60"}, {}});
        ASSERT_EQ(child.error(), "");
        ::kill(child.pid(), signal);
        const std::optional<std::string> ended =
            child.waitUntil(ChildProcess::Clock::now() + std::chrono::seconds(10));
        EXPECT_EQ(ended, std::string("signal: ") + ::strsignal(signal));
    }
}

TEST(ChildProcess, TakesStandardErrorWithTheOutputWhenAsked) {
    EXPECT_EQ(shellOutput("echo out; echo err >&2"), "out\nerr\n");
    EXPECT_EQ(outputOf({"/bin/sh", {"-c", "echo out; echo err >&2"}, {}}), "out\n");
}

}  // namespace
}  // namespace lumo
