// The test helper itself, where the other tests rely on something of it that
// could silently be otherwise.
#include "process.hpp"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// The test helper's terminal is a plain one: TERM=dumb replaces the TERM of
// the environment, so that no program colours what the tests read.
TEST(TestTerminal, HasOneTermAndItIsDumb)
{
    setenv("TERM", "xterm-256color", 1);  // as on a developer's terminal
    proc::Session t({"/bin/sh", "-c", "env | grep '^TERM='; echo end"}, "/usr/bin:/bin");
    ASSERT_TRUE(t.expect("end")) << t.screen();
    EXPECT_EQ(t.wait(), 0);
    EXPECT_EQ(t.screen(), "TERM=dumb\r\nend\r\n");
}

}  // namespace
