// The web builds of the programs under Node.js: the Emscripten build, through
// the same console library as on the page, and the programs compiled as the
// page compiles an edited one (Clang in WebAssembly, the page's runner). Their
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
const std::string clang_programs = WEB_CLANG_PROGRAMS_DIR;
const std::string emscripten_driver = WEB_NODE_DRIVER;
const std::string wasi_driver = WEB_WASI_DRIVER;
// The Node drivers' pause, as the stand-in's off a terminal: prompt, at most
// one byte of input, a line end.
const std::string pause_prompt = expected::pause_prompt + "\n";

enum class Build { emscripten, page_compiler };

void PrintTo(Build build, std::ostream* os)
{
    *os << (build == Build::emscripten ? "Emscripten's build" : "compiled as the page compiles");
}

std::string build_name(const testing::TestParamInfo<Build>& info)
{
    return info.param == Build::emscripten ? "Emscripten" : "CompiledInThePage";
}

proc::Result run_web(Build build, const std::string& program, const std::string& input)
{
    proc::Options options;
    options.input = input;
    options.path = proc::path_with("/nonexistent");
    if (build == Build::emscripten)
        return proc::run({node, emscripten_driver, site + "/" + program + ".js"}, options);
    return proc::run({node, wasi_driver, clang_programs + "/" + program + ".wasm"}, options);
}

void skip_without_node()
{
    if (node.empty())
        GTEST_SKIP() << "no node or no emcc when the build was configured; install them "
                        "with: apt-get install nodejs emscripten node-acorn";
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
    testing::Combine(testing::Values(Build::emscripten, Build::page_compiler),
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
                         testing::Values(Build::emscripten, Build::page_compiler), build_name);

}  // namespace
