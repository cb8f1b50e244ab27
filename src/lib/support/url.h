// WHATWG URL parsing for what the program needs: special schemes with hosts,
// ports and paths, opaque paths for the others, IPv4/IPv6 hosts and
// percent-encoding. Hosts that need IDNA (non-ASCII or "xn--" labels) are
// refused rather than guessed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.h"

namespace nuvrel {

struct Url {
  enum class HostKind { None, Domain, IPv4, IPv6, Opaque, Empty };

  std::string scheme;  // lower case, without ":"
  std::string username;
  std::string password;
  HostKind host_kind = HostKind::None;
  std::string host;             // serialised host ("[::1]" for IPv6); empty when none
  std::optional<uint16_t> port;  // absent when default or not given
  std::string path;             // serialised path ("/a/b", or the opaque path)
  bool opaque_path = false;
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"

  bool has_host() const { return host_kind != HostKind::None; }
  bool special() const;
  // The host as a name (a domain, or the opaque host of a non-special URL);
  // absent for IP addresses, empty hosts and host-less URLs.
  std::optional<std::string_view> domain() const;

  std::string href() const;
  std::string origin() const;  // "null" for opaque origins
  std::string protocol() const { return scheme + ":"; }
  std::string host_with_port() const;  // the WHATWG "host" getter
  std::string pathname() const { return path; }
  std::string search() const;  // "" or "?..."
  std::string hash() const;    // "" or "#..."

  static Result<Url> parse(std::string_view input, const Url* base = nullptr);
  static std::optional<uint16_t> default_port(std::string_view scheme);
};

// Percent-decoding to bytes: "%" not followed by two hex digits stays as is.
std::string percent_decode(std::string_view input);
// Bytes that are not UTF-8 become U+FFFD.
std::string to_utf8_lossy(std::string_view bytes);

}  // namespace nuvrel
