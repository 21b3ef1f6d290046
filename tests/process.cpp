/*
 * Starts child programs with chosen standard streams and collects what they write and how they
 * end. run() does this in one call: it prepares the descriptors, forks, then feeds input, drains
 * output and watches for the child's end in a single poll loop with a deadline. A Session keeps
 * its child alive between calls: type() writes keys, while expect() and wait() both draw output
 * through pump() into one growing buffer, where seen_ marks how far matching has got. Both build
 * the argument and environment arrays before fork, which leaves the child little but system calls
 * to make before execve.
 */
#include "process.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace proc {
namespace {

using clock = std::chrono::steady_clock;

// Reads errno, so call it straight after the failing call, before anything else can change it.
[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Clamped at 0 because poll takes a negative timeout as "wait for ever": a deadline 5 ms past
// gives 0, not -5. Fractions are cut, so 0.9 ms left is 0 too.
int millis_left(clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// The child's environment: ours, with PATH (and TERM, when given) replaced.
std::vector<std::string> child_env(const std::string& path, const char* term = nullptr)
{
    std::vector<std::string> env;
    // The five characters compared include the equals sign, so a variable such as PATHS=x is kept.
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "PATH=", 5) != 0 &&
            (term == nullptr || std::strncmp(*e, "TERM=", 5) != 0))
            env.emplace_back(*e);
    env.push_back("PATH=" + path);
    if (term != nullptr)
        env.push_back(std::string("TERM=") + term);
    return env;
}

// The result points into `strings`, which must stay alive and unchanged until execve. The extra
// last slot stays null, the end mark execve needs: three strings give four pointers.
std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> result(strings.size() + 1, nullptr);
    std::transform(strings.begin(), strings.end(), result.begin(),
                   [](std::string& s) { return s.data(); });
    return result;
}

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void exec_child(std::vector<char*>& argv, std::vector<char*>& envp)
{
    signal(SIGPIPE, SIG_DFL);  // the test ignores it; the program must not inherit that
    // execve does not search PATH, so argv[0] must be a path to the program itself.
    execve(argv[0], argv.data(), envp.data());
    // _exit skips the exit handlers and stdio flushing copied from the test process. 127 is what a
    // shell reports for a command it cannot find.
    _exit(127);
}

// dup2 leaves the target without close-on-exec, so it survives execve. The source is closed
// because a second copy in the program would keep a pipe open after it closed its own stream.
void put_on(int fd, int target)
{
    if (fd != target) {
        dup2(fd, target);
        close(fd);
    }
}

