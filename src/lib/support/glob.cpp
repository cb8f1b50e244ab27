/*
 * Compiles a shell-style pattern into a flat list of tokens and matches whole texts against it.
 * Pattern and text are both first decoded from UTF-8 into code points, so one token meets one
 * character. compile keeps the original text for equality and rejects malformed wildcards and
 * brackets, giving the code-point position where the pattern goes wrong. matching walks tokens and
 * text together and remembers only the most recent sequence token as the point to retry from.
 */
#include "support/glob.h"

namespace nuvrel {
namespace {

// UTF-8 to code points; a byte that does not start a valid sequence becomes
// a code point of its own above the Unicode range, so it still counts as one
// character and only matches itself.
std::u32string decode(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    char32_t cp = 0;
    if (b0 < 0x80) {
      length = 1;
      cp = b0;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
      length = 2;
      cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      length = 3;
      cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      length = 4;
      cp = b0 & 0x07;
    }
    bool valid = length != 0 && i + length <= text.size();
    for (size_t k = 1; valid && k < length; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong encodings, UTF-16 surrogates and values past U+10FFFF; lead bytes 0xC0,
    // 0xC1 and 0xF5 and above already got length 0.
    if (valid && ((length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
                  (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)))) {
      valid = false;
    }
    if (!valid) {
      // Only the lead byte is consumed, so each following continuation byte becomes a stray of its
      // own: "\xE2\x82A" decodes to 0x1100E2, 0x110082, 'A'.
      out.push_back(0x110000 + b0);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += length;
  }
  return out;
}

constexpr const char* kWildcards = "wildcards are either regular `*` or recursive `**`";
constexpr const char* kRecursive = "recursive wildcards must form a single path component";
constexpr const char* kRange = "invalid range pattern";

}  // namespace

Result<GlobPattern> GlobPattern::compile(std::string_view pattern) {
  GlobPattern compiled;
  compiled.text_ = std::string(pattern);
  const std::u32string chars = decode(pattern);
  size_t i = 0;
  while (i < chars.size()) {
    const char32_t c = chars[i];
    if (c == U'?') {
      compiled.tokens_.push_back({Token::Kind::AnyChar, 0, {}});
      ++i;
    } else if (c == U'*') {
      size_t run = 0;
      while (i + run < chars.size() && chars[i + run] == U'*') ++run;
      // The whole run is measured first, so three or more stars fail at the first of them: "a***"
      // fails at 1.
      if (run > 2)
        return fail(std::string("pattern error at ") + std::to_string(i) + ": " + kWildcards);
      if (run == 2) {
        const bool starts_component = i == 0 || chars[i - 1] == U'/';
        const bool ends_component = i + 2 == chars.size() || chars[i + 2] == U'/';
        if (!starts_component || !ends_component) {
          return fail(std::string("pattern error at ") + std::to_string(i) + ": " + kRecursive);
        }
      }
      // Consecutive sequences are one.
      if (compiled.tokens_.empty() || compiled.tokens_.back().kind != Token::Kind::AnySequence) {
        compiled.tokens_.push_back({Token::Kind::AnySequence, 0, {}});
      }
      i += run;
    } else if (c == U'[') {
      size_t j = i + 1;
      const bool negated = j < chars.size() && chars[j] == U'!';
      if (negated) ++j;
      // The first member may be "]"; the class ends at the next "]".
      size_t close = j < chars.size() ? j + 1 : chars.size();
      while (close < chars.size() && chars[close] != U']') ++close;
      // Fails when nothing follows "[" or "[!", or when no later "]" exists; "[]" alone fails
      // because its "]" is taken as a member.
      if (j >= chars.size() || close >= chars.size()) {
        return fail(std::string("pattern error at ") + std::to_string(i) + ": " + kRange);
      }
      Token token{negated ? Token::Kind::NoneOf : Token::Kind::AnyOf, 0, {}};
      for (size_t k = j; k < close;) {
        // A "-" forms a range only between two members, so "[a-]" holds 'a' and '-' as single
        // members.
        if (k + 2 < close && chars[k + 1] == U'-') {
          token.ranges.push_back({chars[k], chars[k + 2]});
          k += 3;
        } else {
          token.ranges.push_back({chars[k], chars[k]});
          ++k;
        }
      }
      compiled.tokens_.push_back(std::move(token));
      i = close + 1;
    } else {
      compiled.tokens_.push_back({Token::Kind::Literal, c, {}});
      ++i;
    }
  }
  return compiled;
}

// The text is decoded the same way as the pattern, so a stray byte in the text matches only the
// same stray byte in the pattern, or a wildcard.
bool GlobPattern::matches(std::string_view text) const { return match_from(0, decode(text), 0); }

// Backtracking limited to the last "*" seen, so the cost stays
// O(pattern × text) whatever the pattern.
bool GlobPattern::match_from(size_t token, const std::u32string& text, size_t pos) const {
  size_t star_token = tokens_.size();  // none yet
  size_t star_pos = 0;
  while (true) {
    if (token < tokens_.size()) {
      const Token& t = tokens_[token];
      if (t.kind == Token::Kind::AnySequence) {
        // Records where to resume: the token after the sequence, and the text position where the
        // sequence currently stops.
        star_token = token++;
        star_pos = pos;
        continue;
      }
      if (pos < text.size()) {
        bool ok = false;
        const char32_t c = text[pos];
        switch (t.kind) {
          case Token::Kind::Literal:
            ok = c == t.literal;
            break;
          case Token::Kind::AnyChar:
            ok = true;
            break;
          case Token::Kind::AnyOf:
          case Token::Kind::NoneOf: {
            bool in = false;
            for (const Range& r : t.ranges) {
              if (c >= r.first && c <= r.last) in = true;
            }
            // NoneOf inverts membership: the result is true when membership agrees with the kind
            // being AnyOf.
            ok = (t.kind == Token::Kind::AnyOf) == in;
            break;
          }
          case Token::Kind::AnySequence:
            break;
        }
        if (ok) {
          ++token;
          ++pos;
          continue;
        }
      }
    } else if (pos == text.size()) {
      return true;
    }
    // Mismatch: let the last "*" swallow one more character.
    if (star_token == tokens_.size() || star_pos >= text.size()) return false;
    // Example: "a*b" against "axb" records the star at position 1, 'b' fails against 'x', and the
    // retry resumes at position 2, where 'b' matches and both ends are reached together.
    token = star_token + 1;
    pos = ++star_pos;
  }
}

}  // namespace nuvrel
