// The web build of the programs under Node.js, as the page runs them: compiled
// as the page compiles an edited one (Clang in WebAssembly, as WASI modules)
// and run through the page's runner, both the module itself and the copy that
// waits through Asyncify, for browsers without Promise Integration. Their
// standard output must be the native programs' bytes, on the roster's table of
// inputs and for the two record programs.
#include "expected.hpp"
#include "process.hpp"
#include "roster_cases.hpp"

#include <gtest/gtest.h>
#include <ostream>

namespace {

const std::string node = proc::configured(NODE);
const std::string site = WEB_SITE_DIR;
const std::string wasi_driver = WEB_WASI_DRIVER;
// The Node drivers' pause, as the stand-in's off a terminal: prompt, at most
// one byte of input, a line end.
const std::string pause_prompt = expected::pause_prompt + "\n";

enum class Build { wasi, asyncify };

void PrintTo(Build build, std::ostream* os)
{
    *os << (build == Build::wasi ? "the WASI module" : "its Asyncify copy");
}

std::string build_name(const testing::TestParamInfo<Build>& info)
{
    return info.param == Build::wasi ? "Wasi" : "Asyncify";
}

proc::Result run_web(Build build, const std::string& program, const std::string& input)
{
    proc::Options options;
    options.input = input;
    options.path = proc::path_with("/nonexistent");
    const std::string module = program + (build == Build::wasi ? ".wasm" : ".asyncify.wasm");
    return proc::run({node, wasi_driver, site + "/" + module}, options);
}

void skip_without_node()
{
    if (node.empty())
        GTEST_SKIP() << "no node or no wasm-opt when the build was configured; install them "
                        "with: apt-get install nodejs npm binaryen";
}

class WebRoster : public testing::TestWithParam<std::tuple<Build, roster::Case>> {
  protected:
    void SetUp() override { skip_without_node(); }
};

TEST_P(WebRoster, ListsWhatTheNativeProgramLists)
{
    const auto& [build, c] = GetParam();
    proc::Result r = run_web(build, "student_scores", c.input);
    EXPECT_EQ(r.out, expected::prompts + expected::listing(c.name0, c.math0, c.name1, c.math1) +
                         pause_prompt);
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, WebRoster,
    testing::Combine(testing::Values(Build::wasi, Build::asyncify),
                     testing::ValuesIn(roster::cases)),
    [](const testing::TestParamInfo<std::tuple<Build, roster::Case>>& info) {
        return build_name({std::get<0>(info.param), info.index}) + "_" +
               roster::test_name({std::get<1>(info.param), info.index});
    });

class WebRecordPrograms : public testing::TestWithParam<Build> {
  protected:
    void SetUp() override { skip_without_node(); }
};

TEST_P(WebRecordPrograms, WriteTheNativeBytes)
{
    for (auto& [program, text] : {std::pair{"record_by_value", expected::record_by_value},
                                  std::pair{"member_args", expected::member_args}}) {
        proc::Result r = run_web(GetParam(), program, "");
        EXPECT_EQ(r.out, text + pause_prompt) << program;
        EXPECT_EQ(r.exit_code, 0) << program << r.err;
    }
}

// The pause takes one byte of what is left, as the stand-in does off a terminal.
TEST_P(WebRecordPrograms, LeaveTheirInputToThePause)
{
    proc::Result r = run_web(GetParam(), "member_args", "k");
    EXPECT_EQ(r.out, expected::member_args + pause_prompt);
    EXPECT_EQ(r.exit_code, 0);
}

// A score line of 4 MiB of digits (out of range: nothing stored): the programs'
// heap grows as the native one does, where it once ended in Aborted(OOM).
TEST_P(WebRecordPrograms, StudentScoresTakesAScoreLineOf4MiB)
{
    proc::Result r = run_web(GetParam(), "student_scores", "ab\n" + std::string(4 << 20, '9') + "\ncd\n75\n");
    EXPECT_EQ(r.out, expected::prompts + expected::listing("ab", "0", "", "0") + pause_prompt);
    EXPECT_EQ(r.exit_code, 0) << r.err.substr(0, 500);
}

INSTANTIATE_TEST_SUITE_P(Builds, WebRecordPrograms,
                         testing::Values(Build::wasi, Build::asyncify), build_name);

}  // namespace
