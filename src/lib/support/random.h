// Bytes from the kernel's cryptographic generator.
#pragma once

#include <cstddef>
#include <string>

#include "support/result.h"

namespace nuvrel {
Result<std::string> random_bytes(std::size_t count);
}  // namespace nuvrel
