/*
 * Table-driven checks of percent decoding, lossy UTF-8 repair, the domain used for access checks,
 * and how URL parsing treats bytes that are not valid UTF-8.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/url.h"

namespace {

using nuvrel::Url;

// A malformed escape is kept as it stands and decoding resumes right after it: "%zz%41" gives
// "%zzA" and "%%41" gives "%A". "%00" yields an embedded NUL, so its expected string is built with
// an explicit length of 2.
TEST(PercentDecode, Cases) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},           {"abc", "abc"},
      {"%41%42", "AB"},   {"%e2%98%83", "\xE2\x98\x83"},
      {"%", "%"},         {"%4", "%4"},
      {"%zz%41", "%zzA"}, {"100%", "100%"},
      {"%%41", "%A"},     {"%00x", std::string("\0x", 2)},
      {"%ff", "\xFF"},
  };
  for (const auto& c : cases) EXPECT_EQ(nuvrel::percent_decode(c.in), c.out) << c.in;
}

TEST(Utf8Lossy, Cases) {
  // U+FFFD REPLACEMENT CHARACTER in UTF-8.
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"\xF0\x9F\x92\xA9", "\xF0\x9F\x92\xA9"},
      {"a\xFF"
       "b",
       "a" + r + "b"},
      {"\xC3", r},      // truncated two-byte sequence
      {"\xE2\x98", r},  // truncated three-byte sequence: one U+FFFD
      {"\xE2\x98x", r + "x"},
      {"\xED\xA0\x80", r + r + r},          // encoded surrogate
      {"\xC0\xAF", r + r},                  // overlong
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"\x80\x80", r + r},
  };
  // A truncated but valid prefix collapses into one replacement, while each byte that can never be
  // part of a valid sequence gets its own.
  for (const auto& c : cases) EXPECT_EQ(nuvrel::to_utf8_lossy(c.in), c.out) << c.in;
}

// domain() is what the access check compares; IP addresses must not count.
TEST(UrlDomain, Cases) {
  struct Case {
    const char* url;
    std::optional<std::string> domain;
  } cases[] = {
      {"http://tolvane.localhost/", "tolvane.localhost"},
      {"HTTPS://Tolvane.LOCALHOST:8443/x", "tolvane.localhost"},
      {"http://127.0.0.1/", std::nullopt},
      {"http://0x7f.1/", std::nullopt},
      {"http://[::1]/", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"data:text/plain,x", std::nullopt},
      {"foo://opaque.host/", "opaque.host"},
  };
  for (const auto& c : cases) {
    auto u = Url::parse(c.url);
    ASSERT_TRUE(u.ok()) << c.url;
    auto d = u->domain();
    // `*d` is converted to std::string so that both sides of the comparison are
    // `std::optional<std::string>`.
    EXPECT_EQ(d ? std::optional<std::string>(std::string(*d)) : std::nullopt, c.domain) << c.url;
  }
}

// Bytes that are not UTF-8 never break parsing: they read as U+FFFD.
TEST(UrlParse, MalformedUtf8IsReplaced) {
  auto u = Url::parse(
      "http://h/a\xFF"
      "b?\xC3#\x80");
  ASSERT_TRUE(u.ok());
  // Each bad byte in the path, query and fragment turns into U+FFFD and is then percent-encoded as
  // its three UTF-8 bytes.
  EXPECT_EQ(u->href(), "http://h/a%EF%BF%BDb?%EF%BF%BD#%EF%BF%BD");
  // In the host, by contrast, a bad byte makes the whole parse fail.
  EXPECT_FALSE(Url::parse("http://h\xFF/").ok());
}

}  // namespace
