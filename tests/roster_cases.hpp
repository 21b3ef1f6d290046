// The roster's table of inputs and what it lists for each, for every build of
// student_scores that reads its input from a pipe or a file: native and web.
#pragma once

#include "expected.hpp"

#include <cctype>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace roster {

// One run of the program: the bytes fed to it and the two records it should list afterwards. The
// table fills it by position, and the last five members are all strings, so reordering them would
// still compile but mix up the expectations.
struct Case {
    const char* what;
    // A std::string carries its own length, so a NUL byte inside the input does not cut it short.
    std::string input;
    // Scores are compared as listed text, so -007 is expected as -7. A field that was never read
    // is expected as an empty name or a score of 0.
    std::string name0, math0, name1, math1;
};

// After a score, one byte is dropped before the next name is read, whatever it is: 12abc gives 12,
// loses the a, and leaves bc as the name. With CR LF the dropped byte is the CR, so the LF ends an
// empty name and cd then fails as a score. After a failed read, the later fields keep their empty
// or 0 values.
inline const Case cases[] = {
    {"two ordinary records", "ab\n90\ncd\n75\n", "ab", "90", "cd", "75"},
    {"a name of 14 bytes is kept whole", "abcdefghijklmn\n1\ncd\n2\n", "abcdefghijklmn", "1", "cd",
     "2"},
    {"a name of 15 bytes keeps 14 and fails the stream", "abcdefghijklmno\n1\ncd\n2\n",
     "abcdefghijklmn", "0", "", "0"},
    {"a long name", "abcdefghijklmnopqrstuvwxyz\n1\ncd\n2\n", "abcdefghijklmn", "0", "", "0"},
    {"a NUL byte ends the name where it is listed", expected::bytes("a\0b\n1\ncd\n2\n"), "a", "1",
     "cd", "2"},
    {"an empty name line", "\n90\ncd\n75\n", "", "90", "cd", "75"},
    {"spaces and tabs belong to the name, not to the score", " a\tb \n \t 42\n\tcd \n\t-7\n",
     " a\tb ", "42", "\tcd ", "-7"},
    {"blank lines before a score are skipped", "ab\n\n\n\r\n 8\ncd\n\n9\n", "ab", "8", "cd", "9"},
    {"junk after the digits becomes the next name", "ab\n12abc\n75\n", "ab", "12", "bc", "75"},
    {"a trailing space leaves the second name empty", "ab\n90 \ncd\n75\n", "ab", "90", "", "0"},
    {"one above the range stores nothing", "ab\n2147483648\ncd\n75\n", "ab", "0", "", "0"},
    {"one below the range stores nothing", "ab\n-2147483649\ncd\n75\n", "ab", "0", "", "0"},
    {"far out of range stores nothing", "ab\n99999999999999999999\ncd\n75\n", "ab", "0", "", "0"},
    {"the ends of the range are stored", "ab\n2147483647\ncd\n-2147483648\n", "ab", "2147483647",
     "cd", "-2147483648"},
    {"a lone sign stores nothing", "ab\n-\ncd\n75\n", "ab", "0", "", "0"},
    {"signs and leading zeros", "ab\n+5\ncd\n-007\n", "ab", "5", "cd", "-7"},
    {"no base prefix", "ab\n0x1F\n75\n", "ab", "0", "1F", "75"},
    {"no fraction", "ab\n12.5\n75\n", "ab", "12", "5", "75"},
    {"no digit grouping", "ab\n1,000\n75\n", "ab", "1", "000", "75"},
    {"a score that is a word stores nothing", "ab\nninety\ncd\n75\n", "ab", "0", "", "0"},
    {"no input at all", "", "", "0", "", "0"},
    {"end of input inside the first name", "ab", "ab", "0", "", "0"},
    {"end of input inside the first score", "ab\n9", "ab", "9", "", "0"},
    {"end of input after the first record", "ab\n90\n", "ab", "90", "", "0"},
    {"end of input inside the second name", "ab\n90\ncd", "ab", "90", "cd", "0"},
    {"end of input inside the second score", "ab\n90\ncd\n-1", "ab", "90", "cd", "-1"},
    {"no line feed after the last score", "ab\n90\ncd\n75", "ab", "90", "cd", "75"},
    {"a UTF-8 name is cut inside its fifth character",  // 王小明王王: 3 bytes each
     "\xE7\x8E\x8B\xE5\xB0\x8F\xE6\x98\x8E\xE7\x8E\x8B\xE7\x8E\x8B\n1\ncd\n2\n",
     "\xE7\x8E\x8B\xE5\xB0\x8F\xE6\x98\x8E\xE7\x8E\x8B\xE7\x8E", "0", "", "0"},
    {"Windows line ends lose the second record", "ab\r\n90\r\ncd\r\n75\r\n", "ab\r", "90", "", "0"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
inline void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.what;
}

// A test's name: the case's number in the table, so that names stay short;
// its description is in the failure message (PrintTo, above).
inline std::string test_name(const testing::TestParamInfo<Case>& info)
{
    // The index counts from 0, the names from 1. Inserting a case renumbers those after it.
    const std::string number = std::to_string(info.index + 1);
    // Padding to two digits keeps up to 99 names in table order when sorted: index 0 gives Case01,
    // index 9 gives Case10.
    return "Case" + std::string(number.size() < 2 ? "0" : "") + number;
}

}  // namespace roster
