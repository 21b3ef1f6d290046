// ./run as a learner meets it: from a fresh clone, at a terminal, with a
// program they have edited. Each test works in a copy of the source tree of
// its own, so that it starts from a fresh build folder and may edit sources.
#include "expected.hpp"
#include "process.hpp"
#include "source_copy.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using SourceCopy = source::Copy;
using source::edit;
const std::string& source_dir = source::dir;
const std::string& system_path = source::system_path;
const std::string& pause_prompt = expected::pause_prompt;
// First runs configure and build before the program's first text shows.
constexpr int build_ms = 100000;

// ./run on a terminal, in the given locale and with any other variables.
std::vector<std::string> run_at_terminal(const std::string& tree, const std::string& program,
                                         const std::string& locale = "LC_ALL=C.UTF-8",
                                         const std::vector<std::string>& env = {})
{
    std::vector<std::string> argv = {"/usr/bin/env", locale};
    argv.insert(argv.end(), env.begin(), env.end());
    argv.push_back(tree + "/run");
    argv.push_back(program);
    return argv;
}

// ./run off a terminal: nothing on standard input, the output captured.
proc::Result run_off_terminal(const std::vector<std::string>& argv,
                              const std::string& path = system_path)
{
    proc::Options options;
    options.path = path;
    options.in = proc::In::null;
    options.timeout_ms = build_ms;
    return proc::run(argv, options);
}

const std::string record_by_value_run = expected::record_by_value + pause_prompt + "\n";

// When the run build was last configured: every configure writes the Makefile
// anew, even when nothing changed (CMakeCache.txt it leaves alone then).
timespec configured_at(const std::string& tree)
{
    struct stat st {};
    EXPECT_EQ(stat((tree + "/build/run/Makefile").c_str(), &st), 0);
    return st.st_mtim;
}

// A luit on PATH that really turns Big5 into UTF-8; some builds strip the high
// bit instead.
bool luit_converts()
{
    proc::Options options;
    options.path = system_path;
    proc::Result r =
        proc::run({"/bin/sh", "-c", "printf '\\241\\246' | luit -c -encoding Big5"}, options);
    return r.exit_code == 0 && r.out == "\xE2\x80\x99";
}

const char* const no_luit = "no luit that converts Big5; install it with: apt-get install luit";

TEST(RunCommand, TakesExactlyOneOfTheThreeNames)
{
    for (const char* name :
         {"", "pause", "student_scores record_by_value", "student_score", " member_args",
          "../student_scores", "student_scores//", "student_score/", "/student_scores"}) {
        proc::Options options;
        options.path = system_path;
        proc::Result r = proc::run({source_dir + "/run", name}, options);
        EXPECT_EQ(r.exit_code, 2) << "[" << name << "]";
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("usage: ./run PROGRAM"), std::string::npos) << r.err;
    }
}

// Keys typed while it builds are neither shown nor read: the first prompt
// stands alone at the top, and the names are the ones typed at the prompts,
// through luit (which would drop them itself) and without it (a luit that
// cannot convert, which ./run leaves out). While the program waits there,
// another ./run in the same folder builds and runs: the lock is the build's only.
TEST(RunCommand, FirstRunShowsOnlyTheProgram)
{
    const std::string second_run =
        expected::prompts + expected::listing("ef", "1", "gh", "2") + pause_prompt + "\n";
    for (const bool luit : {true, false}) {
        SCOPED_TRACE(luit ? "through luit, where it converts" : "without luit");
        SourceCopy copy;
        const std::string& tree = copy.path();
        const std::string bin = tree + "/no-luit";
        ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
        proc::write_script(bin + "/luit", "exit 1");
        const std::string path =
            luit ? system_path : std::string(bin).append(":").append(system_path);
        proc::Session t(run_at_terminal(tree, "student_scores", "LC_ALL=C"), path);
        for (int polls = 0; access((tree + "/build/run/CMakeCache.txt").c_str(), F_OK) != 0;
             ++polls) {
            ASSERT_LT(polls, 10000000) << "no configure began";
            ASSERT_EQ(waitpid(t.pid(), nullptr, WNOHANG), 0) << "./run ended first";
        }
        t.type("typed early\n");
        ASSERT_TRUE(t.expect("Student's name:", build_ms)) << t.screen();
        EXPECT_EQ(t.screen().find("Student's name:"), 0U) << "before the program: " << t.screen();

        proc::Options options;
        options.path = path;
        options.input = "ef\n1\ngh\n2\n";
        options.timeout_ms = 30000;
        proc::Result second = proc::run({tree + "/run", "student_scores"}, options);
        EXPECT_EQ(second.out, second_run);
        EXPECT_EQ(second.err, "") << "a run waits for a build, not for a program";
        EXPECT_EQ(second.exit_code, 0);

        for (const char* answer : {"ab\n", "90\n", "cd\n"}) {
            t.type(answer);
            ASSERT_TRUE(t.expect(":")) << t.screen();
        }
        t.type("75\n");
        ASSERT_TRUE(
            t.expect(expected::crlf(expected::listing("ab", "90", "cd", "75")) + pause_prompt))
            << t.screen();
        t.type("k");
        EXPECT_EQ(t.wait(), 0) << t.screen();
        EXPECT_EQ(t.rest(), "\r\n");

        // It needs only CMake and a compiler: no test tool was even looked up.
        const std::string cache = proc::read_file(tree + "/build/run/CMakeCache.txt");
        ASSERT_FALSE(cache.empty());
        for (const char* tool :
             {"GTest_DIR", "VALGRIND", "WINE", "MINGW_CXX", "MEMORYCHECK_COMMAND"})
            EXPECT_EQ(cache.find(tool), std::string::npos) << tool;
    }
}

