// ./run as a learner meets it: from a fresh clone, at a terminal, with a
// program they have edited. Each test works in a copy of the source tree of
// its own, so that it starts from a fresh build folder and may edit sources.
#include "expected.hpp"
#include "process.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string source_dir = SOURCE_DIR;
const std::string system_path = "/usr/local/bin:/usr/bin:/bin";
const std::string pause_prompt = "Press any key to continue . . . ";
// First runs configure and build before the program's first text shows.
constexpr int build_ms = 100000;

// A copy of the source tree without its build folders, removed with its build
// when the test ends.
class SourceCopy {
  public:
    SourceCopy() : dir_(proc::temp_dir())
    {
        const std::string script =
            "tar -C \"$0\" --exclude=./build --exclude=./.git -cf - . | tar -C \"$1\" -xf -";
        EXPECT_EQ(shell(script, source_dir, dir_).exit_code, 0);
    }
    ~SourceCopy() { shell("rm -rf \"$0\"", dir_, ""); }
    SourceCopy(const SourceCopy&) = delete;
    SourceCopy& operator=(const SourceCopy&) = delete;
    const std::string& path() const { return dir_; }

  private:
    static proc::Result shell(const std::string& script, const std::string& a, const std::string& b)
    {
        proc::Options options;
        options.path = system_path;
        return proc::run({"/bin/sh", "-c", script, a, b}, options);
    }
    std::string dir_;
};

// Replaces the first `from` in a source file with `to`.
void edit(const std::string& path, const std::string& from, const std::string& to)
{
    std::string text = proc::read_file(path);
    size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " in " << path;
    text.replace(at, from.size(), to);
    std::ofstream(path, std::ios::binary) << text;
}

// ./run on a terminal, in the given locale.
std::vector<std::string> run_at_terminal(const std::string& tree, const std::string& program,
                                         const std::string& locale = "LC_ALL=C.UTF-8")
{
    return {"/usr/bin/env", locale, tree + "/run", program};
}

// When the run build was last configured: every configure writes the Makefile
// anew, even when nothing changed (CMakeCache.txt it leaves alone then).
timespec configured_at(const std::string& tree)
{
    struct stat st {};
    EXPECT_EQ(stat((tree + "/build/run/Makefile").c_str(), &st), 0);
    return st.st_mtim;
}

bool have_luit()
{
    for (const char* dir : {"/usr/local/bin", "/usr/bin", "/bin"})
        if (access((std::string(dir) + "/luit").c_str(), X_OK) == 0)
            return true;
    return false;
}

TEST(RunCommand, TakesExactlyOneOfTheThreeNames)
{
    for (const char* name : {"", "pause", "student_scores record_by_value", "student_score",
                             " member_args", "../student_scores"}) {
        proc::Options options;
        options.path = system_path;
        proc::Result r = proc::run({source_dir + "/run", name}, options);
        EXPECT_EQ(r.exit_code, 2) << "[" << name << "]";
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("usage: ./run PROGRAM"), std::string::npos) << r.err;
    }
}

TEST(RunCommand, FirstRunShowsOnlyTheProgram)
{
    SourceCopy copy;
    const std::string& tree = copy.path();
    proc::Session t(run_at_terminal(tree, "student_scores", "LC_ALL=C"), system_path);
    ASSERT_TRUE(t.expect("Student's name:", build_ms)) << t.screen();
    EXPECT_EQ(t.screen().find("Student's name:"), 0U) << "before the program: " << t.screen();
    for (const char* answer : {"ab\n", "90\n", "cd\n"}) {
        t.type(answer);
        ASSERT_TRUE(t.expect(":")) << t.screen();
    }
    t.type("75\n");
    ASSERT_TRUE(t.expect(expected::crlf(expected::listing("ab", "90", "cd", "75")) + pause_prompt))
        << t.screen();
    t.type("k");
    EXPECT_EQ(t.wait(), 0) << t.screen();
    EXPECT_EQ(t.rest(), "\r\n");

    // It needs only CMake and a compiler: no test tool was even looked up.
    const std::string cache = proc::read_file(tree + "/build/run/CMakeCache.txt");
    ASSERT_FALSE(cache.empty());
    for (const char* tool : {"GTest_DIR", "VALGRIND", "WINE", "MINGW_CXX", "MEMORYCHECK_COMMAND"})
        EXPECT_EQ(cache.find(tool), std::string::npos) << tool;
}

