// Media types of assets: from the first bytes of the content, or from the
// extension of the requested path.
#pragma once

#include <optional>
#include <string_view>

namespace nuvrel::host {

// The type a signature table of common file formats gives the content, or
// nothing when no signature matches.
std::optional<std::string_view> sniff_content_type(std::string_view content);

// The type the extension (the text after the last ".") gives; "text/html"
// for unknown extensions and paths without a ".".
std::string_view content_type_for_path(std::string_view path);

}  // namespace nuvrel::host
