// The programs link the C++ library that the build asked for, so that a suite
// run against them proves that library and not the compiler's default one.
#include "process.hpp"

#include <gtest/gtest.h>

namespace {

// What the dynamic loader would load for a program, as ldd shows it.
std::string loaded_objects(const std::string& program)
{
    proc::Options options;
    options.path = proc::path_with("/nonexistent");
    proc::Result r = proc::run({"/usr/bin/env", "LD_TRACE_LOADED_OBJECTS=1", program}, options);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
}

TEST(CxxLibrary, EveryProgramLoadsTheOneAskedFor)
{
    const std::string wanted = std::string(CXX_LIBRARY) + ".so";  // libc++.so.1
    for (const char* program : {STUDENT_SCORES, RECORD_BY_VALUE, MEMBER_ARGS}) {
        std::string objects = loaded_objects(program);
        EXPECT_NE(objects.find(wanted), std::string::npos) << program << ":\n" << objects;
        EXPECT_EQ(objects.find("libstdc++"), std::string::npos) << program << ":\n" << objects;
    }
}

}  // namespace
