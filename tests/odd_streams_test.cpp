// Every program ends by itself with status 0 whatever its standard streams are:
// input closed, empty or a folder; output closed or full; with and without the
// pause stand-in, which then meets the same streams.
#include "expected.hpp"
#include "process.hpp"

#include <gtest/gtest.h>

namespace {

// Runs each program with every combination of input, output and pause command in the lists below,
// 72 runs in all, and requires an exit with status 0 in each. The table pairs a program with the
// text it writes when it reads nothing, and the two name() overloads label a failing combination
// in the trace. Text is compared only when output is a pipe, since the other outputs leave none to
// collect.
struct Program {
    const char* path;
    std::string output;  // with no input
};

const Program programs[] = {
    {STUDENT_SCORES, expected::prompts + expected::listing("", "0", "", "0")},
    {RECORD_BY_VALUE, expected::record_by_value},
    {MEMBER_ARGS, expected::member_args},
};

const char* name(proc::In in)
{
    switch (in) {
    case proc::In::closed:
        return "input closed";
    case proc::In::null:
        return "input /dev/null";
    case proc::In::directory:
        return "input a folder";
    default:
        return "input a pipe";
    }
}

const char* name(proc::Out out)
{
    switch (out) {
    case proc::Out::closed:
        return "output closed";
    case proc::Out::full:
        return "output /dev/full";
    default:
        return "output a pipe";
    }
}

TEST(OddStreams, EveryProgramEndsWithStatusZero)
{
    for (const Program& p : programs)
        for (proc::In in : {proc::In::closed, proc::In::null, proc::In::directory, proc::In::pipe})
            for (proc::Out out : {proc::Out::pipe, proc::Out::closed, proc::Out::full})
                for (bool stand_in : {false, true}) {
                    SCOPED_TRACE(std::string(p.path) + ", " + name(in) + ", " + name(out) +
                                 (stand_in ? ", pause stand-in" : ", no pause command"));
                    proc::Options options;
                    options.in = in;
                    options.out = out;
                    // Turns a program that waits for ever into a failure.
                    options.timeout_ms = 20000;
                    if (stand_in)
                        options.path = proc::path_with(PAUSE_BIN_DIR);
                    proc::Result r = proc::run({p.path}, options);
                    // Stops at the first run that hangs, so that the remaining ones do not each
                    // wait out the limit.
                    ASSERT_FALSE(r.timed_out);
                    EXPECT_EQ(r.exit_code, 0) << "signal " << r.signal;
                    if (out == proc::Out::pipe) {
                        EXPECT_EQ(r.out, p.output + (stand_in ? expected::pause_prompt + "\n"
                                                              : ""));
                    }
                }
}

}  // namespace
