/*
 * Parses, prints and orders semantic versions. parse cuts the build metadata at the first "+",
 * then the pre-release at the first "-" before it, splits the rest on dots and checks each piece
 * with the helpers here, returning the first error in that order. Comparison follows precedence
 * only and splits the pre-release on dots each time it runs.
 */
#include "support/semver.h"

#include <algorithm>
#include <vector>

namespace nuvrel {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool all_digits(std::string_view s) { return std::all_of(s.begin(), s.end(), is_digit); }

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// A numeric component: digits only, no leading zero, fits in 64 bits.
Result<uint64_t> parse_number(std::string_view part, const char* what) {
  // Example: "0" passes, "01" fails with a leading-zero error and "1a" with an
  // unexpected-character error.
  if (part.empty()) return fail(std::string("empty ") + what + " version number");
  if (!all_digits(part)) {
    return fail(std::string("unexpected character in ") + what + " version number " + quoted(part));
  }
  if (part.size() > 1 && part[0] == '0') {
    return fail(std::string("invalid leading zero in ") + what + " version number " + quoted(part));
  }
  uint64_t value = 0;
  for (char c : part) {
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Checks before multiplying that value * 10 + digit stays within 64 bits: 18446744073709551615
    // parses, and 18446744073709551616 fails on its last digit.
    if (value > (UINT64_MAX - digit) / 10) {
      return fail(std::string("value of ") + what + " version number exceeds 2^64 - 1");
    }
    value = value * 10 + digit;
  }
  return value;
}

// Dot-separated identifiers; numeric pre-release identifiers may not have
// leading zeros, build identifiers may.
Result<void> check_identifiers(std::string_view text, bool pre_release) {
  const char* what = pre_release ? "pre-release" : "build metadata";
  // "1.0.0-" ends here with an empty pre-release; "1.0.0-a..b" fails below on its empty middle
  // segment.
  if (text.empty()) return fail(std::string("empty ") + what);
  size_t start = 0;
  while (true) {
    const size_t dot = text.find('.', start);
    const std::string_view id =
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (id.empty()) return fail(std::string("empty identifier segment in ") + what);
    if (!std::all_of(id.begin(), id.end(), is_identifier_char)) {
      return fail(std::string("unexpected character in ") + what + " " + quoted(id));
    }
    // Only all-digit identifiers are held to this: "0a" and "0" pass and "01" fails, while build
    // metadata may carry "001".
    if (pre_release && id.size() > 1 && id[0] == '0' && all_digits(id)) {
      return fail(std::string("invalid leading zero in pre-release identifier ") + quoted(id));
    }
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return {};
}

// Always returns at least one part: "" gives one empty part, and "1..2" gives three with the
// middle one empty.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

}  // namespace

Result<SemVer> SemVer::parse(std::string_view text) {
  if (text.empty()) return fail("empty string, expected a semver version");
  std::string_view core = text;
  std::string_view pre;
  std::string_view build;
  bool has_pre = false;
  bool has_build = false;
  // "+" is looked for first so that a "-" inside build metadata does not start a pre-release:
  // "1.0.0+x-y" has build "x-y" and no pre-release, while "1.0.0-a-b" has pre-release "a-b".
  if (const size_t plus = core.find('+'); plus != std::string_view::npos) {
    build = core.substr(plus + 1);
    core = core.substr(0, plus);
    has_build = true;
  }
  if (const size_t dash = core.find('-'); dash != std::string_view::npos) {
    pre = core.substr(dash + 1);
    core = core.substr(0, dash);
    has_pre = true;
  }

  const std::vector<std::string_view> numbers = split_dots(core);
  if (numbers.size() != 3) {
    return fail("unexpected version " + quoted(text) +
                ", expected MAJOR.MINOR.PATCH with three numbers");
  }
  SemVer version;
  const char* names[] = {"major", "minor", "patch"};
  uint64_t* targets[] = {&version.major, &version.minor, &version.patch};
  for (size_t i = 0; i < 3; ++i) {
    auto number = parse_number(numbers[i], names[i]);
    // Re-wrapping turns the Result<uint64_t> error into a failure this function's Result accepts.
    if (!number) return fail(number.error());
    *targets[i] = *number;
  }
  if (has_pre) {
    if (auto ok = check_identifiers(pre, true); !ok) return fail(ok.error());
    version.pre = std::string(pre);
  }
  if (has_build) {
    if (auto ok = check_identifiers(build, false); !ok) return fail(ok.error());
    version.build = std::string(build);
  }
  return version;
}

std::string SemVer::to_string() const {
  std::string text =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  // An empty pre or build prints nothing, so for a version from parse the text parses back to an
  // equal version.
  if (!pre.empty()) text += "-" + pre;
  if (!build.empty()) text += "+" + build;
  return text;
}

std::weak_ordering SemVer::operator<=>(const SemVer& other) const {
  if (auto c = major <=> other.major; c != 0) return c;
  if (auto c = minor <=> other.minor; c != 0) return c;
  if (auto c = patch <=> other.patch; c != 0) return c;
  // A version without pre-release ranks above one with.
  if (pre.empty() || other.pre.empty()) {
    if (pre.empty() && other.pre.empty()) return std::weak_ordering::equivalent;
    return pre.empty() ? std::weak_ordering::greater : std::weak_ordering::less;
  }
  const auto a = split_dots(pre);
  const auto b = split_dots(other.pre);
  // Identifiers are compared pairwise: two numbers by value, a number below any alphanumeric
  // identifier, two alphanumerics by byte order; if all shared positions tie, the longer list
  // ranks higher, so 1.0.0-alpha < 1.0.0-alpha.1 < 1.0.0-beta.2 < 1.0.0-beta.11 < 1.0.0.
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const bool a_num = all_digits(a[i]);
    const bool b_num = all_digits(b[i]);
    if (a_num && b_num) {
      // No leading zeros, so the longer number is the larger one.
      if (auto c = a[i].size() <=> b[i].size(); c != 0) return c;
      if (auto c = a[i].compare(b[i]) <=> 0; c != 0) return c;
    } else if (a_num != b_num) {
      return a_num ? std::weak_ordering::less : std::weak_ordering::greater;
    } else if (auto c = a[i].compare(b[i]) <=> 0; c != 0) {
      return c;
    }
  }
  return a.size() <=> b.size();
}

}  // namespace nuvrel
