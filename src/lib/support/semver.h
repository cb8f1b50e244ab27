// Semantic versions (semver.org 2.0.0): MAJOR.MINOR.PATCH, an optional
// pre-release after "-" and optional build metadata after "+".
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/result.h"

namespace nuvrel {

struct SemVer {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::string pre;    // dot-separated identifiers without the "-"; empty when none
  std::string build;  // dot-separated identifiers without the "+"; empty when none

  // Strict: no leading "v", no blanks, no leading zeros in numbers, each
  // component at most 2^64 - 1, identifiers of [0-9A-Za-z-], none empty.
  static Result<SemVer> parse(std::string_view text);

  std::string to_string() const;

  // Same text, build metadata included.
  bool operator==(const SemVer&) const = default;
  // Precedence as semver.org defines it; build metadata is ignored, so two
  // versions that differ only in it compare equivalent (but not ==).
  std::weak_ordering operator<=>(const SemVer& other) const;
};

}  // namespace nuvrel
