// Page-side scripts embedded at build time from host/*/*.js.
#pragma once

#include <string_view>

namespace nuvrel {
// The text of an embedded script, by "<folder>/<file>", e.g. "bridge/core.js";
// empty when there is none.
std::string_view page_script(std::string_view name);
}  // namespace nuvrel
