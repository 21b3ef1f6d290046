// A stand-in for the console's pause command, for hosts whose shell lacks one.
// It prompts, then waits for one key press on a terminal; from any other input
// it takes at most one byte and never waits at its end.
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <initializer_list>
#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

termios saved_mode;                 // the terminal's mode as we found it, for the signal handlers
termios key_mode;                   // ours: byte by byte, unechoed
volatile sig_atomic_t waiting = 0;  // for a key, in key mode

// Escape alone is a key, so after it the next byte of a longer key is awaited
// only briefly (the same half second as tmux's escape-time). After ESC [, ESC O
// or the first byte of a character the key is certainly not complete, and a
// slow link may take a while to bring the rest.
constexpr int after_escape_ms = 500;
constexpr int rest_of_key_ms = 1000;

volatile sig_atomic_t mode_set = 0;  // the terminal is in key mode, set by us

// In the background of its controlling terminal. A terminal that is not our
// controlling terminal (tcgetpgrp fails) has no background to be in, and
// setting its mode stops nobody.
bool in_background()
{
    const pid_t foreground = tcgetpgrp(STDIN_FILENO);
    return foreground != -1 && foreground != getpgrp();
}

// Only a mode we set is put back, and not from the background: there
// tcsetattr would stop us (SIGTTOU) instead of letting us end, and the
// terminal is then the shell's, in its own mode.
void restore_mode()
{
    if (mode_set && !in_background() && tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode) == 0)
        mode_set = 0;
}

void set_key_mode()
{
    if (tcsetattr(STDIN_FILENO, TCSANOW, &key_mode) == 0)
        mode_set = 1;
}

void say(const char* text)
{
    // Nothing to do if standard output is closed or full.
    for (size_t left = strlen(text); left > 0;) {
        ssize_t n = write(STDOUT_FILENO, text, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

// Every signal that would end us with the terminal in key mode.
constexpr int ending_signals[] = {SIGINT,  SIGQUIT, SIGTERM,   SIGHUP,  SIGPIPE, SIGUSR1,
                                  SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ};

// A signal must not leave the terminal without echo, nor the shell's prompt on
// the end of ours: put the mode back and end the line, then let the signal do
// what it would have done. Ctrl-\ ends us as Ctrl-C does: there is no state
// here worth a core dump.
void on_ending_signal(int sig)
{
    restore_mode();
    if (sig != SIGPIPE)  // standard output is gone
        say("\n");
    if (sig == SIGQUIT)
        sig = SIGINT;
    signal(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
}

void handle(int sig, void (*handler)(int));

// Stopped from outside (kill -TSTP): the shell gets its terminal back as it
// was. Continued in the foreground (fg): the key mode again.
void on_stop(int)
{
    int saved_errno = errno;
    restore_mode();
    signal(SIGTSTP, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(SIGTSTP);  // stops here until continued
    // cppcheck-suppress unreachableCode ; raise returns once we are continued
    sigprocmask(SIG_BLOCK, &only, nullptr);
    handle(SIGTSTP, on_stop);
    errno = saved_errno;
}

void on_continue(int)
{
    int saved_errno = errno;
    if (waiting && !in_background())
        set_key_mode();
    errno = saved_errno;
}

// Handles `sig` unless it was ignored when we started (trap '' INT): then it
// stays ignored.
void handle(int sig, void (*handler)(int))
{
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_IGN)
        return;
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    for (int other : ending_signals)  // one handler at a time
        sigaddset(&sa.sa_mask, other);
    sigaddset(&sa.sa_mask, SIGTSTP);
    sigaddset(&sa.sa_mask, SIGCONT);
    sigaction(sig, &sa, nullptr);
}

// Reads one byte; waits at most `ms` milliseconds, or for ever when `ms` < 0.
// False when nothing came. Waits even where an earlier program left the input
// non-blocking.
bool next_byte(unsigned char& byte, int ms)
{
    for (;;) {
        pollfd in{STDIN_FILENO, POLLIN, 0};
        int ready = poll(&in, 1, ms);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        ssize_t n = read(STDIN_FILENO, &byte, 1);
        if (n == 1)
            return true;
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        return false;
    }
}

// The rest of a character whose first byte is `first`, as the locale encodes it.
void take_rest_of_character(unsigned char first)
{
    mbstate_t state{};
    char c = static_cast<char>(first);
    for (size_t r = mbrtowc(nullptr, &c, 1, &state); r == static_cast<size_t>(-2);
         r = mbrtowc(nullptr, &c, 1, &state)) {
        unsigned char next;
        if (!next_byte(next, rest_of_key_ms))
            return;
        c = static_cast<char>(next);
    }
}

// A control sequence after its introducer (ESC [ or ESC O), from `b`, the
// byte after it: parameter and intermediate bytes, up to the final byte.
void take_rest_of_sequence(unsigned char b)
{
    while (b >= 0x20 && b <= 0x3f)
        if (!next_byte(b, rest_of_key_ms))
            return;
}

// What follows the Escape byte of a key: nothing (Escape itself), ESC [ and a
// control sequence (arrows and most function keys), ESC [ [ and a letter (the
// Linux console's F1 to F5), ESC O and a sequence (F1 to F4, arrows in
// application mode, ESC O 1;5P with Ctrl), or Alt with a character or with one
// of those keys (ESC ESC [ A).
void take_rest_of_escape()
{
    unsigned char b;
    if (!next_byte(b, after_escape_ms))
        return;
    if (b == 0x1b && !next_byte(b, after_escape_ms))  // Alt with Escape, or with a key below
        return;
    if (b == 'O' || b == '[') {
        const unsigned char introducer = b;
        if (!next_byte(b, rest_of_key_ms))
            return;
        if (introducer == '[' && b == '[')  // ESC [ [ and one letter
            next_byte(b, rest_of_key_ms);
        else
            take_rest_of_sequence(b);
    } else {
        take_rest_of_character(b);
    }
}

// One key press, whatever bytes it sends, and none of the next key's.
void take_key()
{
    unsigned char first;
    if (!next_byte(first, -1))
        return;
    if (first == 0x1b)
        take_rest_of_escape();
    else
        take_rest_of_character(first);
}

// The terminal's characters as the locale says. Without a locale (plain C)
// the terminal is most likely UTF-8, as terminals are today.
void use_terminal_encoding()
{
    setlocale(LC_CTYPE, "");
    if (MB_CUR_MAX == 1 && strcmp(nl_langinfo(CODESET), "ANSI_X3.4-1968") == 0)
        setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace

int main()
{
    const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_mode) == 0;
    if (terminal) {
        use_terminal_encoding();
        key_mode = saved_mode;
        key_mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        key_mode.c_cc[VMIN] = 1;
        key_mode.c_cc[VTIME] = 0;
        key_mode.c_cc[VSUSP] = _POSIX_VDISABLE;  // Ctrl-Z is a key like any other
        for (int sig : ending_signals)
            handle(sig, on_ending_signal);
        handle(SIGTSTP, on_stop);
        handle(SIGCONT, on_continue);
        waiting = 1;
        set_key_mode();
    }

    // The mode is set before the prompt shows, so a key pressed on seeing it counts.
    say("Press any key to continue . . . ");
    if (terminal) {
        take_key();
        waiting = 0;
        restore_mode();
    } else {
        unsigned char byte;
        next_byte(byte, -1);
    }
    say("\n");
    return 0;
}