// Plain sh (dash on Debian) runs it too, and a name completed with Tab ends in
// a slash.
TEST(RunCommand, RunsUnderPlainShAndTakesATabCompletedName)
{
    SourceCopy copy;
    const std::string& tree = copy.path();
    proc::Result r = run_off_terminal({"/bin/sh", tree + "/run", "record_by_value/"});
    EXPECT_EQ(r.out, record_by_value_run);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_code, 0);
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

    // The next run compiles nothing, and so says nothing.
    proc::Result again = run_off_terminal({tree + "/run", "record_by_value"});
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(again.exit_code, 3);
}

// The compiler's message, and none of make's lines about which target failed.
void expect_only_the_compilers_message(const std::string& text)
{
    EXPECT_NE(text.find("member_args.cpp:"), std::string::npos) << text;
    EXPECT_NE(text.find("error"), std::string::npos) << text;
    for (const char* line : {"make", "***", "Error 1", "ninja", "FAILED"})
        EXPECT_EQ(text.find(line), std::string::npos) << line << " in:\n" << text;
}

TEST(RunCommand, ABrokenProgramFailsWithTheCompilersMessageAndRunsNothing)
{
    SourceCopy copy;
    const std::string& tree = copy.path();
    edit(tree + "/member_args/member_args.cpp", "age += 10;", "age += ;");

    // The message is on standard error; nothing reaches standard output. The
    // first run configures: another generator asked for by the environment
    // changes nothing.
    proc::Result r =
        run_off_terminal({"/usr/bin/env", "CMAKE_GENERATOR=Ninja", tree + "/run", "member_args"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "") << "nothing ran";
    expect_only_the_compilers_message(r.err);

    // At a terminal: the compiler's message, and then the shell again.
    proc::Session t(run_at_terminal(tree, "member_args"), system_path);
    EXPECT_EQ(t.wait(build_ms), 1) << t.screen();
    expect_only_the_compilers_message(t.screen());
    EXPECT_EQ(t.screen().find("before process"), std::string::npos) << t.screen();
}

// Off a terminal nothing is converted: the bytes are the program's own.
TEST(RunCommand, WithoutATerminalTheBytesAreTheProgramsOwn)
{
    SourceCopy copy;
    const std::string& tree = copy.path();
    proc::Result r =
        run_off_terminal({"/usr/bin/env", "LC_ALL=C.UTF-8", tree + "/run", "record_by_value"});
    EXPECT_EQ(r.out, record_by_value_run);
    EXPECT_EQ(r.out.size(), 164U) << "as the README counts them";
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

// A build folder that belongs to another place, or whose configure never
// finished, is configured anew.
TEST(RunCommand, AMovedCopiedOrHalfConfiguredFolderIsConfiguredAnew)
{
    SourceCopy copy;
    const std::string& tree = copy.path();
    ASSERT_EQ(run_off_terminal({tree + "/run", "record_by_value"}).out, record_by_value_run);

    // Moved: the old place no longer exists.
    const std::string moved = tree + "/moved";
    ASSERT_EQ(std::rename(tree.c_str(), (tree + "-moved").c_str()), 0);
    ASSERT_EQ(mkdir(tree.c_str(), 0755), 0);  // for SourceCopy to remove all of it
    ASSERT_EQ(std::rename((tree + "-moved").c_str(), moved.c_str()), 0);
    proc::Result r = run_off_terminal({moved + "/run", "record_by_value"});
    EXPECT_EQ(r.out, record_by_value_run) << r.err;
    EXPECT_EQ(r.exit_code, 0);

    // Copied and edited: the copy runs its own program, not the original's.
    const std::string copied = tree + "/copied";
    proc::Options options;
    options.path = system_path;
    ASSERT_EQ(proc::run({"/bin/cp", "-r", moved, copied}, options).exit_code, 0);
    edit(copied + "/record_by_value/record_by_value.cpp", "5};", "6};");
    r = run_off_terminal({copied + "/run", "record_by_value"});
    EXPECT_NE(r.out.find("In main(),Tina Ho\xA1\xA6s age is 6\n"), std::string::npos)
        << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_code, 0);

    // A configure interrupted once the cache was written leaves nothing else.
    ASSERT_EQ(proc::run({"/bin/sh", "-c",
                         "cd \"$0\"/build/run && mv CMakeCache.txt .. && rm -rf ./* && "
                         "mv ../CMakeCache.txt .",
                         moved},
                        options)
                  .exit_code,
              0);
    r = run_off_terminal({moved + "/run", "record_by_value"});
    EXPECT_EQ(r.out, record_by_value_run) << r.err;
    EXPECT_EQ(r.exit_code, 0);

    // A configured folder whose Makefile was emptied later (a full disk while
    // CMake rewrote it, a hand that cleared it): make alone finds no rule
    // there, takes the program's folder for the target, and says there is
    // nothing to do, so an edit would never be built.
    ASSERT_EQ(
        proc::run({"/bin/sh", "-c", ": >\"$0\"/build/run/Makefile", moved}, options).exit_code, 0);
    edit(moved + "/record_by_value/record_by_value.cpp", "5};", "7};");
    r = run_off_terminal({moved + "/run", "record_by_value"});
    EXPECT_NE(r.out.find("In main(),Tina Ho\xA1\xA6s age is 7\n"), std::string::npos)
        << r.out << r.err;
    EXPECT_EQ(r.exit_code, 0);
}

// Two first runs started together take turns to configure and build: neither
// removes nor relinks what the other is using.
TEST(RunCommand, TwoFirstRunsAtOnceBothWork)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        SCOPED_TRACE("fresh copy " + std::to_string(attempt));
        SourceCopy copy;
        const std::string& tree = copy.path();
        proc::Result r = run_off_terminal(
            {"/bin/sh", "-c",
             "\"$0\"/run record_by_value </dev/null >\"$0\"/a.out 2>\"$0\"/a.err & "
             "\"$0\"/run member_args </dev/null >\"$0\"/b.out 2>\"$0\"/b.err; b=$?; wait $!; a=$?; "
             "echo \"$a $b\"",
             tree});
        EXPECT_EQ(r.out, "0 0\n");
        EXPECT_EQ(proc::read_file(tree + "/a.out"), record_by_value_run);
        EXPECT_EQ(proc::read_file(tree + "/b.out"), expected::member_args + pause_prompt + "\n");
        // The one that waits says so, in a line of its own.
        for (const char* err : {"/a.err", "/b.err"}) {
            const std::string said = proc::read_file(tree + err);
            EXPECT_TRUE(
                said.empty() ||
                (said.rfind("./run: waiting for another build in this folder to end (", 0) == 0 &&
                 std::count(said.begin(), said.end(), '\n') == 1))
                << err << ": " << said;
        }
    }
}

