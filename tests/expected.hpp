// What the programs write, written out once for the native and the Windows tests.
#pragma once

#include <string>

namespace expected {

// A string literal's bytes, NUL bytes included.
template <size_t N> std::string bytes(const char (&literal)[N])
{
    return std::string(literal, N - 1);
}

// The pause stand-in's prompt, which the programs' text ends with under it.
const std::string pause_prompt = "Press any key to continue . . . ";

// Piped input is not echoed, so the four prompts always run together.
const std::string prompts = "Student's name:Math score:Student's name:Math score:";

// The heading and the two records that student_scores lists.
inline std::string listing(const std::string& name0, const std::string& math0,
                           const std::string& name1, const std::string& math1)
{
    return "\n**** Output ****\n"
           "Student's name:" +
           name0 + "\nMath score=" + math0 +
           "\n"
           "Student's name:" +
           name1 + "\nMath score=" + math1 + "\n";
}

const std::string record_by_value = "\n before process... \n"
                                    "In main(),Tina Ho\xA1\xA6s age is 5\n"
                                    "\n after process... \n"
                                    "In func(),Tina Ho\xA1\xA6s age is 15\n"
                                    "In main(),Tina Ho\xA1\xA6s age is 5";

const std::string member_args = "\n before process... \n"
                                "In main(),Tina Ho's age is 5\n"
                                "\n after process... \n"
                                "In func(),Tina Ho's age is 15\n"
                                "\n"
                                "In main(),Tina Ho's age is 5\n";

// Each line feed as a carriage return and a line feed, as a terminal shows
// text and as the Windows text mode writes it.
inline std::string crlf(const std::string& text)
{
    std::string result;
    for (char c : text) {
        if (c == '\n')
            result += '\r';
        result += c;
    }
    return result;
}

}  // namespace expected
