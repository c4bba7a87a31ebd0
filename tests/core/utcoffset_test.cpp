#include "text/utcoffset.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(UtcOffsetText, WritesSignHoursAndMinutes) {
    struct Case {
        long seconds;
        bool zeroAsZ;
        const char* text;
    };
    const Case cases[] = {
        {0, true, "Z"},
        {0, false, "+00:00"},
        {8 * 3600, true, "+08:00"},
        {5 * 3600 + 45 * 60, false, "+05:45"},
        {-(3 * 3600 + 30 * 60), true, "-03:30"},
        {-10 * 3600, false, "-10:00"},
        {14 * 3600, true, "+14:00"},
        {-17762, true, "-04:56"},  // a historical offset with seconds: they are dropped
        {-30, true, "Z"},          // less than a minute west is no offset at all
        {-30, false, "+00:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utcOffsetText(c.seconds, c.zeroAsZ), c.text) << c.seconds << (c.zeroAsZ ? " Z" : "");
    }
}

}  // namespace
}  // namespace lumo
