#include "../../../tools/page_template.h"

#include <gtest/gtest.h>

#include <string>

namespace nuvrel::tools {
namespace {

// Inverses written independently of the escapers: what a browser would read.
std::string html_unescape(std::string_view text) {
  // Tried in order at each position; an '&' that begins none of these is copied as is.
  const std::pair<std::string_view, char> entities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (const auto& [entity, c] : entities) {
      if (text.substr(i).starts_with(entity)) {
        out += c;
        i += entity.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

// Writes one code unit as one to three UTF-8 bytes; for 0xe9, 0xe9 >> 6 is 3, giving 0xc3, and
// 0xe9 & 0x3f is 0x29, giving 0xa9.
std::string utf8(unsigned code) {
  std::string out;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xc0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else {
    out += static_cast<char>(0xe0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  }
  return out;
}

std::string js_unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
    } else if (text[i + 1] == 'u') {
      out += utf8(std::stoul(std::string(text.substr(i + 2, 4)), nullptr, 16));
      // Adding 5 here plus the loop's ++i steps past the backslash, the u and the four digits.
      i += 5;
    } else {
      out += text[++i];
    }
  }
  return out;
}

TEST(PageTemplate, RemoteAddressSurvivesBothContextsIntact) {
  // Plain addresses, plus ones with quotes, tags, comment openers, backslashes, control bytes and
  // multi-byte sequences that could end either context early.
  const std::string_view urls[] = {
      "https://app.nuvrel.fr/",
      "https://app.nuvrel.fr/path?q=1&r=2#top",
      "https://x.test/\"><script>alert(1)</script>",
      "https://x.test/'onmouseover='alert(1)",
      "https://x.test/</script><script>alert(1)//",
      "https://x.test/<!--",
      "https://x.test/a\\\"b",
      "https://x.test/\n\r\t\x7f",
      "https://x.test/\xe2\x80\xa8\xe2\x80\xa9",  // line separators end a script line
      "https://x.test/\xc3\xa9t\xc3\xa9",
  };
  const std::string page =
      "<a href=\"@NUVREL_REMOTE_URL_HTML@\">x</a><script>go(\"@NUVREL_REMOTE_URL_JS@\");</script>";
  for (std::string_view url : urls) {
    const std::string filled = fill_page(page, url);
    // The 6 skips href=" itself. The value ends at the next double quote, so an unescaped quote in
    // the address would cut it short and fail the two checks below.
    const std::size_t href = filled.find("href=\"") + 6;
    const std::size_t href_end = filled.find('"', href);
    ASSERT_NE(href_end, std::string::npos) << url;
    EXPECT_EQ(html_unescape(filled.substr(href, href_end - href)), url) << "attribute: " << url;
    EXPECT_EQ(filled.substr(href_end, 6), "\">x</a") << url;

    // The 12 is the length of <script>go(".
    const std::size_t script = filled.find("<script>go(\"") + 12;
    const std::size_t script_end = filled.find("\");</script>", script);
    ASSERT_NE(script_end, std::string::npos) << url;
    const std::string literal = filled.substr(script, script_end - script);
    EXPECT_EQ(js_unescape(literal), url) << "script: " << url;
    // Nothing inside the literal may end the element, open a comment, end the
    // string or the line.
    for (std::string_view forbidden : {"<", ">", "\n", "\r", "\xe2\x80\xa8", "\xe2\x80\xa9"}) {
      EXPECT_EQ(literal.find(forbidden), std::string::npos) << url << " has " << forbidden;
    }
    // A quote not preceded by a backslash would end the string early. Skipping the character after
    // each backslash lets escaped quotes through.
    for (std::size_t i = 0; i < literal.size(); ++i) {
      if (literal[i] == '\\') {
        ++i;
      } else {
        EXPECT_NE(literal[i], '"') << url;
      }
    }
  }
}

TEST(PageTemplate, EveryPlaceholderIsFilled) {
  const std::string filled = fill_page(
      "@NUVREL_REMOTE_URL_HTML@ @NUVREL_REMOTE_URL_JS@ "
      "@NUVREL_REMOTE_URL_HTML@@NUVREL_REMOTE_URL_JS@",
      "u&");
  EXPECT_EQ(filled, "u&amp; u\\u0026 u&amp;u\\u0026");
}

}  // namespace
}  // namespace nuvrel::tools
