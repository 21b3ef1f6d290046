// A stand-in for the console's pause command, for hosts whose shell lacks one.
// It prompts, then waits for one key press on a terminal; from any other input
// it takes at most one byte and never waits at its end.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <initializer_list>
#include <termios.h>
#include <unistd.h>

namespace {

termios saved_mode;  // the terminal's mode as we found it, for the signal handler

void restore_mode()
{
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
}

// An interrupt must not leave the terminal without echo: put the mode back,
// then let the signal do what it would have done.
void on_signal(int sig)
{
    restore_mode();
    signal(sig, SIG_DFL);
    raise(sig);  // delivered as soon as this handler returns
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

}  // namespace

int main()
{
    const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_mode) == 0;
    if (terminal) {
        struct sigaction sa {};
        sa.sa_handler = on_signal;
        sigemptyset(&sa.sa_mask);
        for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP})
            sigaction(sig, &sa, nullptr);

        termios key_mode = saved_mode;
        key_mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);  // one byte, unechoed
        key_mode.c_cc[VMIN] = 1;
        key_mode.c_cc[VTIME] = 0;
        key_mode.c_cc[VSUSP] = _POSIX_VDISABLE;  // Ctrl-Z would stop us with echo off
        tcsetattr(STDIN_FILENO, TCSANOW, &key_mode);
    }

    // The mode is set before the prompt shows, so a key pressed on seeing it counts.
    say("Press any key to continue . . . ");
    char key;
    while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    if (terminal)
        restore_mode();
    say("\n");
    return 0;
}
