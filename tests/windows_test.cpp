// The 32-bit Windows programs under Wine: the C runtime's text mode on the
// standard streams, and the Windows command interpreter's own pause.
#include "expected.hpp"
#include "process.hpp"
#include "roster_cases.hpp"
#include "source_copy.hpp"

#include <algorithm>
#include <map>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using expected::crlf;
using expected::listing;
using expected::prompts;

const std::string bin_dir = proc::configured(WINDOWS_BIN_DIR);
const std::string wine = proc::configured(WINE);
const std::string wine64 = proc::configured(WINE64);
const std::string windows_cmake = proc::configured(WINDOWS_CMAKE);
const std::string stub_tools = proc::configured(STUB_TOOLS_DIR);
const std::string pause_prompt = "Press any key to continue";  // the interpreter's wording

std::string exe(const std::string& name)
{
    return bin_dir + "/" + name + "/" + name + ".exe";
}

bool exists(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

class Windows : public testing::Test {
  protected:
    void SetUp() override
    {
        // Names all that is missing, so that one install brings it all.
        std::string missing, packages;
        if (bin_dir.empty()) {
            missing = "i686-w64-mingw32-g++";
            packages = " g++-mingw-w64-i686";
        }
        if (wine.empty()) {
            missing += missing.empty() ? "wine" : " and no wine";
            packages += " wine wine32";
        }
        if (!missing.empty())
            GTEST_SKIP() << "no " << missing << " when the build was configured; install "
                         << (wine.empty()
                                 ? "with: dpkg --add-architecture i386 && apt-get update && "
                                   "apt-get install"
                                 : "with: apt-get install")
                         << packages;
        ASSERT_TRUE(exists(std::string(WINE_PREFIX) + "/system.reg"))
            << "the Wine prefix is made by the test wine_prefix";
        setenv("WINEPREFIX", WINE_PREFIX, 1);
        setenv("WINEDEBUG", "-all", 1);
        setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
    }

    // Standard output to a file, as `program > file` in a Windows console does.
    static proc::Result run(const std::string& program, const std::string& input = "")
    {
        return run_exe(exe(program), input);
    }

    static proc::Result run_exe(const std::string& path, const std::string& input = "")
    {
        proc::Options options;
        options.input = input;
        options.in = proc::In::file;
        options.out = proc::Out::file;
        options.path = proc::path_with("/nonexistent");
        return proc::run({wine, path}, options);
    }
};

// The program's bytes, then the interpreter's pause prompt and nothing of ours.
void expect_text_then_pause(const proc::Result& r, const std::string& text)
{
    EXPECT_EQ(r.out.substr(0, text.size()), text);
    EXPECT_EQ(r.out.substr(text.size(), pause_prompt.size()), pause_prompt) << r.out;
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST_F(Windows, RecordProgramsWriteEachLineFeedAsCrLf)
{
    struct {
        const char* program;
        const std::string& text;
    } programs[] = {{"record_by_value", expected::record_by_value},
                    {"member_args", expected::member_args}};
    for (auto& p : programs) {
        SCOPED_TRACE(p.program);
        expect_text_then_pause(run(p.program), crlf(p.text));
    }
}

// The 32-bit Windows target lays the record out as the native one does.
TEST_F(Windows, TheRecordIsTwentyBytes)
{
    proc::Result r = run_exe(bin_dir + "/record_size.exe");
    EXPECT_EQ(r.out, "15 1 4 20\r\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

// The roster's table with each line ended by CR LF, as a Windows file has it:
// the C runtime's text mode reads CR LF as one line feed, so each lists what it
// lists natively from line feeds. (A case whose input holds a CR of its own is
// about Linux, where a CR stays in the line.)
TEST_F(Windows, ScoresFromCrLfInput)
{
    for (const roster::Case& c : roster::cases) {
        if (c.input.find('\r') != std::string::npos)
            continue;
        SCOPED_TRACE(c.what);
        expect_text_then_pause(run("student_scores", crlf(c.input)),
                               crlf(prompts + listing(c.name0, c.math0, c.name1, c.math1)));
    }
}

TEST_F(Windows, ThePauseWaitsForOneKeyFromTheInput)
{
    // The input stays open: only the key typed after the prompt ends the run.
    proc::Session s({wine, exe("student_scores")}, proc::path_with("/nonexistent"),
                    proc::Keys::pipe, proc::Screen::pipe);
    s.type("ab\r\n90\r\ncd\r\n75\r\n");
    ASSERT_TRUE(s.expect(crlf(listing("ab", "90", "cd", "75")) + pause_prompt)) << s.screen();
    EXPECT_EQ(s.wait(1000), -1) << "ended before the key: " << s.screen();
    s.type("k");
    EXPECT_EQ(s.wait(), 0) << s.screen();
}

// The columns a line of UTF-8 takes in Notepad's fixed font: two for each CJK
// or full-width character, one for the rest.
size_t columns(const std::string& line)
{
    size_t n = 0;
    for (size_t i = 0; i < line.size();) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        const size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        unsigned point = length == 1 ? c : c & (0x7F >> length);
        for (size_t k = 1; k < length && i + k < line.size(); ++k)
            point = point << 6 | (static_cast<unsigned char>(line[i + k]) & 0x3F);
        n += point >= 0x2E80 ? 2 : 1;  // CJK and full-width forms
        i += length;
    }
    return n;
}

// The zip that is handed out: the three programs and a README.txt with CR LF
// line ends, in English and in Chinese, in one folder; the programs run from it
// as they do from the build.
TEST_F(Windows, TheZipHoldsThePrograms)
{
    const std::string zip = WINDOWS_ZIP;
    ASSERT_TRUE(exists(zip)) << zip;
    proc::TempDir tmp;
    const std::string& dir = tmp.path();
    proc::Options options;
    options.path = proc::path_with("/nonexistent");
    proc::Result contents = proc::run({CMAKE_COMMAND, "-E", "tar", "tvf", zip}, options);
    ASSERT_EQ(contents.exit_code, 0) << contents.err;
    EXPECT_EQ(std::count(contents.out.begin(), contents.out.end(), '\n'), 5)
        << contents.out;  // nothing else is in it
    proc::Result unzip = proc::run(
        {"/bin/sh", "-c", "cd \"$0\" && \"$1\" -E tar xf \"$2\"", dir, CMAKE_COMMAND, zip},
        options);
    ASSERT_EQ(unzip.exit_code, 0) << unzip.err;
    const std::string folder = dir + "/" + WINDOWS_ZIP_FOLDER + "/";

    const std::string readme = proc::read_file(folder + "README.txt");
    ASSERT_FALSE(readme.empty());
    // What the person who unzips it needs: a console here, PowerShell's .\,
    // the code page, and what was built; in plain ASCII under a title whose
    // underline fits it.
    for (const char* text :
         {"chcp 950", "address bar type cmd", ".\\student_scores", "second line is .\\record_by_value.",
          "Three 32-bit Windows console programs",
          "Their C runtime is Windows' own msvcrt.dll,", "KERNEL32.dll and msvcrt.dll.",
          "Extract All", "More\r\ninfo, then Run anyway", "at most 14 bytes", "437 and 850",
          "a Chinese Windows in Chinese", "Windows Terminal has no Raster"})
        EXPECT_NE(readme.find(text), std::string::npos) << text;
    EXPECT_TRUE(std::all_of(readme.begin(), readme.end(), [](char c) {
        return c == '\r' || c == '\n' || (c >= ' ' && c <= '~');
    }));
    const size_t title_end = readme.find("\r\n");
    const size_t rule_end = readme.find("\r\n", title_end + 2);
    EXPECT_EQ(readme.substr(title_end + 2, rule_end - title_end - 2), std::string(title_end, '='));
    size_t line_start = 0;
    for (size_t at = readme.find('\n'); at != std::string::npos; at = readme.find('\n', at + 1)) {
        ASSERT_TRUE(at > 0 && readme[at - 1] == '\r') << "a bare line feed at byte " << at;
        EXPECT_LT(at - 1 - line_start, 80U) << readme.substr(line_start, at - 1 - line_start);
        line_start = at + 1;
    }

    // The Chinese one in UTF-8 after a byte order mark, which Notepad reads as
    // UTF-8 whatever the system's code page; the same lines, rule and widths.
    const std::string zh = proc::read_file(folder + "README.zh-TW.txt");
    ASSERT_EQ(zh.compare(0, 3, "\xEF\xBB\xBF"), 0) << "no byte order mark";
    for (const char* text :
         {"chcp 950", "\xE7\xB6\xB2\xE5\x9D\x80\xE5\x88\x97\xE8\xBC\xB8\xE5\x85\xA5 cmd" /* 網址列輸入 cmd */,
          ".\\student_scores", "\xE5\xAF\xAB\xE6\x88\x90 .\\record_by_value" /* 寫成 .\record_by_value */,
          "32 \xE4\xBD\x8D\xE5\x85\x83" /* 32 位元 */, "  KERNEL32.dll\r\n  msvcrt.dll\r\n",
          "msvcrt.dll\xEF\xBC\x8C" /* msvcrt.dll， */})
        EXPECT_NE(zh.find(text), std::string::npos) << text;
    const size_t zh_title_end = zh.find("\r\n");
    const size_t zh_rule_end = zh.find("\r\n", zh_title_end + 2);
    EXPECT_EQ(zh.substr(zh_title_end + 2, zh_rule_end - zh_title_end - 2),
              std::string(columns(zh.substr(3, zh_title_end - 3)), '='));
    line_start = 3;
    for (size_t at = zh.find('\n'); at != std::string::npos; at = zh.find('\n', at + 1)) {
        ASSERT_TRUE(at > 0 && zh[at - 1] == '\r') << "a bare line feed at byte " << at;
        EXPECT_LT(columns(zh.substr(line_start, at - 1 - line_start)), 80U)
            << zh.substr(line_start, at - 1 - line_start);
        line_start = at + 1;
    }

    expect_text_then_pause(run_exe(folder + "record_by_value.exe"),
                           crlf(expected::record_by_value));
    expect_text_then_pause(run_exe(folder + "member_args.exe"), crlf(expected::member_args));
    expect_text_then_pause(run_exe(folder + "student_scores.exe", "ab\r\n90\r\ncd\r\n75\r\n"),
                           crlf(prompts + listing("ab", "90", "cd", "75")));
}

// Windows' own CMake (under 64-bit Wine) lists what a Windows host offers:
// only the two Windows-host configure presets, and every workflow preset with
// the host it works on in its name, since a workflow cannot carry a condition.
// Why a test of Windows' CMake cannot run: only what is missing, and the
// command that brings just that; empty when nothing is. The build looks for
// them when it is configured, so an install (tools/install-packages.sh's too)
// counts only once it is configured again.
const std::string configure_again = "; then configure again: cmake --preset dev";

std::string windows_cmake_lacks(bool has_wine64, bool has_windows_cmake)
{
    if (!has_wine64 && !has_windows_cmake)
        return "needs 64-bit Wine and Windows' CMake; install them with: apt-get install wine64 && "
               "(cd tools/windows-cmake && npm ci --force)" +
               configure_again;
    if (!has_wine64)
        return "needs 64-bit Wine; install it with: apt-get install wine64" + configure_again;
    if (!has_windows_cmake)
        return "needs Windows' CMake, an npm package; install it with: "
               "(cd tools/windows-cmake && npm ci --force)" +
               configure_again;
    return "";
}

TEST(WindowsSkip, NamesOnlyWhatIsMissing)
{
    EXPECT_EQ(windows_cmake_lacks(true, true), "");
    const std::string npm = "(cd tools/windows-cmake && npm ci --force)";
    const std::string both = windows_cmake_lacks(false, false);
    const std::string no_wine64 = windows_cmake_lacks(false, true);
    const std::string no_npm = windows_cmake_lacks(true, false);
    EXPECT_TRUE(both.find("wine64") != std::string::npos && both.find(npm) != std::string::npos)
        << both;
    EXPECT_TRUE(no_wine64.find("wine64") != std::string::npos &&
                no_wine64.find("npm") == std::string::npos)
        << no_wine64;
    EXPECT_TRUE(no_npm.find(npm) != std::string::npos && no_npm.find("Wine") == std::string::npos &&
                no_npm.find("wine") == std::string::npos)
        << no_npm;
    for (const std::string& lacks : {both, no_wine64, no_npm})
        EXPECT_TRUE(lacks.size() > configure_again.size() &&
                    lacks.compare(lacks.size() - configure_again.size(), std::string::npos,
                                  configure_again) == 0)
            << lacks;
}

TEST_F(Windows, AWindowsHostListsOnlyItsOwnConfigurePresets)
{
    if (const std::string lacks = windows_cmake_lacks(!wine64.empty(), !windows_cmake.empty());
        !lacks.empty())
        GTEST_SKIP() << lacks;
    proc::Options options;
    options.path = proc::path_with("/nonexistent");
    options.timeout_ms = 120000;
    proc::Result r =
        proc::run({"/bin/sh", "-c", "cd \"$0\" && exec \"$1\" \"$2\" --list-presets=all",
                   SOURCE_DIR, wine64, windows_cmake},
                  options);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    std::string out;
    for (char c : r.out)
        if (c != '\r')
            out += c;
    const size_t build = out.find("Available build presets:");
    ASSERT_NE(build, std::string::npos) << out;
    const std::string configure = out.substr(0, build);
    EXPECT_NE(configure.find("\"windows-host\""), std::string::npos) << out;
    EXPECT_NE(configure.find("\"windows-mingw\""), std::string::npos) << out;
    for (const char* linux_only : {"\"dev\"", "\"run\"", "\"windows\"", "\"asan\""})
        EXPECT_EQ(configure.find(linux_only), std::string::npos) << linux_only << " in\n" << out;

    const size_t workflows = out.find("Available workflow presets:");
    ASSERT_NE(workflows, std::string::npos) << out;
    int listed = 0;
    for (size_t at = out.find("\n  \"", workflows); at != std::string::npos;
         at = out.find("\n  \"", at + 1)) {
        const std::string line = out.substr(at + 1, out.find('\n', at + 1) - at - 1);
        ++listed;
        EXPECT_TRUE(line.find("(Linux host)") != std::string::npos ||
                    line.find("(Windows host)") != std::string::npos)
            << line;
    }
    // Every workflow preset of the file is listed.
    const std::string presets = proc::read_file(std::string(SOURCE_DIR) + "/CMakePresets.json");
    int in_file = 0;
    for (size_t at = presets.find("\"steps\"", presets.find("\"workflowPresets\""));
         at != std::string::npos; at = presets.find("\"steps\"", at + 1))
        ++in_file;
    EXPECT_EQ(listed, in_file) << out;
}

}  // namespace

namespace {

// What Windows' CMake under 64-bit Wine prints, without the CRs, run in `dir`
// with the stand-in build tools on WINEPATH.
proc::Result windows_cmake_in(const std::string& dir, const std::vector<std::string>& args)
{
    std::string winepath = "Z:" + stub_tools;
    std::replace(winepath.begin(), winepath.end(), '/', '\\');
    std::vector<std::string> argv = {"/usr/bin/env", "WINEPATH=" + winepath, "/bin/sh", "-c",
                                     "cd \"$0\" && exec \"$@\"", dir, wine64,
                                     windows_cmake};
    argv.insert(argv.end(), args.begin(), args.end());
    proc::Options options;
    options.path = proc::path_with("/nonexistent");
    options.timeout_ms = 120000;
    proc::Result r = proc::run(argv, options);
    for (std::string* text : {&r.out, &r.err})
        text->erase(std::remove(text->begin(), text->end(), '\r'), text->end());
    return r;
}

// The quoted names under a heading of --list-presets, up to the next heading.
std::vector<std::string> listed(const std::string& out, const std::string& heading)
{
    std::vector<std::string> names;
    size_t at = out.find(heading);
    if (at == std::string::npos)
        return names;
    const size_t end = out.find("\nAvailable ", at + 1);
    for (at = out.find("\n  \"", at); at != std::string::npos && at < end;
         at = out.find("\n  \"", at + 1)) {
        const size_t start = at + 4;
        names.push_back(out.substr(start, out.find('"', start) - start));
    }
    return names;
}

// The compiler each Windows-host preset is for, as the README tells it.
const std::map<std::string, std::string> preset_compilers = {{"windows-host", "cl"},
                                                             {"windows-mingw", "g++"}};

// Configuring stopped at the compiler search and at nothing before it: the one
// error is that the preset's compiler is not on PATH.
void expect_only_the_compiler_missing(const proc::Result& r, const std::string& preset,
                                      const std::string& what)
{
    SCOPED_TRACE(what);
    const std::string all = r.out + r.err;
    EXPECT_NE(r.exit_code, 0) << all;
    ASSERT_EQ(preset_compilers.count(preset), 1U) << "a preset the test does not know: " << preset;
    const std::string& compiler = preset_compilers.at(preset);
    EXPECT_NE(all.find("The CMAKE_CXX_COMPILER:\n\n    " + compiler +
                       "\n\n  is not a full path and was not found in the PATH."),
              std::string::npos)
        << all;
    size_t errors = 0;
    for (size_t e = all.find("CMake Error"); e != std::string::npos; e = all.find("CMake Error", e + 1))
        ++errors;
    EXPECT_EQ(errors, 1U) << all;
}

}  // namespace

// Windows' own CMake configures each preset a Windows host has, as far as it
// can without Visual Studio or MinGW: with stand-ins for Ninja and make that
// only tell their version, it checks the generator, the architecture and
// toolset, the conditions and the cache variables, and stops where it looks
// for the compiler. Each workflow preset for a Windows host gets as far.
TEST_F(Windows, EachWindowsHostPresetConfiguresUpToTheCompilerSearch)
{
    if (const std::string lacks = windows_cmake_lacks(!wine64.empty(), !windows_cmake.empty());
        !lacks.empty())
        GTEST_SKIP() << lacks;
    // The stand-ins are built with MinGW's gcc, which the fixture's g++ brings.
    if (stub_tools.empty())
        GTEST_SKIP()
            << "needs i686-w64-mingw32-gcc for the stand-ins of Ninja and make; install it with: "
               "apt-get install gcc-mingw-w64-i686"
            << configure_again;
    source::Copy copy;
    const proc::Result list = windows_cmake_in(copy.path(), {"--list-presets=all"});
    ASSERT_EQ(list.exit_code, 0) << list.out << list.err;
    const std::vector<std::string> configure = listed(list.out, "Available configure presets:");
    ASSERT_FALSE(configure.empty()) << list.out;
    // Its build and package presets are those of its configure presets, and
    // it has no test presets: the tests are for Linux.
    EXPECT_EQ(listed(list.out, "Available build presets:"), configure) << list.out;
    EXPECT_EQ(listed(list.out, "Available package presets:"), configure) << list.out;
    EXPECT_EQ(list.out.find("Available test presets:"), std::string::npos) << list.out;
    for (const std::string& preset : configure)
        expect_only_the_compiler_missing(windows_cmake_in(copy.path(), {"--preset", preset}),
                                         preset, "configure preset " + preset);
    size_t windows_workflows = 0;
    for (const std::string& workflow : listed(list.out, "Available workflow presets:")) {
        const size_t line =
            list.out.find("\"" + workflow + "\"", list.out.find("Available workflow presets:"));
        const std::string text = list.out.substr(line, list.out.find('\n', line) - line);
        if (text.find("(Windows host)") == std::string::npos)
            continue;
        ++windows_workflows;
        expect_only_the_compiler_missing(
            windows_cmake_in(copy.path(), {"--workflow", "--preset", workflow}), workflow,
            "workflow preset " + workflow);
    }
    EXPECT_EQ(windows_workflows, configure.size()) << list.out;
}
