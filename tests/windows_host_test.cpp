// The CMake files as a Windows host with Visual Studio configures them, for a
// 32-bit and a 64-bit target. clang-cl stands in for Visual Studio's cl; there
// are no Windows headers here, so this configures and checks what it generated,
// but builds nothing.
#include "process.hpp"
#include "source_copy.hpp"

#include <gtest/gtest.h>
#include <regex>
#include <set>

namespace {

const std::string clang_cl = proc::configured(CLANG_CL);
const std::string lld_link = proc::configured(LLD_LINK);
const std::string ninja = proc::configured(NINJA);
const std::string mingw_cxx = proc::configured(MINGW_CXX);

struct Target {
    const char* triple;
    const char* bits;
    const char* version;  // given as RECORDS_VERSION, as for a tag; empty: the default
};

void PrintTo(const Target& t, std::ostream* os)
{
    *os << t.triple;
}

class WindowsHost : public testing::TestWithParam<Target> {};

// The compiler flags of one program's object in build.ninja.
std::string object_flags(const std::string& ninja, const std::string& program)
{
    const std::string rule =
        "build " + program + "/CMakeFiles/" + program + ".dir/" + program + ".cpp.obj:";
    size_t at = ninja.find(rule);
    if (at == std::string::npos)
        return "(no object for " + program + ")";
    at = ninja.find("  FLAGS = ", at);
    return ninja.substr(at, ninja.find('\n', at) - at);
}

TEST_P(WindowsHost, ConfiguresTheProgramsAndAZipNamedForTheTarget)
{
    if (clang_cl.empty() || lld_link.empty() || ninja.empty())
        GTEST_SKIP() << "needs clang-cl, lld-link and ninja; install them with: "
                        "apt-get install clang lld ninja-build";
    const Target& target = GetParam();
    proc::TempDir build;
    proc::Options options;
    options.path = source::system_path;
    options.timeout_ms = 120000;
    proc::Result r =
        proc::run({CMAKE_COMMAND, "-S", source::dir, "-B", build.path(), "-G", "Ninja",
                   "-DCMAKE_MAKE_PROGRAM=" + ninja, "-DCMAKE_SYSTEM_NAME=Windows",
                   "-DCMAKE_CXX_COMPILER=" + clang_cl,
                   std::string("-DCMAKE_CXX_COMPILER_TARGET=") + target.triple,
                   "-DCMAKE_LINKER=" + lld_link, "-DCMAKE_TRY_COMPILE_TARGET_TYPE=STATIC_LIBRARY",
                   "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF",
                   *target.version ? std::string("-DRECORDS_VERSION=") + target.version
                                   : std::string("-URECORDS_VERSION")},
                  options);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

    // Warnings at level 4 and the C runtime linked in, for each program.
    const std::string generated = proc::read_file(build.path() + "/build.ninja");
    for (const char* program : {"student_scores", "record_by_value", "member_args"}) {
        const std::string flags = object_flags(generated, program);
        EXPECT_NE(flags.find(" /W4"), std::string::npos) << flags;
        EXPECT_NE(flags.find(" -MT"), std::string::npos) << flags;
    }
    // Nothing but the programs: no tests, no pause stand-in, no probe, no
    // library. The targets are read from the link rules, not from bare words,
    // which a source folder's path may hold too.
    std::set<std::string> linked;
    const std::regex link_rule(": CXX_[A-Z_]*LINKER__(\\S+)_Release ");
    for (auto it = std::sregex_iterator(generated.begin(), generated.end(), link_rule);
         it != std::sregex_iterator(); ++it)
        linked.insert((*it)[1]);
    EXPECT_EQ(linked, (std::set<std::string>{"member_args", "record_by_value", "student_scores"}));

    const std::string bits = target.bits;
    const std::string version = *target.version ? target.version : "1.0.0";
    const std::string name = "records-" + version + "-win" + bits;
    EXPECT_NE(proc::read_file(build.path() + "/CPackConfig.cmake")
                  .find("set(CPACK_PACKAGE_FILE_NAME \"" + name + "\")"),
              std::string::npos)
        << name;
    // README.txt is written at install time, with what the programs load;
    // its bits are known now.
    const std::string readme = proc::read_file(build.path() + "/README.txt.in");
    EXPECT_NE(readme.find("Three " + bits + "-bit Windows console programs"), std::string::npos)
        << readme;
    EXPECT_EQ(readme.rfind("Records " + version + ": ", 0), 0U) << readme;
    const std::string install = proc::read_file(build.path() + "/cmake_install.cmake");
    EXPECT_NE(install.find("package/readme.cmake"), std::string::npos) << install;
    EXPECT_NE(install.find("set(RECORDS_FALLBACK_DLLS \"KERNEL32.DLL\")"), std::string::npos)
        << install;
}

INSTANTIATE_TEST_SUITE_P(Targets, WindowsHost,
                         testing::Values(Target{"i686-pc-windows-msvc", "32", ""},
                                         Target{"x86_64-pc-windows-msvc", "64", "2.3.4"}),
                         [](const testing::TestParamInfo<Target>& info) {
                             return std::string(info.param.bits) + "bit";
                         });

// A version that is not numbers (a tag's "v" left on, a "-rc1") stops the
// configure with the rule, before CPack would name a zip for it.
TEST(RecordsVersion, OneThatIsNotNumbersIsRefusedWithTheRule)
{
    for (const char* given : {"v1.2.0", "1.2.0-rc1", "1..2", ""}) {
        proc::TempDir build;
        proc::Options options;
        options.path = source::system_path;
        proc::Result r = proc::run({CMAKE_COMMAND, "-S", source::dir, "-B", build.path(),
                                    std::string("-DRECORDS_VERSION=") + given},
                                   options);
        // CMake wraps a message's lines.
        const std::string said = std::regex_replace(r.err, std::regex("\\s+"), " ");
        EXPECT_NE(r.exit_code, 0) << given;
        EXPECT_NE(said.find(std::string("RECORDS_VERSION is ") + given +
                            ": a version is up to four numbers with dots between them, as 1.2.0"),
                  std::string::npos)
            << given << ": " << r.err;
    }
}

// MinGW on a Windows host (the windows-mingw preset) has no toolchain file to
// link its runtimes in: the project must. The i686 cross compiler stands in
// for MinGW's g++, configured as a Windows host configures it, and builds;
// the zip's README.txt then names only DLLs that come with Windows (and the
// install fails on any other).
TEST(WindowsHostMinGW, LinksTheCAndCxxRuntimesIn)
{
    if (mingw_cxx.empty())
        GTEST_SKIP() << "needs MinGW's g++; install it with: apt-get install g++-mingw-w64-i686";
    proc::TempDir build;
    proc::Options options;
    options.path = source::system_path;
    options.timeout_ms = 120000;
    const std::string& dir = build.path();
    proc::Result r = proc::run({CMAKE_COMMAND, "-S", source::dir, "-B", dir, "-DCMAKE_SYSTEM_NAME=Windows",
                                "-DCMAKE_CXX_COMPILER=" + mingw_cxx, "-DCMAKE_BUILD_TYPE=Release",
                                "-DBUILD_TESTING=OFF"},
                               options);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    r = proc::run({CMAKE_COMMAND, "--build", dir}, options);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    r = proc::run({CMAKE_COMMAND, "--install", dir, "--prefix", dir + "/zip"}, options);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::string readme = proc::read_file(dir + "/zip/README.txt");
    EXPECT_NE(readme.find("KERNEL32.dll and msvcrt.dll."), std::string::npos) << readme;
}

}  // namespace
