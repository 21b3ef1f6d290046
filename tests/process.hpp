// Runs a program as a user meets it: as a whole process, with chosen bytes or
// files on its standard input, on a pipe or on a pseudo-terminal.
#pragma once

#include <string>
#include <sys/types.h>
#include <termios.h>
#include <vector>

namespace proc {

enum class In { pipe, file, closed, null, directory };
enum class Out { pipe, file, closed, full };

struct Options {
    std::string input;  // the bytes of standard input (pipe or file)
    In in = In::pipe;
    Out out = Out::pipe;
    std::string path = "/nonexistent";  // PATH of the child: by default no pause command
    int timeout_ms = 60000;
};

struct Result {
    std::string out;     // standard output, when captured
    std::string err;     // standard error
    int exit_code = -1;  // -1 unless the process exited
    int signal = 0;      // the signal that ended it, if one did
    bool timed_out = false;
};

Result run(const std::vector<std::string>& argv, const Options& options = {});

// A PATH whose first folder is `dir`, followed by the system's folders.
std::string path_with(const std::string& dir);

// A tool's or folder's path as the build found it when it was configured:
// empty where it found none (a plain `std::string x = ""` is what clang-tidy
// would see then).
inline std::string configured(const char* path)
{
    return path;
}

// A fresh, empty folder under the tests' temporary folder.
std::string temp_dir();

// A fresh, empty folder that is removed, with all it holds, when this goes.
class TempDir {
  public:
    TempDir() : path_(temp_dir()) {}
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Writes an executable shell script.
void write_script(const std::string& path, const std::string& body);

// The bytes of a file; empty if it cannot be read.
std::string read_file(const std::string& path);

// A program that is talked to while it runs. By default it is on a
// pseudo-terminal that is its controlling terminal, so that echo, line editing
// and Ctrl-C work as they do for a user. With Keys::pipe what is typed comes
// through a pipe, unechoed, and the C library then flushes no output on its own
// before a read; with Screen::pipe standard output and standard error go to a
// pipe as well, and there is no terminal at all.
enum class Keys { terminal, pipe };
enum class Screen { terminal, pipe };

class Session {
  public:
    // With `nonblocking`, the terminal is opened with O_NONBLOCK, as an earlier
    // program may leave it.
    Session(const std::vector<std::string>& argv, const std::string& path,
            Keys keys = Keys::terminal, Screen screen = Screen::terminal, bool nonblocking = false);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Waits until `text` appears on the screen after what earlier calls
    // matched; false if it has not appeared within the time.
    bool expect(const std::string& text, int timeout_ms = 20000);
    void type(const std::string& keys);
    // Ends the input, as the end of a file does; only with Keys::pipe.
    void end_input();
    // Waits for the process to end; the exit status, or 128 + the signal.
    // -1 if it has not ended within the time.
    int wait(int timeout_ms = 20000);
    // The signal that ended the process, or 0; known once wait() has seen it end.
    int ended_by_signal() const { return signal_; }
    // Everything the terminal showed so far.
    const std::string& screen() const { return screen_; }
    // What the screen showed after the last match.
    std::string rest() const { return screen_.substr(seen_); }
    termios mode() const;  // of the terminal; only with Screen::terminal
    pid_t pid() const { return pid_; }

  private:
    bool pump(int timeout_ms);  // reads what is there; false on time-out
    int screen_fd_ = -1;        // what the program shows: the terminal's master side or a pipe
    int keys_ = -1;             // where type() writes: the terminal or a pipe
    int slave_ = -1;            // kept open so that the mode can be read after the child ends
    pid_t pid_ = -1;
    int status_ = -1;
    int signal_ = 0;
    std::string screen_;
    size_t seen_ = 0;
    bool screen_ended_ = false;  // a pipe screen whose writers have all closed it
};

}  // namespace proc