// Death by SIGKILL gives -1 and stores 9; exit(3) gives 3 and leaves *signal_out alone, so the
// caller must set it to 0 beforehand.
int decode(int status, int* signal_out)
{
    if (WIFSIGNALED(status)) {
        if (signal_out != nullptr)
            *signal_out = WTERMSIG(status);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A pidfd becomes readable when the process ends, so poll can watch for that beside the pipes. On
// -1 the callers do without it.
int open_pidfd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

}  // namespace

std::string path_with(const std::string& dir)
{
    return dir + ":/usr/local/bin:/usr/bin:/bin";
}

std::string temp_dir()
{
    // CTest names a folder of the suite's own, which it checks is left empty;
    // TMPDIR is left as it is for the programs that the tests run.
    const char* base = std::getenv("RECORDS_TEST_TMPDIR");
    if (base == nullptr)
        base = std::getenv("TMPDIR");
    // mkdtemp fills in the X's in place, so the pattern itself becomes the folder's path. Removing
    // the folder is up to the caller.
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/records-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        fail("mkdtemp");
    return pattern;
}

TempDir::~TempDir()
{
    // Depth first, without following links out of the folder.
    nftw(
        path_.c_str(), [](const char* path, const struct stat*, int, FTW*) { return remove(path); },
        16, FTW_DEPTH | FTW_PHYS);
}

void write_script(const std::string& path, const std::string& body)
{
    std::string text = "#!/bin/sh\n" + body + "\n";
    // The execute bits let execve start the script. The mode counts only when the file is created;
    // an existing file keeps its own.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0755);
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        fail("write " + path);
    close(fd);
}

// A read error ends the loop as the end of the file does, so a caller cannot tell a missing file
// from an empty one.
std::string read_file(const std::string& path)
{
    std::string text;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    char buffer[65536];
    for (ssize_t k; fd >= 0 && (k = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(k));
    if (fd >= 0)
        close(fd);
    return text;
}

Result run(const std::vector<std::string>& args, const Options& options)
{
    // Writing to a pipe with no reader then fails with EPIPE, which the loop below takes as the
    // end of input. The setting outlasts this call.
    signal(SIGPIPE, SIG_IGN);  // a program that stops reading must not kill the test
    std::vector<std::string> arg_strings = args;
    std::vector<std::string> env_strings = child_env(options.path);
    std::vector<char*> argv = pointers(arg_strings);
    std::vector<char*> envp = pointers(env_strings);

    // -1 marks a stream that is not a pipe. Close-on-exec keeps the spare ends out of the program:
    // holding the write end of its own input, it would never see that input end.
    int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1}, err_pipe[2];
    int in_fd = -1, out_fd = -1;
    if (options.in == In::pipe && pipe2(in_pipe, O_CLOEXEC) != 0)
        fail("pipe");
    if (options.out == Out::pipe && pipe2(out_pipe, O_CLOEXEC) != 0)
        fail("pipe");
    if (pipe2(err_pipe, O_CLOEXEC) != 0)
        fail("pipe");
    std::string input_file;
    switch (options.in) {
    case In::pipe:
    case In::closed:
        break;
    case In::file: {
        input_file = temp_dir() + "/input";
        int fd = open(input_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || write(fd, options.input.data(), options.input.size()) !=
                          static_cast<ssize_t>(options.input.size()))
            fail("write input file");
        close(fd);
        // Opened anew for reading, so the program starts at offset 0 and not where the write
        // stopped.
        in_fd = open(input_file.c_str(), O_RDONLY | O_CLOEXEC);
        break;
    }
    case In::null:
        in_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        break;
    case In::directory:
        // The open succeeds, but reading a directory fails with EISDIR.
        in_fd = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        break;
    }
    std::string output_file;
    // Each write to /dev/full fails with ENOSPC, as on a full disk.
    if (options.out == Out::full)
        out_fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (options.out == Out::file) {
        output_file = temp_dir() + "/output";
        out_fd = open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out_fd < 0)
            fail("open output file");
    }

    pid_t pid = fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0) {
        // Each source is first moved above 2 so that no dup2 overwrites another.
        if (options.in == In::pipe)
            in_fd = in_pipe[0];
        if (options.out == Out::pipe)
            out_fd = out_pipe[1];
        // Matters when the test was itself started with a low descriptor closed: were the error
        // pipe number 1, putting the output on 1 would destroy it. A source of -1 stays -1, and
        // that stream is closed.
        int in = in_fd >= 0 ? fcntl(in_fd, F_DUPFD, 3) : -1;
        int out = out_fd >= 0 ? fcntl(out_fd, F_DUPFD, 3) : -1;
        int err = fcntl(err_pipe[1], F_DUPFD, 3);
        if (in >= 0)
            put_on(in, 0);
        else
            close(0);
        if (out >= 0)
            put_on(out, 1);
        else
            close(1);
        put_on(err, 2);
        exec_child(argv, envp);
    }

    if (in_fd >= 0)
        close(in_fd);
    if (options.out != Out::pipe && out_fd >= 0)
        close(out_fd);
    if (options.in == In::pipe) {
        close(in_pipe[0]);
        // A blocking write of a long input could hang here while the child hangs on a full output
        // pipe that nobody is reading.
        fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
    }
    if (options.out == Out::pipe)
        close(out_pipe[1]);
    // While this process held a write end, reading the pipe would never report its end.
    close(err_pipe[1]);
    // The child has its own descriptor by now, so the name can go; the data lasts until that is
    // closed. For /tmp/x/input the folder removed is /tmp/x.
    if (!input_file.empty()) {
        unlink(input_file.c_str());
        rmdir(input_file.substr(0, input_file.rfind('/')).c_str());
    }

    Result result;
    int writer = options.in == In::pipe ? in_pipe[1] : -1;
    int out_reader = options.out == Out::pipe ? out_pipe[0] : -1;
    int err_reader = err_pipe[0];
    size_t written = 0;
    if (writer >= 0 && options.input.empty()) {
        close(writer);
        writer = -1;
    }
    // Read until the program has ended. A helper it started may hold the pipes
    // open for longer (Wine's server does), so its end is watched for itself.
    int pidfd = open_pidfd(pid);
    bool ended = false;
    int status = 0;
    auto deadline = clock::now() + std::chrono::milliseconds(options.timeout_ms);
    // Ends when all three pipes are closed, when the child has ended and the pipes have nothing
    // waiting, or at the deadline.
    while (writer >= 0 || out_reader >= 0 || err_reader >= 0) {
        pollfd fds[4];
        nfds_t n = 0;
        if (writer >= 0)
            fds[n++] = {writer, POLLOUT, 0};
        if (out_reader >= 0)
            fds[n++] = {out_reader, POLLIN, 0};
        if (err_reader >= 0)
            fds[n++] = {err_reader, POLLIN, 0};
        if (pidfd >= 0 && !ended)
            fds[n++] = {pidfd, POLLIN, 0};
        // Once the child has ended, a timeout of 0 collects only what is already in the pipes.
        int ready = poll(fds, n, ended ? 0 : millis_left(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0 && ended)
            break;  // it has ended and nothing more is waiting in the pipes
        if (ready <= 0) {
            result.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        for (nfds_t i = 0; i < n; ++i) {
            if (fds[i].revents == 0)
                continue;
            int fd = fds[i].fd;
            if (fd == pidfd) {
                // This reaps the child, so the wait after the loop must be skipped once `ended` is
                // set.
                ended = waitpid(pid, &status, WNOHANG) == pid;
            } else if (fd == writer) {
                // The pipe may take only a part: of 100000 bytes, a first write of 65536 leaves
                // 34464 for the next round.
                ssize_t k =
                    write(fd, options.input.data() + written, options.input.size() - written);
                if (k > 0)
                    written += static_cast<size_t>(k);
                if ((k < 0 && errno != EAGAIN) || written == options.input.size()) {
                    close(writer);  // the reader left, or all is sent: end of input
                    writer = -1;
                }
            } else {
                char buffer[65536];
                ssize_t k = read(fd, buffer, sizeof buffer);
                if (k > 0) {
                    (fd == out_reader ? result.out : result.err)
                        .append(buffer, static_cast<size_t>(k));
                } else if (k == 0 || errno != EINTR) {
                    close(fd);
                    (fd == out_reader ? out_reader : err_reader) = -1;
                }
            }
        }
    }
    for (int fd : {writer, out_reader, err_reader})
        if (fd >= 0)
            close(fd);
    if (pidfd >= 0)
        close(pidfd);
    // Not reaped yet if the loop timed out or the pipes closed first. After the kill above, the
    // result is exit code -1 with signal 9.
    while (!ended && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exit_code = decode(status, &result.signal);
    if (!output_file.empty()) {
        result.out += read_file(output_file);
        unlink(output_file.c_str());
        rmdir(output_file.substr(0, output_file.rfind('/')).c_str());
    }
    return result;
}

Session::Session(const std::vector<std::string>& args, const std::string& path, Keys keys,
                 Screen screen, bool nonblocking)
{
    std::vector<std::string> arg_strings = args;
    // A plain terminal: no colours or cursor moves in what the test reads.
    std::vector<std::string> env_strings = child_env(path, "dumb");
    std::vector<char*> argv = pointers(arg_strings);
    std::vector<char*> envp = pointers(env_strings);
    int screen_pipe[2] = {-1, -1};
    if (screen == Screen::terminal) {
        if (openpty(&screen_fd_, &slave_, nullptr, nullptr, nullptr) != 0)
            fail("openpty");
        fcntl(screen_fd_, F_SETFD, FD_CLOEXEC);
        fcntl(slave_, F_SETFD, FD_CLOEXEC);
        // The flag belongs to the open terminal, not to one descriptor, so the child's copies on
        // 0, 1 and 2 share it.
        if (nonblocking)
            fcntl(slave_, F_SETFL, fcntl(slave_, F_GETFL) | O_NONBLOCK);
    } else {
        if (pipe2(screen_pipe, O_CLOEXEC) != 0)
            fail("pipe");
        screen_fd_ = screen_pipe[0];
        // Without a terminal there is nothing to type on, so the keys need a pipe whatever the
        // caller chose.
        keys = Keys::pipe;
    }
    int key_pipe[2] = {-1, -1};
    if (keys == Keys::pipe && pipe2(key_pipe, O_CLOEXEC) != 0)
        fail("pipe");
    // On a terminal both members hold the same descriptor. end_input() and the destructor compare
    // them so as not to close it as a key pipe.
    keys_ = keys == Keys::pipe ? key_pipe[1] : screen_fd_;
    pid_ = fork();
    if (pid_ < 0)
        fail("fork");
    if (pid_ == 0) {
        // Must come before TIOCSCTTY: only a session leader without a controlling terminal can
        // acquire one.
        setsid();
        if (screen == Screen::terminal)
            ioctl(slave_, TIOCSCTTY, 0);
        int out = screen == Screen::terminal ? slave_ : screen_pipe[1];
        dup2(keys == Keys::pipe ? key_pipe[0] : slave_, 0);
        dup2(out, 1);
        dup2(out, 2);
        exec_child(argv, envp);
    }
    if (keys == Keys::pipe)
        close(key_pipe[0]);
    if (screen == Screen::pipe)
        close(screen_pipe[1]);
}

Session::~Session()
{
    // Only while wait() has not reaped the child: after that its number may belong to another
    // process. The single kill covers a child that has not reached setsid() yet and so leads no
    // group.
    if (status_ < 0 && pid_ > 0) {
        // The child leads a session and process group of its own: all of it,
        // so that a test that failed leaves no cmake or make running.
        if (kill(-pid_, SIGKILL) != 0)
            kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (keys_ != screen_fd_ && keys_ >= 0)
        close(keys_);  // the key pipe, when there is one and it is still open
    close(screen_fd_);
    if (slave_ >= 0)
        close(slave_);
}

// Does at most one read. It also returns false at the end of the output or on an interrupted read,
// not just on time-out.
bool Session::pump(int timeout_ms)
{
    if (screen_ended_)
        return false;
    pollfd fd{screen_fd_, POLLIN, 0};
    int ready = poll(&fd, 1, timeout_ms);
    if (ready <= 0)
        return false;
    char buffer[4096];
    ssize_t k = read(screen_fd_, buffer, sizeof buffer);
    if (k > 0)
        screen_.append(buffer, static_cast<size_t>(k));
    else if (k == 0 || errno != EINTR)
        screen_ended_ = true;
    return k > 0;
}

bool Session::expect(const std::string& text, int timeout_ms)
{
    auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        size_t at = screen_.find(text, seen_);
        if (at != std::string::npos) {
            // The next search starts after this match, so the same text must appear again: in "ab
            // ab", two calls for "ab" leave seen_ at 2, then 5. A failed call does not move it.
            seen_ = at + text.size();
            return true;
        }
        // Checked after the search, so text already in the buffer is found even with a timeout of
        // 0.
        if (clock::now() >= deadline || screen_ended_)
            return false;
        pump(millis_left(deadline));
    }
}

void Session::type(const std::string& keys)
{
    if (write(keys_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        fail("write to terminal");
}

void Session::end_input()
{
    if (keys_ != screen_fd_ && keys_ >= 0) {
        close(keys_);
        // Keeps a second call, and the destructor, from closing the same number again.
        keys_ = -1;
    }
}

int Session::wait(int timeout_ms)
{
    // A reaped child cannot be waited for twice, so later calls return the stored status.
    if (status_ >= 0)
        return status_;
    auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms);
    int pidfd = open_pidfd(pid_);
    for (;;) {
        int status = 0;
        pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // Takes in what the child wrote just before it ended, so that screen() and rest() are
            // complete on return.
            while (pump(0)) {
            }
            int code = decode(status, &signal_);
            // As a shell reports it: SIGINT, signal 2, gives 130. On time-out status_ stays -1 and
            // the caller may wait again.
            status_ = signal_ != 0 ? 128 + signal_ : code;
            break;
        }
        if (clock::now() >= deadline)
            break;
        // Wake on output or on the child's end, whichever comes first.
        pollfd fds[2] = {{pidfd, POLLIN, 0}, {screen_ended_ ? -1 : screen_fd_, POLLIN, 0}};
        // Without a pidfd poll cannot see the child end, so waitpid is tried again at least every
        // 10 ms or so.
        int timeout = pidfd >= 0 ? millis_left(deadline) : std::min(10, millis_left(deadline));
        // Output is read during the wait too, or a child that writes a lot could block on a full
        // pipe or terminal and never end.
        if (poll(fds, 2, timeout) > 0 && fds[1].revents != 0)
            pump(0);
    }
    if (pidfd >= 0)
        close(pidfd);
    return status_;
}

// Asks through slave_, which this process holds open, so it works after the child has ended. On a
// pipe screen slave_ is -1 and this throws.
termios Session::mode() const
{
    termios t{};
    if (tcgetattr(slave_, &t) != 0)
        fail("tcgetattr");
    return t;
}

}  // namespace proc