// A PATH with every system command but some: for each tool ./run needs, what
// it says is missing and what to install; and a CMake too old for the presets
// file, in place of the system's.
TEST(RunCommand, WithoutAToolItSaysWhatToInstall)
{
    struct Case {
        const char* left_out;  // a sh case pattern of the command names
        const char* says;
        const char* install;
        const char* stand_in = nullptr;  // a script put in the place of the first command left out
    };
    const std::string old_cmake =
        "[ \"$1\" = --version ] || exit 1; echo 'cmake version 3.18.4'; echo; "
        "echo 'CMake suite maintained and supported by Kitware (kitware.com/cmake).'";
    for (const Case& c :
         {Case{"make | gmake", "needs make", "apt-get install cmake make g++"},
          Case{"c++ | g++ | clang++", "needs a C++ compiler", "apt-get install g++"},
          Case{"cmake", "./run needs CMake 3.25 or newer; this one is 3.18.4 (",
               "https://cmake.org/download/", old_cmake.c_str()}}) {
        SCOPED_TRACE(c.left_out);
        proc::TempDir tmp;
        const std::string& bin = tmp.path();
        proc::Options options;
        options.path = system_path;
        ASSERT_EQ(proc::run({"/bin/sh", "-c",
                             std::string("for f in /usr/bin/* /bin/*; do case ${f##*/} in ") +
                                 c.left_out +
                                 ") ;; *) [ -e \"$0/${f##*/}\" ] || ln -s \"$f\" \"$0/\" ;; esac; "
                                 "done",
                             bin},
                            options)
                      .exit_code,
                  0);
        if (c.stand_in)
            proc::write_script(
                bin + "/" + std::string(c.left_out).substr(0, std::string(c.left_out).find(' ')),
                c.stand_in);
        SourceCopy copy;
        proc::Result r = run_off_terminal(
            {"/usr/bin/env", "-u", "CXX", "/bin/sh", copy.path() + "/run", "student_scores"}, bin);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.install), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("CMAKE_CXX_COMPILER"), std::string::npos) << r.err;
    }
}

