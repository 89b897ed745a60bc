// Each form of the caseless word search (the wide one too where the processor has it) against
// a plain find in both texts upper-cased.
#include "platform/caseless_word.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/byte_bits.h"
#include "platform/text_encoding.h"

namespace novex {
namespace {

bool reference(std::string_view text, std::string_view word) {
    return ascii_upper(std::string(text)).find(ascii_upper(std::string(word))) != std::string::npos;
}

// Every form, each pair of places of the word, against the reference.
void expect_forms(std::string_view text, std::string_view word) {
    const bool expected = reference(text, word);
    const bool wide = wide_bytes_work();
    const size_t places = word.empty() ? 1 : word.size();
    for (size_t first = 0; first < places; ++first) {
        for (size_t second = 0; second < places; ++second) {
            const CaselessWord w(word, first, second);
            std::string where = "'";
            where.append(word).append("' at ").append(std::to_string(first)).append(",");
            where.append(std::to_string(second)).append(" in '").append(text).append("'");
            EXPECT_EQ(w.in(text), expected) << where;
            EXPECT_EQ(w.in_plain(text), expected) << where;
            EXPECT_EQ(w.in_narrow(text), expected) << where;
            if (wide) {
                EXPECT_EQ(w.in_wide(text), expected) << where;
            }
        }
    }
}

TEST(CaselessWord, FindsWhatAPlainFindOfBothUpperCasedFinds) {
    const std::string filler(150, '.');
    const auto placed = [&](size_t at, std::string_view word) {
        std::string t = filler;
        t.replace(at, word.size(), word);
        return t;
    };
    struct Case {
        std::string text, word;
    };
    const Case cases[] = {
        {"happy birthday", "BIRTHDAY"},  // shorter than a block
        {"happy birthday", "birthdax"},
        {"", ""},
        {"abc", ""},
        {"", "A"},
        {"ab", "abc"},
        {placed(0, "BirthDay"), "BIRTHDAY"},
        {placed(150 - 8, "birthday"), "BIRTHDAY"},  // the last place
        {placed(60, "BIRTHDAY"), "birthday"},       // across the first block's end
        {placed(63, "B"), "b"},
        {placed(64, "B"), "b"},
        {placed(100, "BIRTHDAX"), "BIRTHDAY"},  // in the last block, one byte off
        {placed(90, "BIRTH DAY"), "BIRTHDAY"},
        {placed(20, "`"), "@"},  // an OR of 0x20 makes these alike, but only letters fold
        {placed(20, "{"), "["},
        {placed(20, "@"), "`"},
        {placed(20, "\x01"), "!"},
        {placed(20, "caf\xc3\xa9"), "CAF\xc3\x89"},  // é and É are not letters here
        {placed(20, "caf\xc3\xa9"), "CAF\xc3\xa9"},
        {placed(70, "BIRTH\r\nDAY"), "birth\r\nday"},
        {std::string(63, 'x') + "WORD", "word"},  // a block exactly
        {std::string(62, 'x') + "WORD", "word"},  // one place short of a block
        {std::string(200, 'a'), "AAAB"},
        {std::string(200, 'a') + "b", "AAAB"},
    };
    for (const Case& c : cases) expect_forms(c.text, c.word);
}

TEST(CaselessWord, AgreesWithThePlainFindOnRandomTexts) {
    std::mt19937 random(11);
    const std::string_view alphabet = "aAbB@`\n\xc3\xa9";
    const auto text_of = [&](size_t n) {
        std::string t;
        for (size_t k = 0; k < n; ++k) t += alphabet[random() % alphabet.size()];
        return t;
    };
    for (int n = 0; n < 400; ++n) {
        const std::string word = text_of(1 + random() % 3);
        expect_forms(text_of(random() % 200), word);
    }
}

}  // namespace
}  // namespace novex
