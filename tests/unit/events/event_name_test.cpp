/*
 * Table test of valid_event_name. ASCII letters and digits, `-`, `/`, `:` and `_` pass, and so do
 * the well-formed non-ASCII letters, marks and numbers listed. Spaces, other punctuation, the
 * emoji, the em dash and malformed UTF-8 fail, and the empty name passes. Malformed means
 * truncated, overlong, surrogate or beyond U+10FFFF.
 */
#include <gtest/gtest.h>

#include "host/events/target.h"

namespace nuvrel::host::events {
namespace {

struct NameCase {
  const char* name;
  bool valid;
};

class EventNameTest : public ::testing::TestWithParam<NameCase> {};

// The name is printed on failure, so the failing case can be seen.
TEST_P(EventNameTest, FollowsTheCharacterRule) {
  EXPECT_EQ(valid_event_name(GetParam().name), GetParam().valid) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Names, EventNameTest,
    ::testing::Values(NameCase{"", true}, NameCase{"tolvane://resize", true},
                      NameCase{"a-b/c:d_e", true}, NameCase{"Z9", true},
                      NameCase{"\xC3\xA9v\xC3\xA8nement", true},   // évènement
                      NameCase{"\xE6\x95\xB0\xE5\xAD\x97", true},  // CJK ideographs
                      NameCase{"\xD9\xA3", true},                  // Arabic-Indic digit three
                      NameCase{"\xE2\x85\xAB", true},              // Roman numeral twelve (Nl)
                      NameCase{"\xC2\xBD", true},                  // vulgar fraction one half (No)
                      NameCase{"\xE0\xA4\x95\xE0\xA4\xBF", true},  // Devanagari ka + vowel sign i
                      NameCase{"a b", false}, NameCase{"a.b", false}, NameCase{"a\"b", false},
                      NameCase{"a'b", false}, NameCase{"a\tb", false}, NameCase{"a+b", false},
                      NameCase{"#", false}, NameCase{"\xF0\x9F\x98\x80", false},  // emoji
                      NameCase{"\xE2\x80\x94", false},                            // em dash
                      NameCase{"a\xFF", false},                                   // not UTF-8
                      NameCase{"\xC3", false},                                    // cut short
                      NameCase{"\xC0\xAF", false},                                // overlong "/"
                      NameCase{"\xED\xA0\x80", false},                            // surrogate
                      NameCase{"\xF4\x90\x80\x80", false}                         // beyond U+10FFFF
                      ));

// A NUL cannot be written as a const char* NameCase, because the string would end there. The view
// with an explicit length of 3 keeps it.
TEST(EventNameTest, NulByteIsRefused) {
  EXPECT_FALSE(valid_event_name(std::string_view("a\0b", 3)));
}

}  // namespace
}  // namespace nuvrel::host::events
