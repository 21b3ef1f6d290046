// The web build of the programs under Node.js, through the same console
// library as on the page: its standard output must be the native programs'
// bytes, on the roster's table of inputs and for the two record programs.
#include "expected.hpp"
#include "process.hpp"
#include "roster_cases.hpp"

#include <gtest/gtest.h>

namespace {

const std::string node = NODE;
const std::string site = WEB_SITE_DIR;
const std::string driver = WEB_NODE_DRIVER;
// The Node driver's pause, as the stand-in's off a terminal: prompt, at most
// one byte of input, a line end.
const std::string pause_prompt = "Press any key to continue . . . \n";

proc::Result run_web(const std::string& program, const std::string& input)
{
    proc::Options options;
    options.input = input;
    options.path = proc::path_with("/nonexistent");
    return proc::run({node, driver, site + "/" + program + ".js"}, options);
}

class Web : public testing::Test {
  protected:
    void SetUp() override
    {
        if (node.empty())
            GTEST_SKIP() << "no node or no emcc when the build was configured; install them "
                            "with: apt-get install nodejs emscripten node-acorn";
    }
};

class WebRoster : public Web, public testing::WithParamInterface<roster::Case> {};

TEST_P(WebRoster, ListsWhatTheNativeProgramLists)
{
    const roster::Case& c = GetParam();
    proc::Result r = run_web("student_scores", c.input);
    EXPECT_EQ(r.out, expected::prompts + expected::listing(c.name0, c.math0, c.name1, c.math1) +
                         pause_prompt);
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Inputs, WebRoster, testing::ValuesIn(roster::cases), roster::test_name);

class WebRecordPrograms : public Web {};

TEST_F(WebRecordPrograms, WriteTheNativeBytes)
{
    for (auto& [program, text] : {std::pair{"record_by_value", expected::record_by_value},
                                  std::pair{"member_args", expected::member_args}}) {
        proc::Result r = run_web(program, "");
        EXPECT_EQ(r.out, text + pause_prompt) << program;
        EXPECT_EQ(r.exit_code, 0) << program << r.err;
    }
}

// The pause takes one byte of what is left, as the stand-in does off a terminal.
TEST_F(WebRecordPrograms, LeaveTheirInputToThePause)
{
    proc::Result r = run_web("member_args", "k");
    EXPECT_EQ(r.out, expected::member_args + pause_prompt);
    EXPECT_EQ(r.exit_code, 0);
}

}  // namespace
