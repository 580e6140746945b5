/*
 * Tests Scramble, which takes a text, a trig choice and a direction, and shifts each byte by an
 * amount that depends on its position. The tests check that opposite directions undo each other, a
 * table of known answers, and how length behaves for empty, long and other-choice input. They also
 * check that every rotation of an alphanumeric password scrambles to printable bytes with none of
 * the characters that split cookies or links.
 */
#include <gtest/gtest.h>

#include "kivo/scramble.h"

using namespace kivo;

namespace {
// Makes length bytes that step by 7 modulo 256 from offset, so a long enough text holds every byte
// value, since 7 and 256 share no factor; for length 3 and offset 255 the bytes are 255, 6 and 13.
std::string All_Bytes(std::size_t length, int offset) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text.push_back(static_cast<char>((i * 7 + offset) % 256));
    return text;
}
}  // namespace

// Three pairs are checked at every length from 0 to the 255-byte cut: trig 0 forward then back,
// trig 1 forward then back, and trig 0 back then forward.
TEST(Scramble, BothPairsUndoEachOtherForEveryLength) {
    for (std::size_t length = 0; length <= 255; ++length) {
        for (int offset : {0, 128, 255}) {
            std::string text = All_Bytes(length, offset);
            ASSERT_EQ(Scramble(Scramble(text, 0, 0), 0, 1), text) << length;
            ASSERT_EQ(Scramble(Scramble(text, 1, 0), 1, 1), text) << length;
            ASSERT_EQ(Scramble(Scramble(text, 0, 1), 0, 0), text) << length;
        }
    }
}

// Values worked out apart from this code: the shift at position i (from 1) is
// round(sin(11 i) * 1.49) or round(cos(11 i) * 1.49), halves to even.
TEST(Scramble, KnownAnswers) {
    struct Case {
        const char* Text;
        int Trig, Direction;
        std::string Scrambled;
    } cases[] = {
        {"Secret9", 0, 0, "Tebrft8"},
        {"Secret9", 1, 0, "Sfcqeu9"},
        {"Secret9", 0, 1, "Redrdt:"},
        {"kivo test pw #1", 0, 0, "liuo!tdsu ow!#0"},
        {"kivo test pw #1", 1, 0, "kjvn uert!pv $1"},
        {"kivo test pw #1", 0, 1, "jiwo\x1ftfss qw\x1f#2"},
        {"password123", 1, 0, "pbsrwprc133"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Scramble(c.Text, c.Trig, c.Direction), c.Scrambled) << c.Text << " " << c.Trig << c.Direction;
}

TEST(Scramble, KeepsLengthAndChangesText) {
    EXPECT_EQ(Scramble("", 0, 0), "");
    // A trig value of 2 is neither of the two choices; the test expects a text of spaces of the
    // same length.
    EXPECT_EQ(Scramble("password", 2, 0), std::string(8, ' '));
    EXPECT_EQ(Scramble("Secret9", 0, 0).size(), 7u);
    EXPECT_NE(Scramble("Secret9Secret9", 0, 0), "Secret9Secret9");
    EXPECT_NE(Scramble("Secret9Secret9", 0, 0), Scramble("Secret9Secret9", 1, 0));
    // Longer texts are cut at 255 bytes before they are shifted.
    EXPECT_EQ(Scramble(std::string(300, 'a'), 0, 0).size(), 255u);
}

// All 62 rotations of the letters and digits, under all four trig and direction pairs, must come
// out as bytes from 0x21 to 0x7E and must contain none of the listed delimiters.
TEST(Scramble, OrdinaryPasswordsStaySafeInCookiesAndLinks) {
    std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int trig = 0; trig <= 1; ++trig)
        for (int direction = 0; direction <= 1; ++direction)
            for (std::size_t start = 0; start < alphabet.size(); ++start) {
                std::string password = alphabet.substr(start) + alphabet.substr(0, start);
                for (char c : Scramble(password, trig, direction)) {
                    std::string unsafe = " ;,\"'&=%+#<>\\";
                    EXPECT_EQ(unsafe.find(c), std::string::npos) << "byte " << int(c);
                    EXPECT_GT(static_cast<unsigned char>(c), 0x20);
                    EXPECT_LT(static_cast<unsigned char>(c), 0x7F);
                }
            }
}
