// The parser against the web-platform-tests URL cases. Hosts that need IDNA
// are refused by design; those cases are counted and reported, not failed.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "support/url.h"

namespace {

using nlohmann::json;
using nuvrel::Url;

json load(const std::string& name) {
  // A missing file is only an EXPECT failure, so parsing goes on with empty text, which
  // nlohmann::json::parse rejects by throwing.
  std::ifstream in(std::string(NUVREL_CONFORMANCE_DIR) + "/wpt-url/" + name);
  EXPECT_TRUE(in) << "missing " << name;
  std::stringstream text;
  text << in.rdbuf();
  return json::parse(text.str());
}

// Whether a text could carry a host that IDNA would have to process:
// non-ASCII bytes, a percent-encoded non-ASCII byte, or an "xn--" label.
bool may_need_idna(const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) return true;
    // A hex digit from 8 to f after '%' means the encoded byte is at least 0x80; for example "%C3"
    // counts and "%41" does not. Only the first digit is looked at.
    if (c == '%' && i + 1 < s.size() && std::string("89abcdefABCDEF").find(s[i + 1]) != s.npos)
      return true;
  }
  std::string low = s;
  // The text is lowercased so that "XN--" counts as well as "xn--".
  for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return low.find("xn--") != std::string::npos;
}

bool refused_for_idna(const nuvrel::Result<Url>& r) {
  // A refusal is recognised only by the substring "IDNA" in the error message.
  return !r.ok() && r.error().find("IDNA") != std::string::npos;
}

TEST(UrlConformance, UrlTestData) {
  json cases = load("urltestdata.json");
  int run = 0, skipped = 0;
  for (const json& c : cases) {
    if (!c.is_object()) continue;  // comments
    const std::string input = c["input"];
    const bool has_base = c.contains("base") && !c["base"].is_null();
    const std::string base_text = has_base ? c["base"].get<std::string>() : "";
    SCOPED_TRACE("input: " + input + (has_base ? "  base: " + base_text : ""));

    std::optional<Url> base;
    if (has_base) {
      auto b = Url::parse(base_text);
      // A base is skipped only when it was refused for IDNA and could hold such a host; any other
      // failure reaches the ASSERT below and ends the test.
      if (refused_for_idna(b) && may_need_idna(base_text)) {
        ++skipped;
        continue;
      }
      ASSERT_TRUE(b.ok()) << b.error();
      base = std::move(b.value());
    }
    auto r = Url::parse(input, base ? &*base : nullptr);
    if (refused_for_idna(r)) {
      // Only a text that can hold such a host may be skipped.
      EXPECT_TRUE(may_need_idna(input)) << "refused for IDNA without a reason";
      ++skipped;
      continue;
    }
    ++run;
    // Cases that expect failure are counted as run before the check, so a refusal that is not
    // about IDNA still counts toward the total.
    if (c.value("failure", false)) {
      EXPECT_FALSE(r.ok()) << "parsed as " << r->href();
      continue;
    }
    ASSERT_TRUE(r.ok()) << r.error();
    const Url& u = *r;
    EXPECT_EQ(u.href(), c["href"].get<std::string>());
    EXPECT_EQ(u.protocol(), c["protocol"].get<std::string>());
    EXPECT_EQ(u.username, c["username"].get<std::string>());
    EXPECT_EQ(u.password, c["password"].get<std::string>());
    EXPECT_EQ(u.host_with_port(), c["host"].get<std::string>());
    // The data uses an empty hostname for URLs without a host, so `host` is compared only when one
    // exists.
    EXPECT_EQ(u.has_host() ? u.host : "", c["hostname"].get<std::string>());
    // An absent port is compared as the empty string, as the data writes it.
    EXPECT_EQ(u.port ? std::to_string(*u.port) : "", c["port"].get<std::string>());
    EXPECT_EQ(u.pathname(), c["pathname"].get<std::string>());
    EXPECT_EQ(u.search(), c["search"].get<std::string>());
    EXPECT_EQ(u.hash(), c["hash"].get<std::string>());
    // Not every case carries an origin, so it is compared only where the data gives one.
    if (c.contains("origin")) {
      EXPECT_EQ(u.origin(), c["origin"].get<std::string>());
    }
    // The serialisation parses back to itself.
    auto again = Url::parse(u.href());
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(again->href(), u.href());
  }
  std::cout << "[ url cases ] " << run << " checked, " << skipped
            << " skipped because their host needs IDNA\n";
  RecordProperty("idna_skipped", skipped);
  // Requiring more than 700 checked cases keeps a growing number of IDNA skips from passing
  // unnoticed.
  EXPECT_GT(run, 700);
}

TEST(UrlConformance, PercentEncoding) {
  json cases = load("percent-encoding.json");
  int run = 0;
  for (const json& c : cases) {
    if (!c.is_object()) continue;
    const std::string input = c["input"];
    const std::string want = c["output"]["utf-8"];
    SCOPED_TRACE(input);
    // The same input goes into both the query and the fragment, and each must come out
    // percent-encoded as the data's UTF-8 output.
    auto r = Url::parse("https://doesnotmatter.invalid/?" + input + "#" + input);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->search(), "?" + want);
    EXPECT_EQ(r->hash(), "#" + want);
    ++run;
  }
  EXPECT_GT(run, 0);
}

}  // namespace
