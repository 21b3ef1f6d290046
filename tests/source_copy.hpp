// A copy of the source tree for a test that builds in it, or edits it.
#pragma once

#include "process.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace source {

const std::string dir = SOURCE_DIR;
const std::string system_path = "/usr/local/bin:/usr/bin:/bin";

// The source tree without its build folders, removed with its build when the
// test ends.
class Copy {
  public:
    Copy()
    {
        proc::Options options;
        options.path = system_path;
        const std::string script =
            "tar -C \"$0\" --exclude=./build --exclude=./.git -cf - . | tar -C \"$1\" -xf -";
        EXPECT_EQ(proc::run({"/bin/sh", "-c", script, dir, dir_.path()}, options).exit_code, 0);
    }
    const std::string& path() const { return dir_.path(); }

  private:
    proc::TempDir dir_;
};

// Replaces the first `from` in a source file with `to`.
inline void edit(const std::string& path, const std::string& from, const std::string& to)
{
    std::string text = proc::read_file(path);
    size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " in " << path;
    text.replace(at, from.size(), to);
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace source
