// What a child inherits from us: descriptors 0 to 2 alone, no ignored or blocked signal.
#include "process/childprocess.h"

#include <fcntl.h>
#include <unistd.h>
#include <csignal>

#include <gtest/gtest.h>

namespace lumo {
namespace {

// A shell's standard output and error, for script run by /bin/sh -c. The trailing ":" keeps the
// shell from replacing itself with the script's last command, so $$ stays the child itself.
std::string outputOf(const std::string& script) {
    ChildProcess child({"/bin/sh", {"-c", script + "; :"}, {"PATH=/usr/bin:/bin"}, false, true});
    EXPECT_EQ(child.error(), "");
    std::string output;
    const auto deadline = ChildProcess::Clock::now() + std::chrono::seconds(10);
    while (child.readSome(output, deadline) == ChildProcess::Read::Data) {
    }
    EXPECT_EQ(child.wait(), "");
    return output;
}

TEST(ChildProcess, SeesOnlyItsStandardDescriptors) {
    // As a lock's or a library's descriptor may be: without close-on-exec.
    const int leaky = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaky, 3);
    const int copies[2] = {::dup(leaky), ::dup(leaky)};
    EXPECT_EQ(outputOf("ls /proc/$$/fd"), "0\n1\n2\n");
    for (const int fd : {leaky, copies[0], copies[1]}) {
        ::close(fd);
    }
}

TEST(ChildProcess, StartsWithNoSignalIgnoredOrBlocked) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction hupBefore {};
    struct sigaction usrBefore {};
    ::sigaction(SIGHUP, &ignore, &hupBefore);  // as nohup leaves it
    ::sigaction(SIGUSR1, &ignore, &usrBefore);
    sigset_t blocked;
    sigset_t maskBefore;
    ::sigemptyset(&blocked);
    ::sigaddset(&blocked, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &maskBefore);

    const std::string status = outputOf("grep -E '^Sig(Ign|Blk)' /proc/$$/status");

    ::pthread_sigmask(SIG_SETMASK, &maskBefore, nullptr);
    ::sigaction(SIGHUP, &hupBefore, nullptr);
    ::sigaction(SIGUSR1, &usrBefore, nullptr);
    EXPECT_EQ(status, "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

TEST(ChildProcess, TakesStandardErrorWithTheOutputWhenAsked) {
    EXPECT_EQ(outputOf("echo out; echo err >&2"), "out\nerr\n");
    ChildProcess quiet({"/bin/sh", {"-c", "echo out; echo err >&2"}, {}});
    std::string output;
    const auto deadline = ChildProcess::Clock::now() + std::chrono::seconds(10);
    while (quiet.readSome(output, deadline) == ChildProcess::Read::Data) {
    }
    EXPECT_EQ(quiet.wait(), "");
    EXPECT_EQ(output, "out\n");
}

}  // namespace
}  // namespace lumo