// A first build cut short just as a file of it appears: killed (by the OOM
// killer, kill -9, a container stopped), which leaves that file empty and
// new, so that make would never build it again; or Ctrl-C, which ends it with
// 130 and leaves nothing in TMPDIR, nor a terminal that no longer echoes. The
// next run builds anew and runs.
TEST(RunCommand, AFirstBuildCutShortLeavesTheNextRunWorking)
{
    struct Case {
        const char* file;
        int sig;
        bool typed = false;  // as Ctrl-C typed at a terminal, not a signal to the pipes' group
    };
    for (const Case& c :
         {Case{"record_by_value/CMakeFiles/record_by_value.dir/record_by_value.cpp.o", SIGKILL},
          Case{"record_by_value/record_by_value", SIGKILL}, Case{"pause-bin/pause", SIGKILL},
          Case{"Makefile", SIGINT}, Case{"Makefile", SIGINT, true}}) {
        SCOPED_TRACE(std::string(c.file) + ", " + strsignal(c.sig) + (c.typed ? ", typed" : ""));
        SourceCopy copy;
        const std::string& tree = copy.path();
        const std::string watched = tree + "/build/run/" + c.file;
        // The compiler's temporary files, which a kill leaves, go with the copy.
        const std::string tmp = tree + "/tmp";
        ASSERT_EQ(mkdir(tmp.c_str(), 0755), 0);
        {
            proc::Session t({"/usr/bin/env", "TMPDIR=" + tmp, tree + "/run", "record_by_value"},
                            system_path, c.typed ? proc::Keys::terminal : proc::Keys::pipe,
                            c.typed ? proc::Screen::terminal : proc::Screen::pipe);
            // Waits for the file, not for a time: the signal comes as it appears.
            for (int polls = 0; access(watched.c_str(), F_OK) != 0; ++polls) {
                ASSERT_LT(polls, 10000000) << "no " << watched;
                ASSERT_EQ(waitpid(t.pid(), nullptr, WNOHANG), 0) << "./run ended first";
            }
            if (c.typed)
                t.type("\x03");
            else
                ASSERT_EQ(kill(-t.pid(), c.sig), 0);
            EXPECT_EQ(t.wait(), 128 + c.sig) << t.screen();
            if (c.typed) {
                EXPECT_EQ(t.ended_by_signal(), c.sig);
                EXPECT_TRUE(t.mode().c_lflag & ECHO) << "the terminal echoes again";
                EXPECT_TRUE(t.mode().c_lflag & ICANON);
            }
        }
        if (c.sig == SIGINT) {
            proc::Options options;
            options.path = system_path;
            EXPECT_EQ(proc::run({"/bin/sh", "-c", "ls -A \"$0\"", tmp}, options).out, "")
                << "left in TMPDIR";
        }
        proc::Result r = run_off_terminal({tree + "/run", "record_by_value"});
        EXPECT_EQ(r.out, record_by_value_run);
        EXPECT_EQ(r.exit_code, 0) << r.err;
    }
}

