// Command arguments: each argument is the body member of its key, decoded
// into the handler's type; the first failure ends the call with the text
// "invalid args `<key>` for command `<name>`: <reason>".
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "host/bridge/command.h"
#include "support/result.h"

namespace nuvrel::host {

// "string", "integer `5`", "map", ... for decoder messages.
std::string describe_json(const Json& value);
// "invalid type: <what value is>, expected <expected>".
std::string invalid_type(const Json& value, std::string_view expected);

// Decodes a JSON value into T; the error is the reason shown to the page.
// Specialise for further types.
template <class T, class Enable = void>
struct ArgDecoder;

namespace detail {
Result<int64_t> decode_signed(const Json& value, int64_t min, int64_t max, std::string_view name);
Result<uint64_t> decode_unsigned(const Json& value, uint64_t max, std::string_view name);
template <class T>
constexpr std::string_view integer_name() {
  if constexpr (std::is_same_v<T, uint8_t>) return "u8";
  if constexpr (std::is_same_v<T, uint16_t>) return "u16";
  if constexpr (std::is_same_v<T, uint32_t>) return "u32";
  if constexpr (std::is_same_v<T, uint64_t>) return "u64";
  if constexpr (std::is_same_v<T, int8_t>) return "i8";
  if constexpr (std::is_same_v<T, int16_t>) return "i16";
  if constexpr (std::is_same_v<T, int32_t>) return "i32";
  if constexpr (std::is_same_v<T, int64_t>) return "i64";
  return "integer";
}
}  // namespace detail

template <class T>
struct ArgDecoder<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static Result<T> decode(const Json& value) {
    if constexpr (std::is_signed_v<T>) {
      auto r = detail::decode_signed(value, std::numeric_limits<T>::min(),
                                     std::numeric_limits<T>::max(), detail::integer_name<T>());
      if (!r) return fail(r.error());
      return static_cast<T>(*r);
    } else {
      auto r =
          detail::decode_unsigned(value, std::numeric_limits<T>::max(), detail::integer_name<T>());
      if (!r) return fail(r.error());
      return static_cast<T>(*r);
    }
  }
};

template <>
struct ArgDecoder<bool> {
  static Result<bool> decode(const Json& value);
};
template <>
struct ArgDecoder<double> {
  static Result<double> decode(const Json& value);
};
template <>
struct ArgDecoder<std::string> {
  static Result<std::string> decode(const Json& value);
};
template <>
struct ArgDecoder<Json> {
  static Result<Json> decode(const Json& value) { return value; }
};

template <class T>
struct ArgDecoder<std::optional<T>> {
  static Result<std::optional<T>> decode(const Json& value) {
    if (value.is_null()) return std::optional<T>();
    auto r = ArgDecoder<T>::decode(value);
    if (!r) return fail(r.error());
    return std::optional<T>(std::move(*r));
  }
};

template <class T>
struct ArgDecoder<std::vector<T>> {
  static Result<std::vector<T>> decode(const Json& value) {
    if (!value.is_array()) return fail(invalid_type(value, "a sequence"));
    std::vector<T> out;
    out.reserve(value.size());
    for (const Json& item : value) {
      auto r = ArgDecoder<T>::decode(item);
      if (!r) return fail(r.error());
      out.push_back(std::move(*r));
    }
    return out;
  }
};

template <class T>
struct ArgDecoder<std::map<std::string, T>> {
  static Result<std::map<std::string, T>> decode(const Json& value) {
    if (!value.is_object()) return fail(invalid_type(value, "a map"));
    std::map<std::string, T> out;
    for (auto it = value.begin(); it != value.end(); ++it) {
      auto r = ArgDecoder<T>::decode(it.value());
      if (!r) return fail(r.error());
      out.emplace(it.key(), std::move(*r));
    }
    return out;
  }
};

// Reads the arguments of one call. `command` is the bare command name
// ("listen" for "plugin:event|listen").
class Args {
 public:
  Args(const CommandRequest& request, std::string_view command)
      : request_(request), command_(command) {}

  template <class T>
  Result<T> required(std::string_view key) const {
    return required_with<T>(key, [](const Json& v) { return ArgDecoder<T>::decode(v); });
  }

  // Absent or null gives no value.
  template <class T>
  Result<std::optional<T>> optional(std::string_view key) const {
    return optional_with<T>(key, [](const Json& v) { return ArgDecoder<T>::decode(v); });
  }

  // Custom types: `decode` returns the value or the reason for the page.
  template <class T, class Decode>
  Result<T> required_with(std::string_view key, Decode&& decode) const {
    auto member = lookup(key, false);
    if (!member) return fail(member.error());
    Result<T> r = decode(**member);
    if (!r) return fail(failure(key, r.error()));
    return r;
  }

  template <class T, class Decode>
  Result<std::optional<T>> optional_with(std::string_view key, Decode&& decode) const {
    auto member = lookup(key, true);
    if (!member) return fail(member.error());
    if (*member == nullptr) return std::optional<T>();
    Result<T> r = decode(**member);
    if (!r) return fail(failure(key, r.error()));
    return std::optional<T>(std::move(*r));
  }

  // The failure text for an argument.
  std::string failure(std::string_view key, std::string_view reason) const;
  std::string_view command() const { return command_; }

 private:
  // The member for `key`; nullptr when absent (or null, for optional ones).
  Result<const Json*> lookup(std::string_view key, bool optional) const;

  const CommandRequest& request_;
  std::string command_;
};

}  // namespace nuvrel::host
