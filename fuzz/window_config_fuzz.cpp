// The window settings reader. Never throws; whatever the text reader
// accepts, the reader of an already-parsed value accepts with the same
// record, and a record read twice is the same.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "context/window_config.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace nuvrel;
  const std::string_view text = fuzz::as_text(data, size);
  auto from_text = parse_window_config(text);
  if (from_text) {
    auto value = nlohmann::json::parse(text, nullptr, false);
    FUZZ_CHECK(!value.is_discarded(), text);
    auto from_value = parse_window_config(value);
    FUZZ_CHECK(from_value.ok(), from_value.ok() ? "" : from_value.error());
    FUZZ_CHECK(*from_value == *from_text, text);
    // Reading the value's own serialisation gives the same record.
    auto again = parse_window_config(value.dump());
    FUZZ_CHECK(again.ok() && *again == *from_text, value.dump());
  } else {
    FUZZ_CHECK(!from_text.error().empty(), text);
  }
  return 0;
}