// ./run killed alone (SIGKILL to it, not to its group) leaves its build going
// on, and holding the lock. The next run says that it waits, and for which
// processes, then builds anew and runs. A compiler wrapper holds the
// program's compile at a gate (a FIFO) until the test opens it.
TEST(RunCommand, KilledAloneItsBuildHoldsTheLockAndTheNextRunSaysItWaits)
{
    SourceCopy copy;
    const std::string& tree = copy.path();
    const std::string cxx = tree + "/cxx";
    const std::string gate = tree + "/gate";
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
    proc::write_script(cxx,
                       "case \"$*\" in *record_by_value.cpp*) if [ -p \"${0%/*}/gate\" ]; then "
                       "cat \"${0%/*}/gate\" >/dev/null; rm -f \"${0%/*}/gate\"; fi ;; esac; "
                       "exec g++ \"$@\"");
    const std::vector<std::string> argv = {"/usr/bin/env", "CXX=" + cxx, tree + "/run",
                                           "record_by_value"};
    proc::Session first(argv, system_path, proc::Keys::pipe, proc::Screen::pipe);
    const pid_t group = first.pid();
    int opened = -1;
    for (int polls = 0; (opened = open(gate.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0;
         ++polls) {
        ASSERT_EQ(errno, ENXIO) << "no compile came to the gate";
        ASSERT_LT(polls, 10000000) << "no compile came to the gate";
        ASSERT_EQ(waitpid(first.pid(), nullptr, WNOHANG), 0)
            << "./run ended first: " << first.screen();
    }
    ASSERT_EQ(kill(first.pid(), SIGKILL), 0);
    EXPECT_EQ(first.wait(), 128 + SIGKILL);

    proc::Session second(argv, system_path, proc::Keys::pipe, proc::Screen::pipe);
    EXPECT_TRUE(second.expect("./run: waiting for another build in this folder to end ("))
        << second.screen();
    EXPECT_TRUE(second.expect("cxx (")) << "the compiler that holds it: " << second.screen();
    EXPECT_TRUE(second.expect("the processes holding build/run.lock).\n")) << second.screen();
    close(opened);
    second.end_input();
    EXPECT_TRUE(second.expect(record_by_value_run, build_ms)) << second.screen();
    EXPECT_EQ(second.wait(), 0) << second.screen();
    kill(-group, SIGKILL);  // what is left of the first build, should the test have failed
}

// build/ or TMPDIR on a disk that fills: ./run says which disk in one line and
// fails, keeping nothing that a later run would trust; with room again, the
// same folder works. A configure on 404 or 416 KB ends with status 0 and
// files cut short; with no inodes left CMake says a great deal. Each case runs
// in a mount namespace of its own (root): `setup` before the first run,
// `room` before the second; "$0" is the tree.
TEST(RunCommand, AFullDiskIsSaidAndTheNextRunWithRoomWorks)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small disk on build/ needs root";
    const std::string tmpfs = "mount -t tmpfs -o size=";
    struct Case {
        const char* what;
        std::string setup;
        std::string room;
        int status;
        const char* says;
    };
    const std::string built_once =
        "\"$0/run\" record_by_value >/dev/null 2>&1 </dev/null || exit 78; ";
    const std::vector<Case> cases = {
        {"build/ on 350 KB", tmpfs + "350k tmpfs \"$0/build\" || exit 77; ",
         "mount -o remount,size=64m \"$0/build\"; ", 1, "the disk that holds build/ is full ("},
        {"build/ on 404 KB, where the configure ends with status 0",
         tmpfs + "404k tmpfs \"$0/build\" || exit 77; ", "mount -o remount,size=64m \"$0/build\"; ",
         1, "the disk that holds build/ is full ("},
        {"build/ on 416 KB", tmpfs + "416k tmpfs \"$0/build\" || exit 77; ",
         "mount -o remount,size=64m \"$0/build\"; ", 1, "the disk that holds build/ is full ("},
        // Where the assembler's words name its temporary file in TMPDIR: the
        // disk named is still the one that is full.
        {"build/ on 468 KB", tmpfs + "468k tmpfs \"$0/build\" || exit 77; ",
         "mount -o remount,size=64m \"$0/build\"; ", 1, "the disk that holds build/ is full ("},
        {"build/ on 568 KB", tmpfs + "568k tmpfs \"$0/build\" || exit 77; ",
         "mount -o remount,size=64m \"$0/build\"; ", 1, "the disk that holds build/ is full ("},
        {"build/ with no inodes left",
         "mount -t tmpfs -o size=64m,nr_inodes=60 tmpfs \"$0/build\" || exit 77; ",
         "mount -o remount,nr_inodes=100000 \"$0/build\"; ", 1,
         ", no inodes free): make room and run again."},
        {"a full TMPDIR, rebuilding an edited source",
         tmpfs + "64m tmpfs \"$0/build\" || exit 77; " + built_once + "mkdir \"$0/tmp\" && " +
             tmpfs +
             "8k tmpfs \"$0/tmp\" || exit 77; "
             "head -c 8192 /dev/zero >\"$0/tmp/fill\" 2>/dev/null; "
             "stat -c %y \"$0/build/run/Makefile\" >\"$0/configured.before\"; "
             "sed -i 's/5};/6};/' \"$0/record_by_value/record_by_value.cpp\"; export "
             "TMPDIR=\"$0/tmp\"; ",
         "unset TMPDIR; sed -i 's/6};/5};/' \"$0/record_by_value/record_by_value.cpp\"; "
         "stat -c %y \"$0/build/run/Makefile\" >\"$0/configured.after\"; ",
         1, "the disk that holds TMPDIR ("},
        {"a TMPDIR of 8 KB when configuring",
         tmpfs + "64m tmpfs \"$0/build\" || exit 77; mkdir \"$0/tmp\" && " + tmpfs +
             "8k tmpfs \"$0/tmp\" || exit 77; export TMPDIR=\"$0/tmp\"; ",
         "unset TMPDIR; ", 1, "the disk that holds TMPDIR ("},
        // Room for a build, though less than a floor of 1 MB would leave after
        // the configure: a build takes about 800 KB.
        {"a TMPDIR with 848 KB free",
         tmpfs + "64m tmpfs \"$0/build\" || exit 77; mkdir \"$0/tmp\" && " + tmpfs +
             "848k tmpfs \"$0/tmp\" || exit 77; export TMPDIR=\"$0/tmp\"; ",
         "unset TMPDIR; ", 0, nullptr},
        {"build/ on 1,400 KB", tmpfs + "1400k tmpfs \"$0/build\" || exit 77; ", "", 0, nullptr},
        {"a full build/ with nothing to rebuild",
         tmpfs + "64m tmpfs \"$0/build\" || exit 77; " + built_once +
             "head -c 67108864 /dev/zero >\"$0/build/fill\" 2>/dev/null; ",
         "rm -f \"$0/build/fill\"; ", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SourceCopy copy;
        const std::string& tree = copy.path();
        ASSERT_EQ(mkdir((tree + "/build").c_str(), 0755), 0);
        proc::Options options;
        options.path = system_path;
        options.in = proc::In::null;
        options.timeout_ms = 2 * build_ms;
        const std::string script = c.setup +
                                   "\"$0/run\" record_by_value >\"$0/full.out\" 2>\"$0/full.err\"; "
                                   "echo $? >\"$0/full.status\"; " +
                                   c.room + "exec \"$0/run\" record_by_value";
        proc::Result r =
            proc::run({"/usr/bin/unshare", "-m", "/bin/sh", "-c", script, tree}, options);
        if (r.exit_code == 77)
            GTEST_SKIP() << "no tmpfs could be mounted here: " << r.err;
        ASSERT_NE(r.exit_code, 78) << "the first build failed";
        const std::string err = proc::read_file(tree + "/full.err");
        EXPECT_EQ(proc::read_file(tree + "/full.status"), std::to_string(c.status) + "\n") << err;
        if (c.says) {
            EXPECT_EQ(proc::read_file(tree + "/full.out"), "");
            EXPECT_NE(err.find(c.says), std::string::npos) << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line of ./run's own:\n"
                                                                   << err;
        } else {
            EXPECT_EQ(proc::read_file(tree + "/full.out"), record_by_value_run);
            EXPECT_EQ(err, "") << "no noise from make's progress files";
        }
        EXPECT_EQ(r.out, record_by_value_run);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        if (access((tree + "/configured.before").c_str(), F_OK) == 0) {
            EXPECT_EQ(proc::read_file(tree + "/configured.before"),
                      proc::read_file(tree + "/configured.after"))
                << "a full TMPDIR is no reason to configure and build everything anew";
        }
    }
}

// A compiler that dies without a word (as one killed from outside may): ./run
// says the build failed, and the next run starts from a clean folder, since
// nothing tells what that compiler left half made. The compiler's path holds
// a space and brackets, as any folder's may: CXX names it whole.
TEST(RunCommand, ACompilerThatDiesWithoutAWordMakesTheNextRunStartClean)
{
    SourceCopy copy;
    const std::string& tree = copy.path();
    ASSERT_EQ(mkdir((tree + "/[odd] bin").c_str(), 0755), 0);
    const std::string cxx = tree + "/[odd] bin/cxx";
    proc::write_script(cxx, "[ -e \"$0.dies\" ] && exit 1; exec g++ \"$@\"");
    const std::vector<std::string> argv = {"/usr/bin/env", "CXX=" + cxx, tree + "/run",
                                           "record_by_value"};
    ASSERT_EQ(run_off_terminal(argv).out, record_by_value_run);
    const timespec first = configured_at(tree);

    edit(tree + "/record_by_value/record_by_value.cpp", "5};", "6};");
    proc::write_script(cxx + ".dies", "");
    proc::Result r = run_off_terminal(argv);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(
        r.err.find("./run: the build failed and said nothing more; the next run builds anew."),
        std::string::npos)
        << r.err;

    ASSERT_EQ(unlink((cxx + ".dies").c_str()), 0);
    r = run_off_terminal(argv);
    EXPECT_NE(r.out.find("In main(),Tina Ho\xA1\xA6s age is 6\n"), std::string::npos)
        << r.out << r.err;
    EXPECT_EQ(r.exit_code, 0);
    const timespec again = configured_at(tree);
    EXPECT_FALSE(again.tv_sec == first.tv_sec && again.tv_nsec == first.tv_nsec)
        << "configured anew";
}

// Its lock cannot be opened (a folder in its place), or build is a file: one
// line that says what is wrong, status 1, not the silent 2 of a failed
// redirection nor another user's folder.
TEST(RunCommand, ALockItCannotOpenOrABuildThatIsAFileGetsOneLine)
{
    SourceCopy copy;
    const std::string& tree = copy.path();
    ASSERT_EQ(mkdir((tree + "/build").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((tree + "/build/run.lock").c_str(), 0755), 0);
    proc::Result r = run_off_terminal({tree + "/run", "record_by_value"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "./run cannot open its lock, " + tree +
                         "/build/run.lock. Remove it (rm -rf build/run.lock) and run again.\n");

    ASSERT_EQ(rmdir((tree + "/build/run.lock").c_str()), 0);
    ASSERT_EQ(rmdir((tree + "/build").c_str()), 0);
    std::ofstream(tree + "/build") << "notes\n";
    r = run_off_terminal({tree + "/run", "record_by_value"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err,
              "./run: " + tree +
                  "/build is a file, not a folder. Move it away or remove it, and run again.\n");
}

// A build folder it cannot write in gets one line that says what to do, and
// status 1, not the 2 of a wrong name: another user's build/ (one `sudo
// ./run`), a build/run of one's own made read-only, build/ on a read-only disk,
// and no build/ yet in a project folder of another user's. Those of another
// user run as nobody, who may read the tree; the read-only disk mounts (root).
TEST(RunCommand, ABuildFolderItCannotWriteInGetsOneLineAndStatus1)
{
    struct Case {
        const char* what;
        const char* setup;  // sh, with the tree as "$0"
        bool as_nobody;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"another user's build/", "mkdir \"$0/build\"", true,
         "(made by another user, such as root?). Remove it (rm -rf build)"},
        {"a build/run of one's own made read-only",
         "mkdir -p \"$0/build/run\" && chown -R 65534:65534 \"$0\" && chmod 555 \"$0/build/run\"",
         true,
         "/build/run, which is yours but read-only. Make it writable (chmod u+w build/run) and run "
         "again."},
        {"build/ on a read-only disk",
         "mkdir \"$0/build\" && mount --bind \"$0/build\" \"$0/build\" && "
         "mount -o remount,bind,ro \"$0/build\" || exit 77",
         false, "/build (a read-only disk?)."},
        // No build/ yet, in a project folder of someone else's.
        {"another user's project folder", "true", true, "./run: you cannot write here: "},
    };
    if (geteuid() != 0)
        GTEST_SKIP() << "another user's folder, and a read-only disk, need root";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SourceCopy copy;
        const std::string& tree = copy.path();
        // nobody may read the tree (and enter the folders above it).
        for (std::string dir = tree; dir.size() > 1; dir.resize(dir.rfind('/')))
            chmod(dir.c_str(), 0755);
        const std::string script =
            std::string(c.setup)
                .append(" && exec ")
                .append(c.as_nobody ? "/usr/bin/setpriv --reuid=65534 --regid=65534 "
                                      "--clear-groups "
                                    : "")
                .append("\"$0/run\" student_scores");
        proc::Result r =
            run_off_terminal({"/usr/bin/unshare", "-m", "/bin/sh", "-c", script, tree});
        if (r.exit_code == 77)
            GTEST_SKIP() << "no read-only mount could be made here: " << r.err;
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, "");
        if (c.says.rfind("./run: you cannot write here: ", 0) == 0) {
            EXPECT_EQ(r.err, c.says + tree +
                                 " is another user's folder. Copy the project to a folder of "
                                 "your own and run ./run there.\n");
        } else {
            EXPECT_NE(r.err.find("cannot write in " + tree + "/build"), std::string::npos) << r.err;
        }
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        chmod((tree + "/build/run").c_str(), 0755);
    }
}

TEST(RunCommand, AtAUtf8TerminalLuitShowsTheCodePage950Apostrophe)
{
    if (!luit_converts())
        GTEST_SKIP() << no_luit;
    SourceCopy copy;
    const std::string& tree = copy.path();
    // The status comes back through a file in the build folder, whatever TMPDIR is.
    proc::Session t(
        run_at_terminal(tree, "record_by_value", "LC_ALL=C.UTF-8", {"TMPDIR=/nonexistent"}),
        system_path);
    ASSERT_TRUE(t.expect("In main(),Tina Ho\xE2\x80\x99s age is 5\r\n", build_ms)) << t.screen();
    ASSERT_TRUE(t.expect("In main(),Tina Ho\xE2\x80\x99s age is 5" + pause_prompt)) << t.screen();
    t.type("k");
    EXPECT_EQ(t.wait(), 0) << t.screen();
    EXPECT_EQ(t.rest(), "\r\n") << "nothing after the pause";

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

// Under luit, Ctrl-C or Ctrl-\ at a prompt ends ./run by the signal that
// ended the program, as it ends the program run directly, and with no word of
// its own (the learner's shell says "Quit"); at the pause the program goes on
// to its end, and its status is 0.
TEST(RunCommand, CtrlCUnderLuitEndsTheRunAsItEndsTheProgram)
{
    if (!luit_converts())
        GTEST_SKIP() << no_luit;
    SourceCopy copy;
    const std::string& tree = copy.path();
    for (int sig : {SIGINT, SIGQUIT}) {
        SCOPED_TRACE(strsignal(sig));
        proc::Session t(run_at_terminal(tree, "student_scores"), system_path);
        ASSERT_TRUE(t.expect("Student's name:", build_ms)) << t.screen();
        t.type(sig == SIGINT ? "\x03" : "\x1c");
        EXPECT_EQ(t.wait(), 128 + sig) << t.screen();
        EXPECT_EQ(t.ended_by_signal(), sig) << "not an exit status of " << 128 + sig;
        EXPECT_EQ(t.screen().find("Quit"), std::string::npos) << t.screen();
    }

    proc::Session p(run_at_terminal(tree, "member_args"), system_path);
    ASSERT_TRUE(p.expect(pause_prompt, build_ms)) << p.screen();
    p.type("\x03");
    EXPECT_EQ(p.wait(), 0) << p.screen();
    EXPECT_EQ(p.ended_by_signal(), 0);
}

// On a loaded machine luit may set up its terminals only after the program has
// reached the pause; the key typed at the prompt must still end the pause, not
// be held in a line nobody reads. strace makes each of luit's terminal calls
// slow, which brings that order every time.
TEST(RunCommand, ALuitSlowToSetUpStillLetsOneKeyEndThePause)
{
    if (!luit_converts())
        GTEST_SKIP() << no_luit;
    const std::string luit = proc::configured(LUIT);
    const std::string strace = proc::configured(STRACE);
    if (luit.empty() || strace.empty())
        GTEST_SKIP() << "no luit or no strace when the build was configured; install them with: "
                        "apt-get install luit strace";
    SourceCopy copy;
    const std::string& tree = copy.path();
    const std::string bin = tree + "/slow-luit";
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    proc::write_script(bin + "/luit", "exec '" + strace +
                                          "' -o /dev/null -e trace=ioctl"
                                          " -e inject=ioctl:delay_enter=300000 '" +
                                          luit + "' \"$@\"");
    proc::Session t(run_at_terminal(tree, "record_by_value"), bin + ":" + system_path);
    ASSERT_TRUE(t.expect(pause_prompt, build_ms)) << t.screen();
    t.type("k");
    EXPECT_EQ(t.wait(), 0) << t.screen();
    EXPECT_EQ(t.rest(), "\r\n") << "the key is not echoed";
}

// A luit that cannot convert (it strips the high bit) is not used.
TEST(RunCommand, ALuitThatCannotConvertIsLeftAlone)
{
    SourceCopy copy;
    const std::string& tree = copy.path();
    const std::string bin = tree + "/fake-luit";
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    proc::write_script(bin + "/luit", "echo FAKE LUIT; tr '\\200-\\377' '\\000-\\177'");
    proc::Session t(run_at_terminal(tree, "record_by_value"), bin + ":" + system_path);
    ASSERT_TRUE(t.expect(pause_prompt, build_ms)) << t.screen();
    t.type("k");
    EXPECT_EQ(t.wait(), 0);
    EXPECT_NE(t.screen().find("In main(),Tina Ho\xA1\xA6s age is 5\r\n"), std::string::npos)
        << t.screen();
    EXPECT_EQ(t.screen().find("FAKE"), std::string::npos) << t.screen();
}

// A clone as Git for Windows makes it (core.autocrlf=true), used from WSL or
// Git Bash: the sources get CR LF line ends, the scripts keep LF and still run.
// It clones what is committed.
TEST(RunCommand, AClonePutIntoWindowsLineEndsStillRuns)
{
    proc::TempDir tmp;
    const std::string clone = tmp.path() + "/records";
    if (run_off_terminal({"/usr/bin/git", "-C", source_dir, "rev-parse", "--git-dir"}).exit_code !=
        0)
        GTEST_SKIP() << "the sources are not a git checkout";
    proc::Result cloned =
        run_off_terminal({"/usr/bin/git", "-c", "core.autocrlf=true", "clone", "-q", "--config",
                          "core.autocrlf=true", source_dir, clone});
    ASSERT_EQ(cloned.exit_code, 0) << cloned.err;
    EXPECT_NE(proc::read_file(clone + "/CMakeLists.txt").find("\r\n"), std::string::npos)
        << "the clone did not get Windows line ends";

    proc::Result scripts = run_off_terminal(
        {"/bin/sh", "-c",
         "cd \"$0\" && for f in $(git ls-files); do head -c 2 \"$f\" | grep -q '^#!' || continue; "
         "if grep -q \"$(printf '\\r')\" \"$f\"; then echo \"CR LF: $f\"; fi; echo \"$f\"; done",
         clone});
    for (const char* script : {"run", ".ci/run", "tools/lint.sh", "tests/wine-prefix.sh"})
        EXPECT_NE(scripts.out.find(std::string(script) + "\n"), std::string::npos) << script;
    EXPECT_EQ(scripts.out.find("CR LF"), std::string::npos) << scripts.out;

    proc::Result r = run_off_terminal({clone + "/run", "record_by_value"});
    EXPECT_EQ(r.out, record_by_value_run) << r.err;
    EXPECT_EQ(r.exit_code, 0);
}

// A file that the guides have the learner write (`printf ... > FILE`) lies
// where git ignores it, so that the checkout stays clean: in build/, which
// ./run made and `rm -rf build` clears.
TEST(RunCommand, TheGuidesWriteTheirExampleFilesWhereGitIgnoresThem)
{
    proc::Result listed = run_off_terminal({"/usr/bin/git", "-C", source_dir, "ls-files", "*.md"});
    if (listed.exit_code != 0)
        GTEST_SKIP() << "the sources are not a git checkout";
    int found = 0;
    for (size_t line = 0, end; line < listed.out.size(); line = end + 1) {
        end = listed.out.find('\n', line);
        const std::string file = listed.out.substr(line, end - line);
        const std::string text = proc::read_file(std::string(source_dir).append("/").append(file));
        for (size_t at = text.find("`printf '"); at != std::string::npos;
             at = text.find("`printf '", at + 1)) {
            const std::string command = text.substr(at + 1, text.find('`', at + 1) - at - 1);
            const size_t into = command.rfind("> ");
            if (into == std::string::npos)
                continue;
            const std::string written = command.substr(into + 2);
            ++found;
            EXPECT_EQ(run_off_terminal({"/usr/bin/git", "-C", source_dir, "check-ignore", "-q",
                                        "--no-index", written})
                          .exit_code,
                      0)
                << file << " has the learner write " << written << ", which git would show as new";
        }
    }
    EXPECT_GT(found, 0) << "the README's file of answers";
}

// A clone in a folder whose name holds brackets: the dev build configures, and
// the Windows zip, which CPack cannot fill there, fails instead of coming out
// empty.
TEST(RunCommand, AFolderWithBracketsConfiguresAndRefusesAnEmptyZip)
{
    SourceCopy copy("[draft]");
    const std::string& tree = copy.path();
    proc::Result configured = run_off_terminal(
        {"/bin/sh", "-c", "cd \"$0\" && cmake --preset dev -DRECORDS_WEB=OFF", tree});
    EXPECT_EQ(configured.exit_code, 0) << configured.out << configured.err;

    if (access("/usr/bin/i686-w64-mingw32-g++", X_OK) != 0)
        GTEST_SKIP() << "no i686-w64-mingw32-g++ for the zip; install it with: "
                        "apt-get install g++-mingw-w64-i686";
    proc::Result packed =
        run_off_terminal({"/bin/sh", "-c", "cd \"$0\" && cmake --workflow --preset windows", tree});
    if (packed.exit_code != 0) {
        // CPack's wildcard found nothing in this path: the package step says
        // which file the zip lacks, rather than handing out an empty one.
        EXPECT_NE((packed.out + packed.err).find("lacks student_scores.exe"), std::string::npos)
            << packed.out << packed.err;
        return;
    }
    // A CPack that packs it: then the zip holds every file.
    proc::Result listed = run_off_terminal(
        {CMAKE_COMMAND, "-E", "tar", "tf", tree + "/build/windows/records-1.0.0-win32.zip"});
    for (const char* file :
         {"student_scores.exe", "record_by_value.exe", "member_args.exe", "README.txt"})
        EXPECT_NE(listed.out.find(std::string("records-1.0.0-win32/") + file), std::string::npos)
            << file << " in\n"
            << listed.out;
}

}  // namespace
