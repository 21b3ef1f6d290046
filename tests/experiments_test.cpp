// The README's "Things to try": each change applies with git apply to a copy of
// the sources, and the program then shows exactly the screen that the README
// gives for it.
#include "expected.hpp"
#include "process.hpp"
#include "source_copy.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

struct Experiment {
    std::string title;  // the "### " heading above the diff
    std::string diff;
    std::string program;               // from the block's first line, "$ ./run PROGRAM"
    std::string screen;                // the lines between that and the shell's "$"
    std::vector<std::string> answers;  // what is typed at the prompts, as the screen echoes it
};

// The text between `open` and the next "\n```\n" after `from`; npos when none.
size_t block(const std::string& text, size_t from, const std::string& open, std::string& out)
{
    size_t start = text.find(open, from);
    if (start == std::string::npos)
        return start;
    start += open.size();
    size_t end = text.find("\n```\n", start);
    if (end == std::string::npos)
        return end;
    out = text.substr(start, end + 1 - start);
    return end;
}

std::vector<Experiment> experiments_in_readme()
{
    // Whatever its line ends: a clone made with core.autocrlf=true has CR LF.
    std::string readme = proc::read_file(source::dir + "/README.md");
    readme.erase(std::remove(readme.begin(), readme.end(), '\r'), readme.end());
    size_t at = readme.find("\n## Things to try\n");
    if (at == std::string::npos)
        return {};
    const std::string section = readme.substr(at, readme.find("\n## ", at + 1) - at);
    std::vector<Experiment> found;
    for (size_t pos = 0;;) {
        Experiment e;
        std::string text;
        const size_t from = pos;
        pos = block(section, pos, "```diff\n", e.diff);
        if (pos == std::string::npos ||
            (pos = block(section, pos, "```text\n", text)) == std::string::npos)
            break;
        const size_t heading = section.rfind("\n### ", section.find("```diff\n", from));
        if (heading != std::string::npos)
            e.title = section.substr(heading + 5, section.find('\n', heading + 1) - heading - 5);
        const std::string first = "$ ./run ";
        const size_t line_end = text.find('\n');
        if (text.compare(0, first.size(), first) != 0 || text.size() < 2 ||
            text.compare(text.size() - 2, 2, "$\n") != 0) {
            e.program = "(a text block that does not start with \"$ ./run\" and end with \"$\")";
        } else {
            e.program = text.substr(first.size(), line_end - first.size());
            e.screen = text.substr(line_end + 1, text.size() - 2 - (line_end + 1));
        }
        // What the learner typed follows each prompt, up to the heading.
        const std::string input = e.screen.substr(0, e.screen.find("**** Output ****"));
        for (size_t line = 0; line < input.size();) {
            size_t end = input.find('\n', line);
            if (end == std::string::npos)
                end = input.size();
            for (const std::string prompt : {"Student's name:", "Math score:"})
                if (input.compare(line, prompt.size(), prompt) == 0)
                    e.answers.push_back(
                        input.substr(line + prompt.size(), end - line - prompt.size()));
            line = end + 1;
        }
        found.push_back(e);
    }
    return found;
}

const std::vector<Experiment> experiments = experiments_in_readme();

// The screen as a UTF-8 terminal shows it through luit: line ends as the
// README writes them, and the Big5 apostrophe as U+2019.
std::string as_readme_shows(const std::string& screen)
{
    std::string out;
    for (size_t i = 0; i < screen.size(); ++i) {
        if (screen.compare(i, 2, "\r\n") == 0)
            continue;
        if (screen.compare(i, 2, "\xA1\xA6") == 0) {
            out += "\xE2\x80\x99";
            ++i;
            continue;
        }
        out += screen[i];
    }
    return out;
}

class ThingToTry : public testing::TestWithParam<size_t> {};

TEST_P(ThingToTry, AppliesAndShowsWhatTheReadmeSays)
{
    const Experiment& e = experiments.at(GetParam());
    SCOPED_TRACE(e.diff);
    ASSERT_FALSE(e.screen.empty()) << e.program;
    source::Copy copy;
    const std::string& tree = copy.path();
    {
        std::ofstream(tree + "/experiment.diff", std::ios::binary) << e.diff;
    }
    proc::Options options;
    options.path = source::system_path;
    options.timeout_ms = 100000;
    // As in a folder of its own: the copy may lie inside another checkout.
    proc::Result applied = proc::run(
        {"/usr/bin/env", "GIT_CEILING_DIRECTORIES=" + tree.substr(0, tree.rfind('/')), "/bin/sh",
         "-c", "cd \"$0\" && git apply --ignore-whitespace --verbose experiment.diff", tree},
        options);
    ASSERT_EQ(applied.exit_code, 0) << applied.err;

    // ./run builds it; then the program it built runs at a terminal, with the
    // pause stand-in, as ./run runs it.
    options.in = proc::In::null;
    proc::Result built = proc::run({tree + "/run", e.program}, options);
    ASSERT_EQ(built.exit_code, 0) << built.err;
    proc::Session t({tree + "/build/run/" + e.program + "/" + e.program},
                    proc::path_with(tree + "/build/run/pause-bin"));
    for (const std::string& answer : e.answers) {
        ASSERT_TRUE(t.expect(":")) << t.screen();
        t.type(answer + "\n");
    }
    ASSERT_TRUE(t.expect(expected::pause_prompt)) << t.screen();
    t.type("k");
    EXPECT_EQ(t.wait(), 0);
    EXPECT_EQ(as_readme_shows(t.screen()), e.screen);
}

// Each case is named by its title, in the letters and digits GoogleTest allows:
// "What if `func` took the record by reference?" is WhatIfFuncTookTheRecordByReference.
std::string case_name(const testing::TestParamInfo<size_t>& info)
{
    std::string name;
    bool word_start = true;
    for (const char c : experiments.at(info.param).title) {
        if (c == '\'')
            continue;  // "record's" is one word
        const bool alnum =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (alnum)
            name += word_start && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        word_start = !alnum;
    }
    return name.empty() ? "Untitled" + std::to_string(info.param) : name;
}

INSTANTIATE_TEST_SUITE_P(Readme, ThingToTry, testing::Range<size_t>(0, experiments.size()),
                         case_name);

}  // namespace
