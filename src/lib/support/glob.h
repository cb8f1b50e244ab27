// Shell-style wildcard patterns for window and webview labels, matched
// against the whole text.
//
// Dialect (the one of the shell's pattern library, without path rules):
//   ?        any one character (a Unicode scalar of UTF-8 text; a stray byte
//            that is not UTF-8 counts as one character)
//   *        any sequence of characters, the empty one included
//   **       the same, allowed only as a whole "/"-separated component
//   [abc]    one of the listed characters; ranges "a-z" allowed
//   [!abc]   one character not listed
//   a "]" right after "[" or "[!" is a member; "[?]", "[*]", "[[]" match the
//   literal character. There is no backslash escape.
// Compiling refuses "***", "**" glued to other characters, and "[" without
// its "]". Matching is case-sensitive.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace nuvrel {

class GlobPattern {
 public:
  static Result<GlobPattern> compile(std::string_view pattern);

  bool matches(std::string_view text) const;
  const std::string& text() const { return text_; }

  bool operator==(const GlobPattern& other) const { return text_ == other.text_; }

 private:
  struct Range {
    char32_t first;
    char32_t last;
  };
  struct Token {
    enum class Kind { Literal, AnyChar, AnySequence, AnyOf, NoneOf } kind;
    char32_t literal = 0;
    std::vector<Range> ranges;
  };

  GlobPattern() = default;
  bool match_from(size_t token, const std::u32string& text, size_t pos) const;

  std::string text_;
  std::vector<Token> tokens_;
};

}  // namespace nuvrel
