/*
 * Checks Z85 encoding of a fixed eight-byte input and its refusal of lengths that are not a
 * multiple of four, and that each Builder gets its own 20-character invoke key.
 */
#include "support/z85.h"

#include <gtest/gtest.h>

#include "host/app.h"

namespace nuvrel {
namespace {

TEST(Z85, EncodesTheZeroMqTestVector) {
  const std::string bytes("\x86\x4F\xD2\x6F\xB5\x59\xF7\x5B", 8);
  EXPECT_EQ(z85_encode(bytes), "HelloWorld");
}

TEST(Z85, RefusesLengthsNotMultipleOfFour) {
  EXPECT_EQ(z85_encode("abc"), std::nullopt);
  // Zero is a multiple of four, so empty input yields an empty string rather than nullopt.
  EXPECT_EQ(z85_encode(""), "");
}

TEST(InvokeKey, IsTwentyZ85CharactersAndDiffersPerBuilder) {
  host::Builder a, b;
  EXPECT_EQ(a.invoke_key().size(), 20u);
  EXPECT_NE(a.invoke_key(), b.invoke_key());
}

}  // namespace
}  // namespace nuvrel