TEST(RunCommand, AWarningShowsAndTheProgramStillRunsWithItsOwnStatus)
{
    SourceCopy copy;
    const std::string& tree = copy.path();
    const std::string source = tree + "/record_by_value/record_by_value.cpp";
    edit(source, "    mydata data = {\"Tina Ho\", 5};",
         "    int unused;\n    mydata data = {\"Tina Ho\", 5};");
    edit(source, "return 0;", "return 3;");
    proc::Session t(run_at_terminal(tree, "record_by_value"), system_path);
    ASSERT_TRUE(t.expect("unused", build_ms)) << t.screen();
    ASSERT_TRUE(t.expect(" before process... ")) << t.screen();
    ASSERT_TRUE(t.expect(pause_prompt)) << t.screen();
    t.type("k");
    EXPECT_EQ(t.wait(), 3) << t.screen();
}

TEST(RunCommand, ABrokenProgramFailsWithTheCompilersMessageAndRunsNothing)
{
    SourceCopy copy;
    const std::string& tree = copy.path();
    edit(tree + "/member_args/member_args.cpp", "age += 10;", "age += ;");

    // At a terminal: the compiler's message, and then the shell again.
    proc::Session t(run_at_terminal(tree, "member_args"), system_path);
    EXPECT_EQ(t.wait(build_ms), 1) << t.screen();
    EXPECT_NE(t.screen().find("member_args.cpp:"), std::string::npos) << t.screen();
    EXPECT_NE(t.screen().find("error"), std::string::npos) << t.screen();
    EXPECT_EQ(t.screen().find("before process"), std::string::npos) << t.screen();

    // The message is on standard error; nothing reaches standard output.
    proc::Options options;
    options.path = system_path;
    options.timeout_ms = build_ms;
    proc::Result r = proc::run({tree + "/run", "member_args"}, options);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "") << "nothing ran";
    EXPECT_NE(r.err.find("member_args.cpp:"), std::string::npos) << r.err;
}

// Off a terminal nothing is converted: the bytes are the program's own.
TEST(RunCommand, WithoutATerminalTheBytesAreTheProgramsOwn)
{
    SourceCopy copy;
    const std::string& tree = copy.path();
    proc::Options options;
    options.path = system_path;
    options.timeout_ms = build_ms;
    proc::Result r =
        proc::run({"/usr/bin/env", "LC_ALL=C.UTF-8", tree + "/run", "record_by_value"}, options);
    EXPECT_EQ(r.out, expected::record_by_value + pause_prompt + "\n");
    EXPECT_EQ(r.exit_code, 0);
    const timespec configured = configured_at(tree);

    // Answers from a file or a pipe at a terminal: unechoed prompts on one line,
    // and no wait at the pause at the end of the input.
    proc::Session t(run_at_terminal(tree, "student_scores"), system_path, proc::Keys::pipe);
    t.type("ab\n90\ncd\n75\n");
    t.end_input();
    ASSERT_TRUE(
        t.expect(expected::crlf(expected::prompts + expected::listing("ab", "90", "cd", "75")) +
                 pause_prompt + "\r\n"))
        << t.screen();
    EXPECT_EQ(t.wait(), 0);

    // A later run only builds: the build folder is not configured again.
    const timespec now = configured_at(tree);
    EXPECT_TRUE(now.tv_sec == configured.tv_sec && now.tv_nsec == configured.tv_nsec);
}

TEST(RunCommand, AtAUtf8TerminalLuitShowsTheCodePage950Apostrophe)
{
    if (!have_luit())
        GTEST_SKIP() << "no luit; install it with: apt-get install luit";
    SourceCopy copy;
    const std::string& tree = copy.path();
    proc::Session t(run_at_terminal(tree, "record_by_value"), system_path);
    ASSERT_TRUE(t.expect("In main(),Tina Ho\xE2\x80\x99s age is 5\r\n", build_ms)) << t.screen();
    ASSERT_TRUE(t.expect("In main(),Tina Ho\xE2\x80\x99s age is 5" + pause_prompt)) << t.screen();
    t.type("k");
    EXPECT_EQ(t.wait(), 0) << t.screen();

    // What is typed reaches the program as Big5 and comes back as UTF-8.
    const std::string name = "\xE4\xB8\xAD\xE6\x96\x87";  // two Chinese characters
    proc::Session s(run_at_terminal(tree, "student_scores"), system_path);
    for (const std::string& answer : {name, std::string("90"), std::string("cd")}) {
        ASSERT_TRUE(s.expect(":", build_ms)) << s.screen();
        s.type(answer + "\n");
    }
    ASSERT_TRUE(s.expect("Math score:")) << s.screen();
    s.type("75\n");
    ASSERT_TRUE(s.expect(expected::crlf(expected::listing(name, "90", "cd", "75")) + pause_prompt))
        << s.screen();
    s.type("k");
    EXPECT_EQ(s.wait(), 0) << s.screen();
}

}  // namespace
