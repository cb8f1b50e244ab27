// Letter-or-digit test for event names, independent of the C locale.
#pragma once

namespace nuvrel::host::events {

// True for code points that are alphabetic or numeric in the Unicode sense.
bool is_alphanumeric(char32_t c);

}  // namespace nuvrel::host::events
