// Fills the remote address into the front-end's HTML files at build time.
// Two placeholders, one per context, so each gets the escaping it needs:
//   @NUVREL_REMOTE_URL_HTML@  inside an attribute value in double quotes
//   @NUVREL_REMOTE_URL_JS@    inside a double-quoted script string
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace nuvrel::tools {

inline constexpr std::string_view kHtmlPlaceholder = "@NUVREL_REMOTE_URL_HTML@";
inline constexpr std::string_view kJsPlaceholder = "@NUVREL_REMOTE_URL_JS@";

inline std::string html_attribute_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Escapes for a script string inside an HTML <script> element: quotes,
// backslashes, controls, line separators, and the characters that could end
// the element or open a comment ("</script", "<!--").
inline std::string js_string_escape(std::string_view text) {
  std::string out;
  auto unicode = [&out](unsigned code) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", code);
    out += buf;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\\' || c == '"' || c == '\'') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f || c == '<' || c == '>' || c == '&') {
      unicode(c);
    } else if (c == 0xe2 && i + 2 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xa8 ||
                static_cast<unsigned char>(text[i + 2]) == 0xa9)) {
      unicode(static_cast<unsigned char>(text[i + 2]) == 0xa8 ? 0x2028 : 0x2029);
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

inline void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

inline std::string fill_page(std::string page, std::string_view remote_url) {
  replace_all(page, kHtmlPlaceholder, html_attribute_escape(remote_url));
  replace_all(page, kJsPlaceholder, js_string_escape(remote_url));
  return page;
}

}  // namespace nuvrel::tools
