/*
 * Parses text into a Url record and serialises it back, following the WHATWG URL state machine but
 * without IDNA: a host that needs Unicode mapping or has an "xn--" label is refused. Url::parse
 * removes controls and spaces at both ends and tab, LF and CR anywhere, replaces invalid UTF-8
 * lossily, and passes the clean text to parse_clean. parse_clean walks it one byte at a time
 * through the State values and fills in scheme, credentials, host, port, path, query and fragment.
 * Hosts go through parse_host, which picks IPv6, IPv4, opaque or domain form and stores the
 * serialised text. Paths stay serialised, so dropping a segment is one resize, and
 * percent-encoding reads a table with one bit per encode set.
 */
#include "support/url.h"

#include <array>
#include <cstddef>
#include <string>

namespace nuvrel {

namespace {

// ---- Character classes and percent-encode sets -------------------------------------------

constexpr bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }
constexpr bool is_hex(int c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Callers check is_hex first; for other bytes the result has no meaning.
constexpr int hex_value(int c) {
  return is_digit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : c - 'A' + 10;
}
constexpr char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Bit flags, so one table byte records membership in all six sets.
enum EncodeSet : uint8_t {
  kC0 = 1,
  kFragment = 2,
  kQuery = 4,
  kSpecialQuery = 8,
  kPath = 16,
  kUserinfo = 32,
};

// One bit per set; every set also holds C0 controls and bytes above 0x7E.
constexpr std::array<uint8_t, 256> make_encode_table() {
  std::array<uint8_t, 256> t{};
  const uint8_t all = kC0 | kFragment | kQuery | kSpecialQuery | kPath | kUserinfo;
  for (int c = 0; c < 256; ++c) {
    // Controls, DEL and every byte from 0x80 up go into all sets, so a UTF-8 sequence is always
    // escaped byte by byte.
    if (c < 0x20 || c > 0x7E) t[c] = all;
  }
  auto add = [&](const char* chars, uint8_t sets) {
    for (const char* p = chars; *p; ++p) t[static_cast<uint8_t>(*p)] |= sets;
  };
  // The sets nest: userinfo holds everything path holds, path everything query holds, and query
  // everything of the C0 set, while special-query adds only "'" to query.
  add(" \"<>`", kFragment);
  add(" \"#<>", kQuery | kSpecialQuery | kPath | kUserinfo);
  add("'", kSpecialQuery);
  add("?^`{}", kPath | kUserinfo);
  add("/:;=@[\\]|", kUserinfo);
  return t;
}
constexpr std::array<uint8_t, 256> kEncode = make_encode_table();

constexpr char kHexUpper[] = "0123456789ABCDEF";

// Escapes with uppercase hex: a space in the path set becomes "%20", and byte 0xE9 becomes "%E9".
inline void append_encoded(std::string& out, unsigned char c, EncodeSet set) {
  if (kEncode[c] & set) {
    out += '%';
    out += kHexUpper[c >> 4];
    out += kHexUpper[c & 15];
  } else {
    out += static_cast<char>(c);
  }
}

inline void append_encoded(std::string& out, std::string_view s, EncodeSet set) {
  for (unsigned char c : s) append_encoded(out, c, set);
}

// An opaque host with any of these bytes is refused; '%' is not among them, so opaque hosts keep
// percent-escapes.
constexpr bool forbidden_host(unsigned char c) {
  switch (c) {
    case 0x00:
    case 0x09:
    case 0x0A:
    case 0x0D:
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}
// Domains also refuse all C0 controls, DEL and '%'; the check runs after percent-decoding, so an
// escape that decodes to a plain character is accepted.
constexpr bool forbidden_domain(unsigned char c) {
  return forbidden_host(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

bool is_special_scheme(std::string_view s) {
  return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

bool equals_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// "%2e" counts as a dot in any case, so "%2E%2e" is a double dot.
bool is_single_dot(std::string_view s) { return s == "." || equals_ci(s, "%2e"); }
bool is_double_dot(std::string_view s) {
  return s == ".." || equals_ci(s, ".%2e") || equals_ci(s, "%2e.") || equals_ci(s, "%2e%2e");
}

// '|' is accepted in place of ':' here; the Path state rewrites it to ':' for the first file
// segment.
bool is_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && s[1] == ':';
}
// True for "C:", "C:/x" and "c|?q", false for "C:x" and "C".
bool starts_with_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

// ---- UTF-8 ------------------------------------------------------------------------------

// Length of the valid UTF-8 sequence at s[i], or 0 when the bytes there are not one.
size_t utf8_sequence(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  size_t len;
  // lo and hi narrow the second byte, so overlong forms (E0, F0), surrogates (ED) and values past
  // U+10FFFF (F4) are refused.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  if (b(i + 1) < lo || b(i + 1) > hi) return 0;
  for (size_t k = 2; k < len; ++k) {
    if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
  }
  return len;
}

bool is_valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    size_t n = utf8_sequence(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// ---- Hosts ------------------------------------------------------------------------------

struct ParsedHost {
  Url::HostKind kind;
  std::string text;
};

// Parses one IPv4 number; `big` marks values that do not fit 32 bits.
bool parse_ipv4_number(std::string_view s, uint64_t& value) {
  // A "0x" prefix selects hex and a leading 0 selects octal, so "0x10" is 16 and "010" is 8; any
  // byte outside the radix fails.
  if (s.empty()) return false;
  int radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    radix = 16;
    s.remove_prefix(2);
  } else if (s.size() >= 2 && s[0] == '0') {
    radix = 8;
    s.remove_prefix(1);
  }
  value = 0;
  for (char c : s) {
    int d;
    if (radix == 16 && is_hex(c)) {
      d = hex_value(c);
    } else if (radix == 10 && is_digit(c)) {
      d = c - '0';
    } else if (radix == 8 && c >= '0' && c <= '7') {
      d = c - '0';
    } else {
      return false;
    }
    value = value * radix + d;
    // Saturating at 2^32 keeps long inputs from overflowing the multiplication, and the value
    // still fails every range check in parse_ipv4.
    if (value > 0xFFFFFFFFull) value = 0x100000000ull;  // saturate, too big anyway
  }
  return true;
}

bool ends_in_number(std::string_view s) {
  if (!s.empty() && s.back() == '.') {
    s.remove_suffix(1);
    if (s.empty()) return false;
  }
  size_t dot = s.rfind('.');
  std::string_view last = dot == std::string_view::npos ? s : s.substr(dot + 1);
  if (last.empty()) return false;
  bool digits = true;
  for (char c : last) digits = digits && is_digit(c);
  if (digits) return true;
  uint64_t v;
  return parse_ipv4_number(last, v);
}

std::optional<uint32_t> parse_ipv4(std::string_view s) {
  std::array<uint64_t, 4> parts{};
  size_t count = 0;
  if (!s.empty() && s.back() == '.') s.remove_suffix(1);  // a trailing dot is allowed
  size_t start = 0;
  while (true) {
    size_t dot = s.find('.', start);
    std::string_view part = s.substr(start, dot == std::string_view::npos ? s.npos : dot - start);
    if (count == 4) return std::nullopt;
    if (!parse_ipv4_number(part, parts[count])) return std::nullopt;
    ++count;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  for (size_t i = 0; i + 1 < count; ++i) {
    if (parts[i] > 255) return std::nullopt;
  }
  uint64_t limit = 1ull << (8 * (5 - count));
  if (parts[count - 1] >= limit) return std::nullopt;
  uint64_t ip = parts[count - 1];
  for (size_t i = 0; i + 1 < count; ++i) ip += parts[i] << (8 * (3 - i));
  return static_cast<uint32_t>(ip);
}

std::string serialize_ipv4(uint32_t ip) {
  std::string out;
  for (int i = 3; i >= 0; --i) {
    out += std::to_string((ip >> (8 * i)) & 0xFF);
    if (i) out += '.';
  }
  return out;
}

// Up to eight 16-bit pieces, one "::" recorded in compress, and an optional dotted IPv4 tail that
// fills the last two pieces.
std::optional<std::array<uint16_t, 8>> parse_ipv6(std::string_view s) {
  std::array<uint16_t, 8> a{};
  int piece = 0;
  int compress = -1;
  size_t p = 0;
  const size_t n = s.size();
  auto at = [&](size_t i) { return i < n ? static_cast<unsigned char>(s[i]) : -1; };
  // A leading colon must be doubled, so ":1" fails.
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (at(p) != -1) {
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress != -1) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    // At most four hex digits per piece; a fifth digit is left for the next check, which fails
    // because it is neither '.', ':' nor the end.
    while (length < 4 && is_hex(at(p))) {
      value = value * 16 + hex_value(at(p));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      // Rewinds over the digits just read so they are parsed again as the first decimal part;
      // piece > 6 means the two pieces the tail needs do not fit.
      p -= length;
      if (piece > 6) return std::nullopt;
      int seen = 0;
      while (at(p) != -1) {
        int v4 = -1;
        if (seen > 0) {
          if (at(p) == '.' && seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (!is_digit(at(p))) return std::nullopt;
        while (is_digit(at(p))) {
          int d = at(p) - '0';
          if (v4 == -1) {
            v4 = d;
          } else if (v4 == 0) {
            return std::nullopt;
          } else {
            v4 = v4 * 10 + d;
          }
          if (v4 > 255) return std::nullopt;
          ++p;
        }
        a[piece] = static_cast<uint16_t>(a[piece] * 0x100 + v4);
        ++seen;
        if (seen == 2 || seen == 4) ++piece;
      }
      if (seen != 4) return std::nullopt;
      break;
    } else if (at(p) == ':') {
      ++p;
      // A single ':' after the last piece fails, as in "1::2:".
      if (at(p) == -1) return std::nullopt;
    } else if (at(p) != -1) {
      return std::nullopt;
    }
    a[piece] = static_cast<uint16_t>(value);
    ++piece;
  }
  // Moves the pieces written after "::" to the end: "1::2" first holds 1, 0, 2, 0, ... with
  // compress 2, and after the swap holds 1, 0, 0, 0, 0, 0, 0, 2; without "::" exactly eight pieces
  // are required.
  if (compress != -1) {
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(a[piece], a[compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return a;
}

std::string serialize_ipv6(const std::array<uint16_t, 8>& a) {
  // The first longest run of two or more zero pieces is compressed.
  int best = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    if (a[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && a[j] == 0) ++j;
    if (j - i > best_len) {
      best = i;
      best_len = j - i;
    }
    i = j;
  }
  std::string out = "[";
  static constexpr char hex[] = "0123456789abcdef";
  for (int i = 0; i < 8; ++i) {
    if (i == best) {
      // The piece before the run already wrote its ':', so one more gives "::": 1,0,0,0,0,0,0,1
      // prints as "[1::1]" and an all-zero address as "[::]".
      out += i == 0 ? "::" : ":";
      i += best_len - 1;
      continue;
    }
    uint16_t v = a[i];
    bool started = false;
    // Lowercase hex without leading zeros: 0x0DB8 prints as "db8", and 0 as "0".
    for (int shift = 12; shift >= 0; shift -= 4) {
      int d = (v >> shift) & 15;
      if (d || started || shift == 0) {
        out += hex[d];
        started = true;
      }
    }
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

constexpr std::string_view kIdnaRefused = "host needs IDNA processing, which is not supported";

// special selects domain handling; other schemes get an opaque host, which may be empty and only
// has forbidden bytes refused and C0 bytes escaped.
Result<ParsedHost> parse_host(std::string_view input, bool special) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return fail("invalid IPv6 address");
    auto a = parse_ipv6(input.substr(1, input.size() - 2));
    if (!a) return fail("invalid IPv6 address");
    return ParsedHost{Url::HostKind::IPv6, serialize_ipv6(*a)};
  }
  if (!special) {
    for (unsigned char c : input) {
      if (forbidden_host(c)) return fail("forbidden host code point");
    }
    if (input.empty()) return ParsedHost{Url::HostKind::Empty, {}};
    std::string out;
    out.reserve(input.size());
    append_encoded(out, input, kC0);
    return ParsedHost{Url::HostKind::Opaque, std::move(out)};
  }
  // Domain: percent-decode, then the ASCII-only part of domain-to-ASCII.
  std::string domain;
  // Decoding comes first, so "ex%41mple.com" becomes "exAmple.com" and then "example.com" after
  // lowercasing.
  if (input.find('%') == std::string_view::npos) {
    domain.assign(input);
  } else {
    domain = percent_decode(input);
  }
  bool ascii = true;
  for (unsigned char c : domain) ascii = ascii && c < 0x80;
  if (!ascii) {
    // Malformed UTF-8 decodes to U+FFFD, which IDNA never allows.
    if (!is_valid_utf8(domain)) return fail("invalid host");
    return fail(std::string(kIdnaRefused));
  }
  for (char& c : domain) c = lower(c);
  for (size_t start = 0; start <= domain.size();) {
    size_t dot = domain.find('.', start);
    // Labels beginning "xn--" are refused with the same message as non-ASCII hosts; the loop
    // visits each label start, including the one after the last dot.
    if (domain.compare(start, 4, "xn--") == 0) return fail(std::string(kIdnaRefused));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (domain.empty()) return fail("empty host");
  for (unsigned char c : domain) {
    if (forbidden_domain(c)) return fail("forbidden domain code point");
  }
  if (ends_in_number(domain)) {
    auto ip = parse_ipv4(domain);
    if (!ip) return fail("invalid IPv4 address");
    return ParsedHost{Url::HostKind::IPv4, serialize_ipv4(*ip)};
  }
  return ParsedHost{Url::HostKind::Domain, std::move(domain)};
}

// ---- Paths (kept serialised: "" is no segment, each segment is "/" + text) ----------------

std::string_view first_segment(const std::string& path) {
  // Example: "/a/b" gives "a", and "" gives an empty view.
  if (path.empty()) return {};
  size_t end = path.find('/', 1);
  return std::string_view(path).substr(1, end == std::string::npos ? path.npos : end - 1);
}

bool single_segment(const std::string& path) {
  return !path.empty() && path.find('/', 1) == std::string::npos;
}

// Drops the last segment by cutting at the final '/': "/a/b" becomes "/a", and "/a/" becomes "/a".
// A file path that is only a normalised drive letter, "/C:", is left alone.
void shorten_path(Url& url) {
  if (url.path.empty()) return;
  if (url.scheme == "file" && single_segment(url.path) &&
      is_normalized_drive_letter(first_segment(url.path))) {
    return;
  }
  url.path.resize(url.path.rfind('/'));
}

enum class State {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

// Each state consumes the byte at p, or hands it to the next state by stepping p back so the
// loop's increment returns to it, or skips the next byte by stepping p forward; at() gives -1
// outside the input, standing for the end.
Result<Url> parse_clean(std::string_view in, const Url* base) {
  Url url;
  std::string buffer;
  State state = State::SchemeStart;
  // at_sign_seen and password_token_seen carry across several '@' in one authority;
  // inside_brackets keeps the colons of an IPv6 literal from starting the port.
  bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
  bool special = false;
  const ptrdiff_t n = static_cast<ptrdiff_t>(in.size());
  auto at = [&](ptrdiff_t i) -> int {
    return i >= 0 && i < n ? static_cast<unsigned char>(in[i]) : -1;
  };
  auto set_host = [&](ParsedHost h) {
    url.host_kind = h.kind;
    url.host = std::move(h.text);
  };
  auto copy_authority = [&](const Url& from) {
    url.username = from.username;
    url.password = from.password;
    url.host_kind = from.host_kind;
    url.host = from.host;
    url.port = from.port;
  };

  for (ptrdiff_t p = 0;; ++p) {
    const int c = at(p);
    switch (state) {
      case State::SchemeStart:
        if (is_alpha(c)) {
          buffer += lower(static_cast<char>(c));
          state = State::Scheme;
        } else {
          state = State::NoScheme;
          --p;
        }
        break;

      case State::Scheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer += lower(static_cast<char>(c));
        } else if (c == ':') {
          url.scheme = std::move(buffer);
          buffer.clear();
          special = is_special_scheme(url.scheme);
          if (url.scheme == "file") {
            state = State::File;
          } else if (special && base && base->scheme == url.scheme) {
            state = State::SpecialRelativeOrAuthority;
          } else if (special) {
            state = State::SpecialAuthoritySlashes;
          } else if (at(p + 1) == '/') {
            state = State::PathOrAuthority;
            ++p;
          } else {
            url.opaque_path = true;
            state = State::OpaquePath;
          }
        } else {
          buffer.clear();
          state = State::NoScheme;
          // No ':' ended the would-be scheme, so the whole input is read again from the start as a
          // relative reference; p becomes 0 after the loop's increment.
          p = -1;
        }
        break;

      case State::NoScheme:
        // With an opaque-path base only a fragment-only reference resolves, taking scheme, path
        // and query from the base.
        if (!base || (base->opaque_path && c != '#')) return fail("relative URL without a base");
        if (base->opaque_path && c == '#') {
          url.scheme = base->scheme;
          special = is_special_scheme(url.scheme);
          url.path = base->path;
          url.opaque_path = true;
          url.query = base->query;
          url.fragment.emplace();
          state = State::Fragment;
        } else if (base->scheme != "file") {
          state = State::Relative;
          --p;
        } else {
          state = State::File;
          --p;
        }
        break;

      case State::SpecialRelativeOrAuthority:
        if (c == '/' && at(p + 1) == '/') {
          state = State::SpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::Relative;
          --p;
        }
        break;

      case State::PathOrAuthority:
        if (c == '/') {
          state = State::Authority;
        } else {
          state = State::Path;
          --p;
        }
        break;

      case State::Relative:
        url.scheme = base->scheme;
        special = is_special_scheme(url.scheme);
        if (c == '/' || (special && c == '\\')) {
          state = State::RelativeSlash;
        } else {
          copy_authority(*base);
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            url.query.emplace();
            state = State::Query;
          } else if (c == '#') {
            url.fragment.emplace();
            state = State::Fragment;
          } else if (c != -1) {
            url.query.reset();
            shorten_path(url);
            state = State::Path;
            --p;
          }
        }
        break;

      case State::RelativeSlash:
        if (special && (c == '/' || c == '\\')) {
          state = State::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::Authority;
        } else {
          copy_authority(*base);
          state = State::Path;
          --p;
        }
        break;

      case State::SpecialAuthoritySlashes:
        if (c == '/' && at(p + 1) == '/') {
          state = State::SpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::SpecialAuthorityIgnoreSlashes;
          --p;
        }
        break;

      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::Authority;
          --p;
        }
        break;

      case State::Authority:
        if (c == '@') {
          // Each further '@' means the previous one belonged to the credentials, so it is put back
          // as "%40": "a@b@h" gives username "a%40b".
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (unsigned char b : buffer) {
            // Only the first ':' across all credentials splits username from password; later ones
            // are escaped into the password.
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            append_encoded(password_token_seen ? url.password : url.username, b, kUserinfo);
          }
          buffer.clear();
        } else if (c == -1 || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (at_sign_seen && buffer.empty()) return fail("credentials without a host");
          p -= static_cast<ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::Host;
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::Host:
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return fail("missing host");
          auto h = parse_host(buffer, special);
          if (!h) return fail(h.error());
          set_host(std::move(h.value()));
          buffer.clear();
          state = State::Port;
        } else if (c == -1 || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          --p;
          if (special && buffer.empty()) return fail("missing host");
          auto h = parse_host(buffer, special);
          if (!h) return fail(h.error());
          set_host(std::move(h.value()));
          buffer.clear();
          state = State::PathStart;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer += static_cast<char>(c);
        }
        break;

      case State::Port:
        if (is_digit(c)) {
          buffer += static_cast<char>(c);
        } else if (c == -1 || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (!buffer.empty()) {
            uint32_t port = 0;
            for (char d : buffer) {
              port = port * 10 + (d - '0');
              // Checked per digit, so a long run of digits cannot overflow the 32-bit total.
              if (port > 65535) return fail("port out of range");
            }
            auto def = Url::default_port(url.scheme);
            if (def && *def == port) {
              url.port.reset();
            } else {
              url.port = static_cast<uint16_t>(port);
            }
            buffer.clear();
          }
          state = State::PathStart;
          --p;
        } else {
          return fail("invalid port");
        }
        break;

      case State::File:
        url.scheme = "file";
        special = true;
        url.host_kind = Url::HostKind::Empty;
        url.host.clear();
        if (c == '/' || c == '\\') {
          state = State::FileSlash;
        } else if (base && base->scheme == "file") {
          url.host_kind = base->host_kind;
          url.host = base->host;
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            url.query.emplace();
            state = State::Query;
          } else if (c == '#') {
            url.fragment.emplace();
            state = State::Fragment;
          } else if (c != -1) {
            url.query.reset();
            // A reference starting with a drive letter replaces the whole base path instead of
            // resolving against it.
            if (!starts_with_drive_letter(in.substr(static_cast<size_t>(p)))) {
              shorten_path(url);
            } else {
              url.path.clear();
            }
            state = State::Path;
            --p;
          }
        } else {
          state = State::Path;
          --p;
        }
        break;

      case State::FileSlash:
        if (c == '/' || c == '\\') {
          state = State::FileHost;
        } else {
          if (base && base->scheme == "file") {
            url.host_kind = base->host_kind;
            url.host = base->host;
            std::string_view rest = p < n ? in.substr(static_cast<size_t>(p)) : std::string_view();
            std::string_view first = first_segment(base->path);
            if (!starts_with_drive_letter(rest) && !base->path.empty() &&
                is_normalized_drive_letter(first)) {
              url.path += '/';
              url.path += first;
            }
          }
          state = State::Path;
          --p;
        }
        break;

      case State::FileHost:
        if (c == -1 || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          if (is_drive_letter(buffer)) {
            // Drive letter quirk: the buffer becomes the first path segment.
            state = State::Path;
          } else if (buffer.empty()) {
            url.host_kind = Url::HostKind::Empty;
            url.host.clear();
            state = State::PathStart;
          } else {
            auto h = parse_host(buffer, true);
            if (!h) return fail(h.error());
            set_host(std::move(h.value()));
            if (url.host == "localhost") {
              url.host_kind = Url::HostKind::Empty;
              url.host.clear();
            }
            buffer.clear();
            state = State::PathStart;
          }
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::PathStart:
        if (special) {
          state = State::Path;
          // A leading '/' or '\' is consumed here because Path adds its own separator to each
          // segment, so the slash is not doubled.
          if (c != '/' && c != '\\') --p;
        } else if (c == '?') {
          url.query.emplace();
          state = State::Query;
        } else if (c == '#') {
          url.fragment.emplace();
          state = State::Fragment;
        } else if (c != -1) {
          // A non-special URL that ends here keeps an empty path; otherwise a leading '/' is
          // consumed for the same reason as above.
          state = State::Path;
          if (c != '/') --p;
        }
        break;

      case State::Path: {
        const bool slash = c == '/' || (special && c == '\\');
        if (c == -1 || slash || c == '?' || c == '#') {
          // Dot segments: "/a/b/.." becomes "/a/" and "/a/./b" becomes "/a/b"; a dot segment at
          // the end or before '?' or '#' leaves a trailing "/".
          if (is_double_dot(buffer)) {
            shorten_path(url);
            if (!slash) url.path += '/';
          } else if (is_single_dot(buffer)) {
            if (!slash) url.path += '/';
          } else {
            if (url.scheme == "file" && url.path.empty() && is_drive_letter(buffer))
              buffer[1] = ':';
            url.path += '/';
            url.path += buffer;
          }
          buffer.clear();
          if (c == '?') {
            url.query.emplace();
            state = State::Query;
          } else if (c == '#') {
            url.fragment.emplace();
            state = State::Fragment;
          }
        } else {
          // '%' is not in the path set, so an escape such as "%2e" stays as typed and the dot
          // checks above can match it without case.
          append_encoded(buffer, static_cast<unsigned char>(c), kPath);
        }
        break;
      }

      case State::OpaquePath:
        if (c == '?') {
          url.query.emplace();
          state = State::Query;
        } else if (c == '#') {
          url.fragment.emplace();
          state = State::Fragment;
        } else if (c == ' ') {
          int next = at(p + 1);
          // A space is escaped only right before '?' or '#': opaque path "a b ?q" becomes "a b%20"
          // with query "q".
          url.path += (next == '?' || next == '#') ? "%20" : " ";
        } else if (c != -1) {
          append_encoded(url.path, static_cast<unsigned char>(c), kC0);
        }
        break;

      case State::Query:
        if (c == '#') {
          url.fragment.emplace();
          state = State::Fragment;
        } else if (c != -1) {
          // Special schemes also escape "'" in the query.
          append_encoded(*url.query, static_cast<unsigned char>(c),
                         special ? kSpecialQuery : kQuery);
        }
        break;

      case State::Fragment:
        if (c != -1) append_encoded(*url.fragment, static_cast<unsigned char>(c), kFragment);
        break;
    }
    // States that step back at the end leave p below n, so the end is handed on once more; the
    // loop stops only when the end is read with p at or past n.
    if (c == -1 && p >= n) break;
  }
  return url;
}

constexpr bool is_c0_or_space(unsigned char c) { return c <= 0x20; }

}  // namespace

bool Url::special() const { return is_special_scheme(scheme); }

std::optional<std::string_view> Url::domain() const {
  // Opaque hosts count as domains here; IPv4, IPv6 and empty hosts give none.
  if (host_kind == HostKind::Domain || host_kind == HostKind::Opaque) return std::string_view(host);
  return std::nullopt;
}

std::optional<uint16_t> Url::default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

std::string Url::host_with_port() const {
  if (!has_host()) return {};
  if (!port) return host;
  return host + ":" + std::to_string(*port);
}

// An empty but present query gives "", not "?", although href still writes the "?".
std::string Url::search() const { return query && !query->empty() ? "?" + *query : std::string(); }
std::string Url::hash() const {
  return fragment && !fragment->empty() ? "#" + *fragment : std::string();
}

std::string Url::href() const {
  std::string out;
  out.reserve(scheme.size() + host.size() + path.size() + 16 + (query ? query->size() + 1 : 0) +
              (fragment ? fragment->size() + 1 : 0));
  out += scheme;
  out += ':';
  if (has_host()) {
    out += "//";
    // A password alone still writes ':' and '@', as in ":pw@h"; empty credentials write nothing.
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) {
        out += ':';
        out += password;
      }
      out += '@';
    }
    out += host;
    if (port) {
      out += ':';
      out += std::to_string(*port);
    }
  } else if (!opaque_path && path.size() > 1 && path[0] == '/' && path[1] == '/') {
    out += "/.";  // keeps "//" from reading as an authority
  }
  out += path;
  if (query) {
    out += '?';
    out += *query;
  }
  if (fragment) {
    out += '#';
    out += *fragment;
  }
  return out;
}

std::string Url::origin() const {
  if (scheme == "blob") {
    auto inner = Url::parse(path);
    if (inner && (inner->scheme == "http" || inner->scheme == "https")) return inner->origin();
    return "null";
  }
  if (scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
      scheme == "ftp") {
    // Uses host_with_port, so a port equal to the default, which parsing does not store, does not
    // appear.
    return scheme + "://" + host_with_port();
  }
  return "null";
}

Result<Url> Url::parse(std::string_view input, const Url* base) {
  // Leading and trailing C0 controls and spaces go; tabs and newlines go anywhere.
  while (!input.empty() && is_c0_or_space(static_cast<unsigned char>(input.front()))) {
    input.remove_prefix(1);
  }
  while (!input.empty() && is_c0_or_space(static_cast<unsigned char>(input.back()))) {
    input.remove_suffix(1);
  }
  bool needs_copy = false;
  bool ascii = true;
  for (unsigned char c : input) {
    // Tracks whether any byte must be removed and whether all bytes are ASCII, so common clean
    // input is parsed without a copy.
    needs_copy = needs_copy || c == '\t' || c == '\n' || c == '\r';
    ascii = ascii && c < 0x80;
  }
  if (!needs_copy && (ascii || is_valid_utf8(input))) return parse_clean(input, base);
  std::string clean;
  clean.reserve(input.size());
  for (char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') clean += c;
  }
  // Invalid UTF-8 is replaced before parsing, so every later stage sees valid UTF-8 and escapes it
  // byte by byte.
  if (!ascii && !is_valid_utf8(clean)) clean = to_utf8_lossy(clean);
  return parse_clean(clean, base);
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (size_t i = 0; i < input.size(); ++i) {
    // A '%' not followed by two hex digits is copied unchanged: "%4" and "%zz" stay as they are,
    // and "%41" becomes "A".
    if (input[i] == '%' && i + 2 < input.size() && is_hex(input[i + 1]) && is_hex(input[i + 2])) {
      out += static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2]));
      i += 2;
    } else {
      out += input[i];
    }
  }
  return out;
}

std::string to_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    size_t len = utf8_sequence(bytes, i);
    if (len) {
      out.append(bytes.substr(i, len));
      i += len;
      continue;
    }
    // Replace the maximal subpart of an ill-formed sequence with one U+FFFD.
    out += "\xEF\xBF\xBD";
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    size_t want = (c >= 0xC2 && c <= 0xDF)   ? 2
                  : (c >= 0xE0 && c <= 0xEF) ? 3
                  : (c >= 0xF0 && c <= 0xF4) ? 4
                                             : 1;
    // The replacement swallows the lead byte plus the continuation bytes that could still have
    // completed it: E2 82 41 gives one U+FFFD then 'A', and each lone 0x80 gives one U+FFFD.
    size_t k = 1;
    if (want > 1) {
      unsigned char lo = 0x80, hi = 0xBF;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
      while (k < want && i + k < bytes.size()) {
        unsigned char b = static_cast<unsigned char>(bytes[i + k]);
        if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) break;
        ++k;
      }
    }
    i += k;
  }
  return out;
}

}  // namespace nuvrel
