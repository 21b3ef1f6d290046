// The pause stand-in: one key on a terminal, at most one byte of anything else.
#include "expected.hpp"
#include "process.hpp"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const std::string pause_dir = PAUSE_BIN_DIR;
const std::string& prompt = expected::pause_prompt;

TEST(PauseStandIn, AnswersToBothSpellings)
{
    for (const char* name : {"/pause", "/PAUSE"}) {
        proc::Result r = proc::run({pause_dir + name});
        EXPECT_EQ(r.out, prompt + "\n") << name;
        EXPECT_EQ(r.exit_code, 0) << name;
    }
}

TEST(PauseStandIn, TakesAtMostOneByteOfInput)
{
    // What the stand-in leaves is read by the command after it. Off a terminal
    // there are no keys, only bytes: an escape sequence or a character loses
    // its first byte alone.
    for (const char* input : {"abc", "\x1b[A", "\xc3\xa9"}) {
        proc::Options options;
        options.input = input;
        options.path = proc::path_with(pause_dir);
        proc::Result r = proc::run({"/bin/sh", "-c", "pause; cat"}, options);
        EXPECT_EQ(r.out, prompt + "\n" + (input + 1)) << input;
        EXPECT_EQ(r.exit_code, 0);
    }
}

TEST(PauseStandIn, NeverWaitsAtTheEndOfInput)
{
    // An empty pipe, a file, /dev/null, a folder, a closed descriptor.
    for (proc::In in :
         {proc::In::pipe, proc::In::file, proc::In::null, proc::In::directory, proc::In::closed}) {
        proc::Options options;
        options.in = in;
        options.timeout_ms = 10000;
        proc::Result r = proc::run({pause_dir + "/pause"}, options);
        EXPECT_FALSE(r.timed_out) << static_cast<int>(in);
        EXPECT_EQ(r.out, prompt + "\n") << static_cast<int>(in);
        EXPECT_EQ(r.exit_code, 0) << static_cast<int>(in);
    }
}

// A pipe that is still open but empty is not its end: the writer may be
// slow (`sleep 1; echo` | ...). The byte held back here for a third of a
// second is the late one; the stand-in must still be waiting for it, and take
// it alone.
TEST(PauseStandIn, WaitsForALateByteOnAPipe)
{
    proc::Session s({"/bin/sh", "-c", "pause; cat"}, proc::path_with(pause_dir), proc::Keys::pipe,
                    proc::Screen::pipe);
    ASSERT_TRUE(s.expect(prompt)) << s.screen();
    EXPECT_EQ(s.wait(300), -1) << "ended before its byte came: " << s.screen();
    s.type("xy");
    s.end_input();
    EXPECT_EQ(s.wait(), 0);
    EXPECT_EQ(s.screen(), prompt + "\ny");
}

TEST(PauseStandIn, EndsQuietlyWhenItsOutputIsClosedOrFull)
{
    for (proc::Out out : {proc::Out::closed, proc::Out::full}) {
        proc::Options options;
        options.out = out;
        options.input = "k";
        proc::Result r = proc::run({pause_dir + "/pause"}, options);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err, "");
    }
}

bool line_mode(const termios& t)
{
    return (t.c_lflag & ICANON) != 0 && (t.c_lflag & ECHO) != 0;
}

TEST(PauseStandInOnTerminal, OneKeyWithoutEchoAndTheModeComesBack)
{
    proc::Session t({pause_dir + "/pause"}, "/nonexistent");
    // A new terminal starts in line mode with echo; the stand-in may already have
    // changed that by now, but must have done it by the time its prompt shows.
    ASSERT_TRUE(t.expect(prompt)) << t.screen();
    EXPECT_FALSE(line_mode(t.mode()));  // the prompt shows once the key mode is set
    t.type("q");                        // no Enter
    EXPECT_EQ(t.wait(), 0) << t.screen();
    EXPECT_EQ(t.rest(), "\r\n");  // the key is not echoed
    EXPECT_TRUE(line_mode(t.mode()));
}

