// student_scores against a small model of its input rules, written here from
// the rules alone: the program's output must equal the model's on thousands of
// generated inputs.
#include "expected.hpp"
#include "process.hpp"

#include <climits>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <random>

namespace {

// One input buffer read by the line read, the integer extraction and getchar.
class Input {
  public:
    explicit Input(const std::string& bytes) : bytes_(bytes) {}

    // The line read with a limit of 15 bytes: at most 14 stored, then a NUL.
    std::string name()
    {
        std::string stored;
        // Once a read has failed or met the end, later reads take nothing: every later name is
        // empty.
        if (!good()) {
            fail_ = true;
            return stored;
        }
        // Counts the line feed too, so an empty line takes 1 and succeeds, while input that is
        // already at its end takes 0 and fails.
        size_t taken = 0;
        for (;;) {
            int c = peek();
            if (c < 0) {
                eof_ = true;
                break;
            }
            // Tested before the limit, so a line of exactly 14 bytes still fits: its line feed is
            // taken and nothing fails.
            if (c == '\n') {
                ++pos_;
                ++taken;
                break;
            }
            if (stored.size() == 14) {
                fail_ = true;  // the 15th byte stays in the input
                break;
            }
            stored += static_cast<char>(c);
            ++pos_;
            ++taken;
        }
        if (taken == 0)
            fail_ = true;
        return stored;
    }

    // The formatted extraction of an int: stores only on success.
    std::optional<int> score()
    {
        if (!good()) {
            fail_ = true;
            return std::nullopt;
        }
        // Line feeds are skipped as well, so blank lines before a score do not matter.
        while (peek() >= 0 && is_space(peek()))
            ++pos_;
        if (peek() < 0) {
            eof_ = fail_ = true;
            return std::nullopt;
        }
        bool negative = false;
        // At most one sign is taken: "--5" leaves the second '-' where a digit is needed and
        // fails.
        if (peek() == '+' || peek() == '-') {
            negative = peek() == '-';
            ++pos_;
        }
        bool digit = false, too_big = false;
        unsigned long long value = 0;
        while (peek() >= '0' && peek() <= '9') {
            digit = true;
            value = value * 10 + static_cast<unsigned>(peek() - '0');
            // The value is at most 2147483648 before each multiplication, so it cannot overflow
            // however many digits follow. The flag stays set, and the loop still consumes the
            // remaining digits, leaving the position after the whole number.
            too_big = too_big || value > 2147483648ULL;
            if (too_big)
                value = 0;  // only that it is too big matters now
            ++pos_;
        }
        // A number cut off by the end of input is still stored: "ab\n9" gives 9, and only the next
        // name fails.
        if (peek() < 0)
            eof_ = true;
        // The negative range reaches one further: -2147483648 is accepted, 2147483648 is not.
        if (!digit || too_big || value > (negative ? 2147483648ULL : 2147483647ULL)) {
            fail_ = true;
            return std::nullopt;
        }
        // Negated in the wider type, because 2147483648 does not fit an int before its sign is
        // applied.
        long long v = negative ? -static_cast<long long>(value) : static_cast<long long>(value);
        return static_cast<int>(v);
    }

    // getchar ignores the stream's state.
    void drop_one()
    {
        if (pos_ < bytes_.size())
            ++pos_;
    }

  private:
    bool good() const { return !fail_ && !eof_; }
    int peek() const
    {
        // Without the cast a byte 0xFF could become -1 and pass for the end of the input.
        return pos_ < bytes_.size() ? static_cast<unsigned char>(bytes_[pos_]) : -1;
    }
    static bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

    // Not a copy: the string given to the constructor must outlive this object, so never pass a
    // temporary.
    const std::string& bytes_;
    size_t pos_ = 0;
    bool fail_ = false;
    bool eof_ = false;
};

// Takes the same steps in the same order as the program's loop: name, score, one dropped byte. A
// score that fails leaves its "0" in place.
std::string model(const std::string& input)
{
    Input in(input);
    std::string names[2], maths[2] = {"0", "0"};
    for (int i = 0; i < 2; ++i) {
        names[i] = in.name();
        // A NUL counts towards the 14 stored bytes, so it is cut off here and not while reading.
        names[i] = names[i].substr(0, names[i].find('\0'));  // listed up to its NUL
        if (std::optional<int> s = in.score())
            maths[i] = std::to_string(*s);
        in.drop_one();
    }
    return expected::prompts + expected::listing(names[0], maths[0], names[1], maths[1]);
}

// Draws everything from one random engine, so adding, removing or reordering a draw changes all
// the inputs that follow for a given seed.
class Generator {
  public:
    explicit Generator(unsigned seed) : rng_(seed) {}

    std::string input()
    {
        std::string text = record() + record();
        const char* tails[] = {"", "", "k", "extra line\n", "\n"};
        return text + pick(tails);
    }

  private:
    // From 0 to n - 1; n must not be 0, or the upper bound wraps round.
    size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
    template <size_t N> const char* pick(const char* const (&options)[N])
    {
        return options[below(N)];
    }

    std::string name()
    {
        static const std::string pool = "abcxyzABC019 \t\r.-'";
        std::string text;
        // From 0 to 40 bytes, on both sides of the limit of 14. The pool has no line feed, so a
        // name stays on one line.
        for (size_t n = below(41); n > 0; --n) {
            switch (below(8)) {
            case 0:
                text += '\0';
                break;
            case 1:
                text += static_cast<char>(0x80 + below(128));
                break;
            default:
                text += pool[below(pool.size())];
            }
        }
        return text;
    }

