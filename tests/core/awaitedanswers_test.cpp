// When a name source is done: every target it asked has settled, or its quiet period has begun.
#include <gtest/gtest.h>

#include "identity/awaitedanswers.h"

namespace lumo {
namespace {

using Clock = AwaitedAnswers::Clock;
using namespace std::chrono_literals;

const Clock::time_point kAsked = Clock::time_point{} + 10s;  // any fixed point will do

// Targets are indexes into a list of three. done is what done() must answer when no quiet period
// is set.
struct SettleCase {
    const char* what;
    std::vector<std::size_t> awaited;  // of three targets
    std::vector<std::size_t> settled;
    bool done;
};

// await and settle act as sets: duplicates count once, and an index past the list (7 of 3) is
// never waited for. done is asked an hour later too, to show that time alone changes nothing.
TEST(AwaitedAnswersTest, DoneOnceEveryAwaitedTargetHasSettled) {
    const SettleCase cases[] = {
        {"nobody asked", {}, {}, true},
        {"every target settled, in any order", {0, 1, 2}, {2, 0, 1}, true},
        {"one still awaited", {0, 1, 2}, {0, 2}, false},
        {"a target settled twice is one", {0, 1}, {0, 0}, false},
        {"a target awaited twice is one", {1, 1}, {1}, true},
        {"settling a target never asked settles no other", {0}, {1}, false},
        {"a target beyond the list is none", {0, 7}, {0}, true},
    };
    for (const SettleCase& c : cases) {
        SCOPED_TRACE(c.what);
        AwaitedAnswers answers(3);
        for (const std::size_t target : c.awaited) {
            answers.await(target);
        }
        for (const std::size_t target : c.settled) {
            answers.settle(target);
        }
        EXPECT_EQ(answers.done(kAsked), c.done);
        EXPECT_EQ(answers.done(kAsked + 1h), c.done) << "no quiet period was set: time alone ends nothing";
    }
}

// Target 1 never settles, so only the quiet period ends the wait, and it does so from its exact
// start: 299 ms is not done, 300 ms is.
TEST(AwaitedAnswersTest, AQuietPeriodEndsTheWaitButStillTakesAnswers) {
    AwaitedAnswers answers(2);
    answers.await(0);
    answers.await(1);
    answers.quietFrom(kAsked + 300ms);
    EXPECT_FALSE(answers.done(kAsked));
    EXPECT_FALSE(answers.done(kAsked + 299ms));
    answers.settle(0);  // an answer within the period
    EXPECT_FALSE(answers.done(kAsked + 299ms)) << "target 1 may still answer";
    EXPECT_TRUE(answers.done(kAsked + 300ms));
    EXPECT_TRUE(answers.done(kAsked + 2s));
    EXPECT_TRUE(answers.awaits(1)) << "a late answer is still taken while the pass runs";
    EXPECT_FALSE(answers.awaits(0)) << "and an answer is taken once";
}

// With every awaited target settled, done is true even before the quiet period begins.
TEST(AwaitedAnswersTest, EveryAnswerBeforeTheQuietPeriodEndsTheWaitAtOnce) {
    AwaitedAnswers answers(1);
    answers.await(0);
    answers.quietFrom(kAsked + 300ms);
    answers.settle(0);
    EXPECT_TRUE(answers.done(kAsked));
}

}  // namespace
}  // namespace lumo