TEST(PauseStandInOnTerminal, TakesOnlyTheFirstKey)
{
    proc::Session t({"/bin/sh", "-c", "pause; read rest; echo \"[$rest]\""},
                    proc::path_with(pause_dir));
    ASSERT_TRUE(t.expect(prompt)) << t.screen();
    t.type("xyz\n");
    ASSERT_TRUE(t.expect("[yz]")) << t.screen();
    EXPECT_EQ(t.wait(), 0);
}

// Waits until the terminal is in the stand-in's key mode again.
bool key_mode_comes_back(const proc::Session& t)
{
    for (int i = 0; i < 2000; ++i) {
        if (!line_mode(t.mode()))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(PauseStandInOnTerminal, CtrlCInterruptsAndRestoresTheMode)
{
    // Ctrl-\ ends it as Ctrl-C does, with no core dump where core dumps are on.
    for (const char* key : {"\x03", "\x1c"}) {  // Ctrl-C, Ctrl-backslash
        SCOPED_TRACE(key[0] == 3 ? "Ctrl-C" : "Ctrl-\\");
        proc::TempDir cwd;
        proc::Session t(
            {"/bin/sh", "-c", "ulimit -c unlimited; cd \"$0\" && exec pause", cwd.path()},
            proc::path_with(pause_dir));
        ASSERT_TRUE(t.expect(prompt)) << t.screen();
        ASSERT_FALSE(line_mode(t.mode()));
        t.type(key);
        EXPECT_EQ(t.wait(), 128 + SIGINT);
        EXPECT_EQ(t.ended_by_signal(), SIGINT);
        EXPECT_TRUE(line_mode(t.mode())) << "echo and line editing are back";
        EXPECT_EQ(t.rest(), "\r\n") << "the shell's prompt starts on a line of its own";
        struct stat st {};
        EXPECT_NE(stat((cwd.path() + "/core").c_str(), &st), 0) << "a core dump";
    }
}

// No signal that ends it leaves the terminal in key mode.
TEST(PauseStandInOnTerminal, EverySignalThatEndsItRestoresTheMode)
{
    for (int sig : {SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE}) {
        SCOPED_TRACE(strsignal(sig));
        proc::Session t({pause_dir + "/pause"}, "/nonexistent");
        ASSERT_TRUE(t.expect(prompt)) << t.screen();
        ASSERT_FALSE(line_mode(t.mode()));
        kill(t.pid(), sig);
        EXPECT_EQ(t.wait(), 128 + sig);
        EXPECT_TRUE(line_mode(t.mode()));
    }
}

// Its standard output a pipe whose reader has gone, as in `./run ... | head -3`:
// the prompt's write raises SIGPIPE after the key mode is set. Also on a
// terminal that is not its controlling terminal (setsid: a session with none),
// where there is no foreground to ask about.
TEST(PauseStandInOnTerminal, ABrokenPipeForItsPromptRestoresTheMode)
{
    const std::string broken = "(trap '' PIPE; while printf x 2>/dev/null; do :; done; trap - PIPE; "
                               "exec pause) | head -c 1 >/dev/null";
    for (const std::string& script : {broken, "setsid -w /bin/sh -c \"" + broken + "\""}) {
        SCOPED_TRACE(script);
        proc::Session t({"/bin/sh", "-c", script + "; echo done"}, proc::path_with(pause_dir));
        ASSERT_TRUE(t.expect("done")) << t.screen();
        EXPECT_EQ(t.wait(), 0);
        EXPECT_TRUE(line_mode(t.mode()));
    }
}

TEST(PauseStandInOnTerminal, AnInterruptIgnoredWhenItStartsStaysIgnored)
{
    proc::Session t({"/bin/sh", "-c", "trap '' INT; pause; echo \"[after $?]\""},
                    proc::path_with(pause_dir));
    ASSERT_TRUE(t.expect(prompt)) << t.screen();
    t.type("\x03");
    EXPECT_EQ(t.wait(1000), -1) << "still waiting: " << t.screen();
    t.type("k");
    EXPECT_TRUE(t.expect("\r\n[after 0]")) << t.screen();
    EXPECT_EQ(t.wait(), 0);
}

// Stopped from outside, then continued in the foreground as `fg` does: the
// shell has its line mode while it is stopped, and the key mode is back after.
TEST(PauseStandInOnTerminal, StoppedAndContinuedItStillTakesOneKey)
{
    for (int sig : {SIGTSTP, SIGSTOP}) {
        SCOPED_TRACE(strsignal(sig));
        proc::TempDir tmp;
        const std::string pid_file = tmp.path() + "/pid";
        // A shell with job control. SIGTSTP the stand-in handles: it gives the
        // terminal back in line mode itself. SIGSTOP it cannot see, so there
        // the shell's stty does it, as an interactive shell would.
        // Twice: each stop gives the terminal back, each fg takes it again.
        const std::string give_back = sig == SIGSTOP ? "stty icanon echo; " : "";
        std::string script = "sh -c 'echo $$ >\"$0\"; exec pause' \"$0\"; ";
        script += give_back;
        script += "echo stopped1; read ready; fg >/dev/null; ";
        script += give_back;
        script += "echo stopped2; read ready; fg >/dev/null; read next; echo \"[$next]\"";
        proc::Session t({"/bin/sh", "-mc", script, pid_file}, proc::path_with(pause_dir));
        ASSERT_TRUE(t.expect(prompt)) << t.screen();
        const pid_t pause = std::stoi(proc::read_file(pid_file));
        for (const char* stopped : {"stopped1", "stopped2"}) {
            kill(pause, sig);
            ASSERT_TRUE(t.expect(stopped)) << t.screen();
            EXPECT_TRUE(line_mode(t.mode())) << "the terminal is in line mode while it is " << stopped;
            t.type("\n");
            ASSERT_TRUE(key_mode_comes_back(t)) << "the key mode is back after fg";
        }
        t.type("xnext\n");
        EXPECT_TRUE(t.expect("[next]")) << t.screen();
        EXPECT_EQ(t.screen().find("xnext"), std::string::npos) << "x was echoed: " << t.screen();
        EXPECT_EQ(t.wait(), 0);
        EXPECT_TRUE(line_mode(t.mode()));
    }
}

// Stopped (SIGTSTP, or SIGSTOP, which it cannot see), then continued in the
// background (bg), it ends on SIGTERM: from the background it leaves the
// terminal alone instead of stopping on SIGTTOU.
TEST(PauseStandInOnTerminal, ContinuedInTheBackgroundItEndsOnSigterm)
{
    for (int sig : {SIGTSTP, SIGSTOP}) {
        SCOPED_TRACE(strsignal(sig));
        proc::TempDir tmp;
        const std::string pid_file = tmp.path() + "/pid";
        const std::string give_back = sig == SIGSTOP ? "stty icanon echo; " : "";
        proc::Session t({"/bin/sh", "-mc",
                         "sh -c 'echo $$ >\"$0\"; exec pause' \"$0\"; " + give_back +
                             "echo stopped; bg >/dev/null; echo continued; wait %1; echo \"[$?]\"",
                         pid_file},
                        proc::path_with(pause_dir));
        ASSERT_TRUE(t.expect(prompt)) << t.screen();
        const pid_t pause = std::stoi(proc::read_file(pid_file));
        kill(pause, sig);
        ASSERT_TRUE(t.expect("continued")) << t.screen();
        kill(pause, SIGTERM);
        EXPECT_TRUE(t.expect("[143]")) << t.screen();
        EXPECT_EQ(t.wait(), 0);
        EXPECT_TRUE(line_mode(t.mode()));
    }
}

TEST(PauseStandInOnTerminal, WaitsOnATerminalLeftNonBlocking)
{
    proc::Session t({pause_dir + "/pause"}, "/nonexistent", proc::Keys::terminal,
                    proc::Screen::terminal, true);
    ASSERT_TRUE(t.expect(prompt)) << t.screen();
    EXPECT_EQ(t.wait(1000), -1) << "ended without a key: " << t.screen();
    t.type("k");
    EXPECT_EQ(t.wait(), 0);
    EXPECT_TRUE(line_mode(t.mode()));
}

// Over a slow link the bytes of one key may come apart; each key here is typed
// in two pieces, 150 ms apart. The whole key is still taken, and nothing else.
TEST(PauseStandInOnTerminal, TakesAWholeKeyWhoseBytesComeSlowly)
{
    struct {
        const char* what;
        std::string first, rest;
    } const keys[] = {
        {"an arrow, slow after Escape", "\x1b", "[A"},
        {"F5, slow inside its parameters", "\x1b[1", "5~"},
        {"F1 with Ctrl, ESC O form", "\x1bO1;", "5P"},
        {"Alt with an arrow", "\x1b\x1b", "[A"},
        {"two-byte UTF-8, slow after its lead byte", "\xc3", "\xa9"},
    };
    for (auto& key : keys) {
        SCOPED_TRACE(key.what);
        proc::Session t({"/usr/bin/env", "LC_ALL=C.UTF-8", "/bin/sh", "-c",
                         "pause; read next; echo \"[$next]\""},
                        proc::path_with(pause_dir));
        ASSERT_TRUE(t.expect(prompt)) << t.screen();
        t.type(key.first);
        std::this_thread::sleep_for(
            std::chrono::milliseconds(150));  // the link's delay, not a wait for the program
        t.type(key.rest + "next\n");
        EXPECT_TRUE(t.expect("[next]")) << t.screen();
        EXPECT_EQ(t.wait(), 0);
    }
}

// One key press is one key, whatever bytes it sends: all of them are taken and
// none of what is typed after it, which the next reader of the terminal gets.
TEST(PauseStandInOnTerminal, TakesAWholeKeyAndNothingAfterIt)
{
    struct {
        const char* what;
        std::string bytes;
    } const keys[] = {
        {"a letter", "q"},
        {"Escape", "\x1b"},
        {"an arrow", "\x1b[A"},
        {"an arrow with Ctrl", "\x1b[1;5C"},
        {"F5", "\x1b[15~"},
        {"F1, ESC O form", "\x1bOP"},
        {"F1 of the Linux console", "\x1b[[A"},
        {"Alt with a letter", "\x1bx"},
        {"F1 with Ctrl, ESC O form", "\x1bO1;5P"},
        {"Alt with an arrow", "\x1b\x1b[A"},
        {"two-byte UTF-8", "\xc3\xa9"},
        {"three-byte UTF-8", "\xe2\x82\xac"},
        {"four-byte UTF-8", "\xf0\x9f\x98\x80"},
    };
    // In plain C the stand-in takes the terminal to be UTF-8.
    for (const char* locale : {"LC_ALL=C.UTF-8", "LC_ALL=C"})
        for (auto& key : keys) {
            SCOPED_TRACE(std::string(key.what) + ", " + locale);
            proc::Session t(
                {"/usr/bin/env", locale, "/bin/sh", "-c", "pause; read next; echo \"[$next]\""},
                proc::path_with(pause_dir));
            ASSERT_TRUE(t.expect(prompt)) << t.screen();
            if (key.bytes == "\x1b") {
                // Escape alone ends the pause at once, with no other key after it.
                t.type(key.bytes);
                ASSERT_TRUE(t.expect("\r\n", 2000)) << t.screen();
                t.type("next\n");
            } else {
                t.type(key.bytes + "next\n");  // at once, as a fast typist would
            }
            EXPECT_TRUE(t.expect("[next]")) << t.screen();
            EXPECT_EQ(t.wait(), 0);
        }
}

TEST(PauseStandInOnTerminal, CtrlZIsAKeyNotAStop)
{
    proc::Session t({pause_dir + "/pause"}, "/nonexistent");
    ASSERT_TRUE(t.expect(prompt)) << t.screen();
    t.type("\x1a");
    EXPECT_EQ(t.wait(), 0);
    EXPECT_TRUE(line_mode(t.mode()));
}

}  // namespace
