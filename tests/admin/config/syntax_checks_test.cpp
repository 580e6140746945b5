/*
 * Table-driven checks of kivo::Is_Valid_Email and kivo::Is_Valid_Url. Each case pairs a text with
 * whether the check must accept it, and a failure prints the text that was checked.
 */
#include <gtest/gtest.h>

#include <string>

#include "syntax_checks.h"

namespace {

// One case: the text to check and whether the check must accept it.
struct Check_Case {
    std::string Text;
    bool Valid;
};

TEST(SyntaxChecks, EmailAddresses) {
    const Check_Case cases[] = {
        {"a@b.c", true},
        {"john.doe-1_x@mail.example.com", true},
        {"a@b.", true},  // a trailing dot passes: only a dot after the domain's first character is asked for
        {"@b.c", false},
        {"a@.b.c", false},
        {"a@bc", false},
        {"a b@c.d", false},
        {"a@b@c.d", false},
        {"a@b.c ", false},
        {"a'b@c.d", false},
        {"a@b.c\r\nBcc: x@y.z", false},
        {"", false},
        {std::string(240, 'a') + "@example.com", true},
        {std::string(250, 'a') + "@example.com", false},  // over 255 characters
    };
    // The length cases sit on either side of the limit: 240 + 12 = 252 characters is accepted and
    // 250 + 12 = 262 is refused.
    for (const auto& c : cases) EXPECT_EQ(kivo::Is_Valid_Email(c.Text), c.Valid) << c.Text;
}

TEST(SyntaxChecks, WebAddresses) {
    const Check_Case cases[] = {
        {"HTTP://x", true},
        {"http://x", true},
        {"https://x", true},
        {"HtTpS://example.com/a?b=c&d='e'", true},
        {"http://", false},
        {"https://", false},
        {"HTTPS:/x", false},
        {"ftp://x", false},
        {"http://a_b", false},
        {"http://a b", false},
        {"http://a\nb", false},
        {"http://caf\xE9", false},
        {"javascript:alert(1)", false},
        {"http://" + std::string(248, 'a'), true},   // 255 characters
        {"http://" + std::string(249, 'a'), false},  // 256: the configuration file would cut it
    };
    // The scheme is matched in any letter case. The length cases are 7 + 248 = 255 characters,
    // accepted, and 7 + 249 = 256, refused.
    for (const auto& c : cases) EXPECT_EQ(kivo::Is_Valid_Url(c.Text), c.Valid) << c.Text;
}

}  // namespace
