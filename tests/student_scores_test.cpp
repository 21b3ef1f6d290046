// student_scores as a user meets it: bytes typed or piped in, the exact
// bytes of standard output and the exit status out.
#include "expected.hpp"
#include "process.hpp"
#include "roster_cases.hpp"

#include <gtest/gtest.h>

namespace {

const std::string program = STUDENT_SCORES;
using expected::listing;
using expected::prompts;

using roster::Case;
using roster::cases;

class Roster : public testing::TestWithParam<Case> {};

TEST_P(Roster, ListsWhatTheReadsStored)
{
    const Case& c = GetParam();
    const std::string expected = prompts + listing(c.name0, c.math0, c.name1, c.math1);
    for (proc::In in : {proc::In::pipe, proc::In::file}) {
        proc::Options options;
        options.input = c.input;
        options.in = in;
        proc::Result r = proc::run({program}, options);
        EXPECT_EQ(r.out, expected) << (in == proc::In::file ? "from a file" : "from a pipe");
        EXPECT_EQ(r.exit_code, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, Roster, testing::ValuesIn(cases), roster::test_name);

TEST(Roster, NameBytesAreKeptAsTheyAre)
{
    // Bytes above 127 (here Big5 text) pass through untouched.
    const std::string name = "\xa4\xa4\xa4\xe5\xa6\x57\xa6\x72\xa1\x41\xa6\x6e\xa6\x6e";
    proc::Options options;
    options.input = name + "\n1\n\xa4\xa4\n2\n";
    proc::Result r = proc::run({program}, options);
    EXPECT_EQ(r.out, prompts + listing(name, "1", "\xa4\xa4", "2"));
}

TEST(Roster, CallsTheBarePauseCommandAfterAllItsOutput)
{
    // Only the upper-case command exists here; it shows what it was given.
    proc::TempDir tmp;
    const std::string& dir = tmp.path();
    proc::write_script(dir + "/PAUSE", "printf '[PAUSE%s]' \"$*\"");
    proc::Options options;
    options.input = "ab\n90\ncd\n75\n";
    options.path = proc::path_with(dir);
    proc::Result r = proc::run({program}, options);
    EXPECT_EQ(r.out, prompts + listing("ab", "90", "cd", "75") + "[PAUSE]");
    EXPECT_EQ(r.exit_code, 0);
}

TEST(Roster, ExitsWithZeroWhenThePauseFails)
{
    proc::TempDir tmp;
    const std::string& dir = tmp.path();
    proc::write_script(dir + "/PAUSE", "exit 3");
    proc::Options options;
    options.input = "ab\n90\ncd\n75\n";
    for (const std::string& path : {proc::path_with(dir), std::string("/nonexistent")}) {
        options.path = path;
        EXPECT_EQ(proc::run({program}, options).exit_code, 0) << path;
    }
}

TEST(Roster, ThePauseStandInTakesOneByteOfPipedInput)
{
    proc::Options options;
    options.input = "ab\n90\ncd\n75\nk";
    options.path = proc::path_with(PAUSE_BIN_DIR);
    proc::Result r = proc::run({program}, options);
    EXPECT_EQ(r.out,
              prompts + listing("ab", "90", "cd", "75") + expected::pause_prompt + "\n");
    EXPECT_EQ(r.exit_code, 0);
}

// Standard output on a terminal, the answers typed at it or piped in. With a
// pipe only the tie of the input stream to the output stream can show the
// prompt before the read waits; the terminal itself echoes what is typed.
TEST(RosterOnTerminal, EachPromptShowsBeforeTheReadWaits)
{
    for (proc::Keys keys : {proc::Keys::terminal, proc::Keys::pipe}) {
        SCOPED_TRACE(keys == proc::Keys::pipe ? "piped answers" : "typed answers");
        const char* echo_end = keys == proc::Keys::pipe ? "" : "\r\n";
        proc::Session t({program}, "/nonexistent", keys);
        const char* steps[][2] = {{"Student's name:", "ab"},
                                  {"Math score:", "90"},
                                  {"Student's name:", "cd"},
                                  {"Math score:", "75"}};
        for (auto& step : steps) {
            ASSERT_TRUE(t.expect(step[0])) << t.screen();
            t.type(std::string(step[1]) + "\n");
            if (*echo_end != '\0') {
                ASSERT_TRUE(t.expect(std::string(step[1]) + echo_end)) << t.screen();
            }
        }
        ASSERT_TRUE(t.expect("\r\n**** Output ****\r\nStudent's name:ab\r\nMath score=90\r\n"
                             "Student's name:cd\r\nMath score=75\r\n"))
            << t.screen();
        EXPECT_EQ(t.wait(), 0);
    }
}

TEST(RosterOnTerminal, JunkAfterTheScoreAnswersTheNextPrompt)
{
    proc::Session t({program}, "/nonexistent");
    ASSERT_TRUE(t.expect("Student's name:")) << t.screen();
    t.type("ab\n");
    ASSERT_TRUE(t.expect("Math score:")) << t.screen();
    t.type("12abc\n");
    // The second name is taken from "bc" without waiting.
    ASSERT_TRUE(t.expect("12abc\r\nStudent's name:Math score:")) << t.screen();
    t.type("75\n");
    ASSERT_TRUE(
        t.expect("Student's name:ab\r\nMath score=12\r\nStudent's name:bc\r\nMath score=75\r\n"))
        << t.screen();
    EXPECT_EQ(t.wait(), 0);
}

TEST(RosterOnTerminal, AfterAFailedScoreTheLastGetcharWaitsForALine)
{
    // The failed stream reads nothing more, but getchar still takes a character:
    // it waits for the line "z", so the pause reads the line after it, "w".
    proc::TempDir tmp;
    const std::string& dir = tmp.path();
    proc::write_script(dir + "/PAUSE", "read line; echo \"[$line]\"");
    proc::Session t({program}, proc::path_with(dir));
    ASSERT_TRUE(t.expect("Student's name:")) << t.screen();
    t.type("ab\n");
    ASSERT_TRUE(t.expect("Math score:")) << t.screen();
    t.type("2147483648\n");
    ASSERT_TRUE(t.expect("Student's name:Math score:")) << t.screen();
    t.type("z\n");
    ASSERT_TRUE(t.expect("**** Output ****\r\nStudent's name:ab\r\nMath score=0\r\n"
                         "Student's name:\r\nMath score=0\r\n"))
        << t.screen();
    t.type("w\n");
    ASSERT_TRUE(t.expect("]")) << t.screen();
    const std::string& screen = t.screen();
    size_t open = screen.rfind('[');
    EXPECT_EQ(screen.substr(open, screen.find(']', open) + 1 - open), "[w]") << screen;
    EXPECT_EQ(t.wait(), 0);
}

TEST(RosterOnTerminal, OneKeyEndsTheRunThroughThePauseStandIn)
{
    proc::Session t({program}, proc::path_with(PAUSE_BIN_DIR));
    for (const char* line : {"ab\n", "90\n", "cd\n", "75\n"}) {
        ASSERT_TRUE(t.expect(":")) << t.screen();
        t.type(line);
    }
    ASSERT_TRUE(t.expect("Math score=75\r\n" + expected::pause_prompt)) << t.screen();
    t.type("x");  // no Enter
    EXPECT_EQ(t.wait(), 0) << t.screen();
    EXPECT_EQ(t.rest(), "\r\n");  // the key is not echoed
}

}  // namespace
