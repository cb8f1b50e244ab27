// Z85, the ZeroMQ base-85 encoding: 4 bytes become 5 characters.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nuvrel {
// Encodes bytes whose count is a multiple of 4; nothing otherwise.
std::optional<std::string> z85_encode(std::string_view bytes);
}  // namespace nuvrel