    std::string number()
    {
        std::string digits;
        switch (below(5)) {
        case 0:
            return "";  // no digit at all
        case 1:
            digits = std::to_string(below(101));
            break;
        case 2:
            // From 2147483638 to 2147483658, so both the positive and the negative limit are
            // crossed.
            digits = std::to_string(2147483638ULL + below(21));
            break;  // about the limits
        case 3:
            // Between 10 and 25 digits, which can be more than even 64 bits hold.
            for (size_t n = 10 + below(16); n > 0; --n)
                digits += static_cast<char>('0' + below(10));
            break;
        default:
            digits = std::to_string(below(100000));
            break;
        }
        return std::string(below(4), '0') + digits;  // leading zeros
    }

    std::string score_line()
    {
        const char* blanks[] = {"", "", "", "\n", "\n\n", " \n", "\t\r\n", "\v\f\n"};
        const char* spaces[] = {"", "", " ", "\t", " \t "};
        const char* signs[] = {"", "", "", "-", "+", "--", "+-"};
        // What follows the number is left for the next name: after "5abc" getchar drops the 'a'
        // and the name starts with "bc". Repeated empty strings make the plain case likelier.
        const char* junk[] = {"", "", "", " ", "\t", "abc", ".5", ",000", "x1F", "e3", "\r"};
        return std::string(pick(blanks)) + pick(spaces) + pick(signs) + number() + pick(junk) +
               "\n";
    }

    std::string record() { return name() + "\n" + score_line(); }

    std::mt19937 rng_;
};

std::string shown(const std::string& bytes)
{
    std::string text;
    for (unsigned char c : bytes) {
        if (c == '\n')
            text += "\\n";
        else if (c == '\\')
            text += "\\\\";
        else if (c < 32 || c > 126) {
            // Room for the backslash, the x, two digits and the NUL; c is unsigned, so it never
            // needs more than two digits.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            text += hex;
        } else
            text += static_cast<char>(c);
    }
    return "\"" + text + "\"";
}

// A failed ASSERT only returns from this function, so callers wrap the call in
// ASSERT_NO_FATAL_FAILURE to stop as well.
void expect_model(const std::string& input, const std::string& context)
{
    proc::Options options;
    options.input = input;
    proc::Result r = proc::run({STUDENT_SCORES}, options);
    ASSERT_EQ(r.out, model(input)) << context << "\ninput: " << shown(input);
    ASSERT_EQ(r.exit_code, 0) << context << "\ninput: " << shown(input);
}

// The seed in RECORDS_MODEL_SEED: digits only, at most 4294967295.
std::optional<unsigned> parse_seed(const std::string& text)
{
    // Checked before stoull, which throws on text without a number or out of range; ten digits
    // always fit.
    if (text.empty() || text.size() > 10 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    unsigned long long value = std::stoull(text);
    if (value > 4294967295ULL)
        return std::nullopt;
    return static_cast<unsigned>(value);
}

// The generated inputs are checked in shards that run side by side; every shard
// generates the same inputs and checks every fourth of them.
constexpr int shards = 4;
constexpr int inputs = 3000;

class GeneratedInputs : public testing::TestWithParam<int> {};

TEST_P(GeneratedInputs, MatchTheModel)
{
    // RECORDS_MODEL_SEED=N repeats a run; the default keeps CI repeatable.
    unsigned seed = 20261221u;
    if (const char* given = std::getenv("RECORDS_MODEL_SEED")) {
        std::optional<unsigned> parsed = parse_seed(given);
        ASSERT_TRUE(parsed) << "RECORDS_MODEL_SEED must be a plain number from 0 to 4294967295, "
                               "not \""
                            << given << "\"";
        seed = *parsed;
    }
    std::cout << "model seed " << seed << "; RECORDS_MODEL_SEED=" << seed << " repeats this run\n";
    RecordProperty("seed", std::to_string(seed));
    Generator generate(seed);
    for (int i = 0; i < inputs; ++i) {
        // Drawn before the shard is checked: skipping a draw would shift the engine, and input
        // number i would differ between shards.
        const std::string input = generate.input();
        if (i % shards == GetParam()) {
            ASSERT_NO_FATAL_FAILURE(expect_model(input, "seed " + std::to_string(seed) +
                                                            ", input number " + std::to_string(i)));
        }
    }
}

// The range excludes its end, so the shards are 0 to 3, matching i % shards.
INSTANTIATE_TEST_SUITE_P(RosterModel, GeneratedInputs, testing::Range(0, shards));

TEST(RosterModel, EndOfInputAtEveryOffset)
{
    const std::string bases[] = {
        "ab\n90\ncd\n75\n",
        "abcdefghijklmnopq\n12abc\n\n -7 \nx",
        expected::bytes(" \t\xff\0z\n\n\n+0042\n\tname two\n2147483648\nk"),
        "abcdefghijklmn\n\n-\n\n0x1F\n",
    };
    // The cuts run from the empty input to the whole base. Cutting the first base at 4 gives
    // "ab\n9", where the input ends inside a number.
    for (const std::string& base : bases)
        for (size_t cut = 0; cut <= base.size(); ++cut)
            ASSERT_NO_FATAL_FAILURE(
                expect_model(base.substr(0, cut), "cut at " + std::to_string(cut)));
}

}  // namespace
