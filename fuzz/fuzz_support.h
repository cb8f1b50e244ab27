// Helpers shared by the fuzz targets: splitting the input into fields and
// stopping loudly when an invariant breaks (libFuzzer reports the abort
// with the input that caused it).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "support/http.h"

namespace nuvrel::fuzz {

[[noreturn]] inline void broken(const char* what, const char* file, int line,
                                std::string_view detail) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
  if (!detail.empty()) {
    std::fprintf(stderr, "  detail: %.*s\n",
                 static_cast<int>(detail.size() > 400 ? 400 : detail.size()), detail.data());
  }
  std::abort();
}

#define FUZZ_CHECK(cond, detail)                                              \
  do {                                                                        \
    if (!(cond)) ::nuvrel::fuzz::broken(#cond, __FILE__, __LINE__, (detail)); \
  } while (0)

inline std::string_view as_text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Takes the text up to the next '\n' (or the rest) off the front of `input`.
inline std::string_view next_line(std::string_view& input) {
  size_t end = input.find('\n');
  std::string_view line = input.substr(0, end);
  input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
  return line;
}

// "METHOD\nURL\nName: value\n...\n\nbody": a request with a simple split.
inline http::Request request_from(std::string_view input) {
  http::Request request;
  request.method = std::string(next_line(input));
  request.url = std::string(next_line(input));
  while (!input.empty()) {
    std::string_view line = next_line(input);
    if (line.empty()) break;
    size_t colon = line.find(':');
    std::string_view name = line.substr(0, colon);
    std::string_view value = colon == std::string_view::npos ? "" : line.substr(colon + 1);
    if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    request.headers.add(std::string(name), std::string(value));
  }
  request.body = std::string(input);
  return request;
}

// Whether `text` is one JSON value that parses (which also means valid UTF-8).
inline bool is_json(std::string_view text) { return nlohmann::json::accept(text); }

// Well-formed UTF-8 without NUL: what may be handed to the engine as a
// script (it takes a C string).
inline bool is_script_text(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == 0) return false;
    size_t len = c < 0x80           ? 1
                 : (c >> 5) == 0x6  ? 2
                 : (c >> 4) == 0xE  ? 3
                 : (c >> 3) == 0x1E ? 4
                                    : 0;
    if (len == 0 || i + len > text.size()) return false;
    uint32_t cp = len == 1 ? c : c & (0xFF >> (len + 1));
    for (size_t k = 1; k < len; ++k) {
      unsigned char t = static_cast<unsigned char>(text[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    const uint32_t min[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < min[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

}  // namespace nuvrel::fuzz
