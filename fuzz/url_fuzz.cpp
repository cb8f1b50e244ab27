// The URL parser, alone and against a base. Input: "base\ninput" (no
// newline: input only). Whatever parses serialises to an address that
// parses back to the same address, with the same parts.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "support/url.h"

namespace {

using nuvrel::Url;

void round_trip(const Url& url, std::string_view input) {
  const std::string href = url.href();
  auto again = Url::parse(href);
  FUZZ_CHECK(again.ok(), std::string(input) + " -> " + href);
  FUZZ_CHECK(again->href() == href, std::string(input) + " -> " + href + " -> " + again->href());
  FUZZ_CHECK(again->origin() == url.origin(), href);
  FUZZ_CHECK(again->host == url.host && again->path == url.path && again->query == url.query &&
                 again->fragment == url.fragment,
             href);
  FUZZ_CHECK(url.search().empty() || url.search().front() == '?', href);
  FUZZ_CHECK(url.hash().empty() || url.hash().front() == '#', href);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = nuvrel::fuzz::as_text(data, size);
  std::string_view input = text;
  std::string_view base_text;
  if (text.find('\n') != std::string_view::npos) {
    base_text = nuvrel::fuzz::next_line(input);
  }

  if (auto url = Url::parse(text)) round_trip(*url, text);
  if (auto url = Url::parse(input)) round_trip(*url, input);
  if (auto base = Url::parse(base_text)) {
    round_trip(*base, base_text);
    if (auto url = Url::parse(input, &*base)) round_trip(*url, input);
  }
  // Percent-decoding never grows the text; the lossy form is valid UTF-8.
  const std::string decoded = nuvrel::percent_decode(input);
  FUZZ_CHECK(decoded.size() <= input.size(), input);
  const std::string lossy = nuvrel::to_utf8_lossy(decoded);
  FUZZ_CHECK(nuvrel::fuzz::is_json(nlohmann::json(lossy).dump()), lossy);
  return 0;
}
