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

termios saved_mode;  // the terminal's mode as we found it, for the signal handler

// The bytes of one key arrive together; Escape alone must not wait for more.
constexpr int rest_of_key_ms = 50;

void restore_mode()
{
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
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

// An interrupt must not leave the terminal without echo, nor the shell's
// prompt on the end of ours: put the mode back and end the line, then let the
// signal do what it would have done.
void on_signal(int sig)
{
    restore_mode();
    say("\n");
    signal(sig, SIG_DFL);
    raise(sig);  // delivered as soon as this handler returns
}

// Reads one byte; waits at most `ms` milliseconds, or for ever when `ms` < 0.
// False when nothing came.
bool next_byte(unsigned char& byte, int ms)
{
    for (;;) {
        if (ms >= 0) {
            pollfd in{STDIN_FILENO, POLLIN, 0};
            int ready = poll(&in, 1, ms);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return false;
        }
        ssize_t n = read(STDIN_FILENO, &byte, 1);
        if (n == 1)
            return true;
        if (n < 0 && errno == EINTR)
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

// What follows the Escape byte of a key: nothing (Escape itself), a control
// sequence (ESC [ parameters final, as arrows and most function keys send it),
// ESC O and one byte (F1 to F4, and arrows in application mode), or the
// character of an Alt key.
void take_rest_of_escape()
{
    unsigned char b;
    if (!next_byte(b, rest_of_key_ms))
        return;
    if (b == 'O') {
        next_byte(b, rest_of_key_ms);
    } else if (b == '[') {
        if (!next_byte(b, rest_of_key_ms))
            return;
        if (b == '[') {  // the Linux console's F1 to F5: ESC [ [ letter
            next_byte(b, rest_of_key_ms);
            return;
        }
        // Parameter and intermediate bytes, up to the final byte.
        while (b >= 0x20 && b <= 0x3f)
            if (!next_byte(b, rest_of_key_ms))
                return;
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
        struct sigaction sa {};
        sa.sa_handler = on_signal;
        sigemptyset(&sa.sa_mask);
        for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP})
            sigaction(sig, &sa, nullptr);

        termios key_mode = saved_mode;
        key_mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);  // byte by byte, unechoed
        key_mode.c_cc[VMIN] = 1;
        key_mode.c_cc[VTIME] = 0;
        key_mode.c_cc[VSUSP] = _POSIX_VDISABLE;  // Ctrl-Z would stop us with echo off
        tcsetattr(STDIN_FILENO, TCSANOW, &key_mode);
    }

    // The mode is set before the prompt shows, so a key pressed on seeing it counts.
    say("Press any key to continue . . . ");
    if (terminal) {
        take_key();
        restore_mode();
    } else {
        unsigned char byte;
        next_byte(byte, -1);
    }
    say("\n");
    return 0;
}
