// record_by_value and member_args: fixed output, byte for byte, and the pause
// after it.
#include "expected.hpp"
#include "process.hpp"

#include <gtest/gtest.h>
#include <sstream>

namespace {

struct Program {
    const char* name;
    std::string path;
    std::string output;  // the exact bytes of standard output
};

const Program programs[] = {
    {"record_by_value", RECORD_BY_VALUE, expected::record_by_value},
    {"member_args", MEMBER_ARGS, expected::member_args},
};

void PrintTo(const Program& p, std::ostream* os)
{
    *os << p.name;
}

class RecordProgram : public testing::TestWithParam<Program> {};

TEST_P(RecordProgram, WritesExactlyItsText)
{
    const Program& p = GetParam();
    proc::Result r = proc::run({p.path});
    EXPECT_EQ(r.out, p.output);
    EXPECT_EQ(r.exit_code, 0);
}

TEST_P(RecordProgram, LeavesItsInputToThePauseAfterItsText)
{
    // Only the lower-case command exists here; it shows all it was given.
    const Program& p = GetParam();
    proc::TempDir tmp;
    const std::string& dir = tmp.path();
    proc::write_script(dir + "/pause", "printf '[pause%s:' \"$*\"; cat; printf ']'");
    proc::Options options;
    options.input = "typed ahead\n";
    options.path = proc::path_with(dir);
    proc::Result r = proc::run({p.path}, options);
    EXPECT_EQ(r.out, p.output + "[pause:typed ahead\n]");
    EXPECT_EQ(r.exit_code, 0);
}

TEST_P(RecordProgram, AllTextIsOnTheScreenBeforeThePausePrompt)
{
    const Program& p = GetParam();
    proc::Session t({p.path}, proc::path_with(PAUSE_BIN_DIR));
    ASSERT_TRUE(t.expect(expected::pause_prompt)) << t.screen();
    EXPECT_EQ(t.screen(), expected::crlf(p.output) + expected::pause_prompt);
    t.type("k");
    EXPECT_EQ(t.wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(Programs, RecordProgram, testing::ValuesIn(programs),
                         [](const testing::TestParamInfo<Program>& info) {
                             return std::string(info.param.name);
                         });

// A call by value copies the whole record: a 15-byte name, one byte of padding
// that puts the int on a 4-byte boundary, and the 4-byte age. The README says
// so in words, and its sentences are read back from the record as built.
TEST(Record, IsTwentyBytesWithTheAgeAfterOneByteOfPadding)
{
    proc::Result r = proc::run({RECORD_SIZE});
    ASSERT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "15 1 4 20\n");
    std::istringstream layout(r.out);
    int name = 0, padding = 0, age = 0, size = 0;
    layout >> name >> padding >> age >> size;

    // The README with its line ends and runs of blanks as single spaces.
    std::string readme;
    for (char c : proc::read_file(std::string(SOURCE_DIR) + "/README.md")) {
        const bool blank = c == ' ' || c == '\n' || c == '\r';
        if (!blank || (!readme.empty() && readme.back() != ' '))
            readme += blank ? ' ' : c;
    }
    const char* const counts[] = {"no", "one", "two", "three"};
    const std::string said[] = {
        "a " + std::to_string(name) + "-byte `name` and an `int` `age`",
        "| (" + std::to_string(name) + " bytes) |",
        "A " + std::to_string(name) + "-byte name and a " + std::to_string(age) + "-byte `int`, and " +
            (padding < 4 ? counts[padding] : "many") + " byte of padding between them",
        ": " + std::to_string(size) + " bytes, all copied at each call by value",
        "func's copy is " + std::to_string(size) + " bytes"};
    for (const std::string& text : said)
        EXPECT_NE(readme.find(text), std::string::npos) << text;
}

}  // namespace
