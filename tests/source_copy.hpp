// A copy of the source tree for a test that builds in it, or edits it.
#pragma once

#include "process.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace source {

const std::string dir = SOURCE_DIR;
const std::string system_path = "/usr/local/bin:/usr/bin:/bin";

// The source tree without its build folders and npm packages (the web page's
// are over 150 MB, and no copy builds the page), removed with its build when
// the test ends; in a folder of the given name, when one is given.
class Copy {
  public:
    explicit Copy(const std::string& folder = "")
        : path_(folder.empty() ? dir_.path() : dir_.path() + "/" + folder)
    {
        proc::Options options;
        options.path = system_path;
        const std::string script = "mkdir -p \"$1\" && tar -C \"$0\" --exclude=./build "
                                   "--exclude=./.git --exclude=node_modules -cf - . | "
                                   "tar -C \"$1\" -xf -";
        EXPECT_EQ(proc::run({"/bin/sh", "-c", script, dir, path_}, options).exit_code, 0);
    }
    const std::string& path() const { return path_; }

  private:
    proc::TempDir dir_;
    std::string path_;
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
