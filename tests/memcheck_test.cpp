// The programs under valgrind's memcheck on awkward inputs: no invalid access,
// no use of an uninitialised value, no leak.
#include "expected.hpp"
#include "process.hpp"

#include <gtest/gtest.h>

namespace {

using expected::listing;
using expected::prompts;

// Runs programs under valgrind, fed from a string, and compares their exit status and output with
// what is expected. The fixture skips a test before its body when no valgrind was configured. The
// programs themselves return 0 and valgrind turns an error it reports into status 99, so a zero
// status means nothing was reported.
class Memcheck : public testing::Test {
  protected:
    void SetUp() override
    {
        if (std::string(VALGRIND).empty())
            GTEST_SKIP() << "no valgrind when the build was configured; install it with: "
                            "apt-get install valgrind";
    }
};

proc::Result memcheck(const std::string& program, const std::string& input)
{
    proc::Options options;
    options.input = input;
    // Only definitely and indirectly lost blocks count as errors; memory still reachable at exit
    // does not fail a test.
    return proc::run({VALGRIND, "--quiet", "--error-exitcode=99", "--leak-check=full",
                      "--errors-for-leak-kinds=definite,indirect", "--track-origins=yes", program},
                     options);
}

TEST_F(Memcheck, RosterOnAwkwardInputs)
{
    // In the fourth case 12 is stored, getchar drops the 'a' that ended it, and the second name is
    // "bc".
    struct {
        std::string input, output;
    } const cases[] = {
        {"", prompts + listing("", "0", "", "0")},
        {"ab\n2147483648\n", prompts + listing("ab", "0", "", "0")},
        {"abcdefghijklmnopqrstuvwxyz\n1\n", prompts + listing("abcdefghijklmn", "0", "", "0")},
        {"ab\n12abc\n-2147483648", prompts + listing("ab", "12", "bc", "-2147483648")},
        {expected::bytes("\xff\0\t\n\n\n+\n\n-\n"), prompts + listing("\xff", "0", "", "0")},
        {"ab\n9", prompts + listing("ab", "9", "", "0")},
    };
    for (auto& c : cases) {
        proc::Result r = memcheck(STUDENT_SCORES, c.input);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, c.output);
    }
}

TEST_F(Memcheck, RecordPrograms)
{
    for (auto& [path, output] : {std::pair{RECORD_BY_VALUE, expected::record_by_value},
                                 std::pair{MEMBER_ARGS, expected::member_args}}) {
        // Neither program reads its standard input, so the typed text must leave the output
        // unchanged.
        proc::Result r = memcheck(path, "typed ahead\n");
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, output);
    }
}

}  // namespace
