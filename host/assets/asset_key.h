// The key under which the asset table is searched, made from a request path
// read as a Windows path: "/" and "\" separate, "." vanishes, ".." stays.
#pragma once

#include <string>
#include <string_view>

namespace nuvrel::host {

std::string asset_key(std::string_view path);

}  // namespace nuvrel::host
