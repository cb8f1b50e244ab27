/*
 * Turns JSON call arguments into typed values and the error texts shown to the page. Args::lookup
 * finds a key's member in the request body and the ArgDecoder specialisations convert it, built on
 * decode_signed and decode_unsigned for integers; describe_json and invalid_type phrase
 * mismatches, and Args::failure wraps every reason with the key and the command name.
 */
#include "host/bridge/args.h"

#include <cmath>

namespace nuvrel::host {

std::string describe_json(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case Json::value_t::string:
      // dump keeps the quotes and escapes, so the string abc is described as "string \"abc\"".
      return "string " + value.dump();
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "unknown value";
  }
}

std::string invalid_type(const Json& value, std::string_view expected) {
  // For example, 5 where a string is wanted gives "invalid type: integer `5`, expected a string".
  return "invalid type: " + describe_json(value) + ", expected " + std::string(expected);
}

namespace detail {

Result<int64_t> decode_signed(const Json& value, int64_t min, int64_t max, std::string_view name) {
  // An unsigned value can only exceed the range, never fall below it; max is non-negative for
  // every signed type, so the cast keeps its value. 200 as i8 gives "invalid value: integer `200`,
  // expected i8".
  if (value.is_number_unsigned()) {
    uint64_t v = value.get<uint64_t>();
    if (v > static_cast<uint64_t>(max)) {
      return fail("invalid value: integer `" + value.dump() + "`, expected " + std::string(name));
    }
    return static_cast<int64_t>(v);
  }
  if (value.is_number_integer()) {
    int64_t v = value.get<int64_t>();
    if (v < min || v > max) {
      return fail("invalid value: integer `" + value.dump() + "`, expected " + std::string(name));
    }
    return v;
  }
  return fail(invalid_type(value, name));
}

Result<uint64_t> decode_unsigned(const Json& value, uint64_t max, std::string_view name) {
  if (value.is_number_unsigned() || value.is_number_integer()) {
    // Negative values are rejected before the unsigned read: -1 for u32 gives "invalid value:
    // integer `-1`, expected u32".
    if (value.is_number_integer() && !value.is_number_unsigned() && value.get<int64_t>() < 0) {
      return fail("invalid value: integer `" + value.dump() + "`, expected " + std::string(name));
    }
    uint64_t v = value.get<uint64_t>();
    if (v > max) {
      return fail("invalid value: integer `" + value.dump() + "`, expected " + std::string(name));
    }
    return v;
  }
  return fail(invalid_type(value, name));
}

}  // namespace detail

Result<bool> ArgDecoder<bool>::decode(const Json& value) {
  if (!value.is_boolean()) return fail(invalid_type(value, "a boolean"));
  return value.get<bool>();
}

Result<double> ArgDecoder<double>::decode(const Json& value) {
  // Any number is accepted, integers included, and read as a double.
  if (!value.is_number()) return fail(invalid_type(value, "f64"));
  return value.get<double>();
}

Result<std::string> ArgDecoder<std::string>::decode(const Json& value) {
  if (!value.is_string()) return fail(invalid_type(value, "a string"));
  return value.get<std::string>();
}

std::string Args::failure(std::string_view key, std::string_view reason) const {
  return "invalid args `" + std::string(key) + "` for command `" + command_ +
         "`: " + std::string(reason);
}

Result<const Json*> Args::lookup(std::string_view key, bool optional) const {
  if (request_.has_bytes_body()) {
    return fail(failure(key, "command " + command_ + " expected a value for key " +
                                 std::string(key) + " but the IPC call used a bytes payload"));
  }
  const Json& body = std::get<Json>(request_.body);
  const Json* member = nullptr;
  // A body that is not an object has no members, so every key counts as missing.
  if (body.is_object()) {
    auto it = body.find(key);
    if (it != body.end()) member = &*it;
  }
  // A required key with a null value is still returned; its decoder then decides, and most fail
  // with "invalid type: null".
  if (member == nullptr || (optional && member->is_null())) {
    if (optional) return static_cast<const Json*>(nullptr);
    return fail(failure(key, "command " + command_ + " missing required key " + std::string(key)));
  }
  return member;
}

}  // namespace nuvrel::host
