/*
 * Keeps header entries in insertion order and finds names by an ASCII case-insensitive linear
 * scan.
 */
#include "support/http.h"

#include <algorithm>

namespace nuvrel::http {

bool iequals(std::string_view a, std::string_view b) {
  // Folds only ASCII A-Z, so non-ASCII bytes must match exactly.
  auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [&](char x, char y) { return lower(x) == lower(y); });
}

std::optional<std::string_view> Headers::get(std::string_view name) const {
  for (const auto& [key, value] : entries_) {
    if (iequals(key, name)) return std::string_view(value);
  }
  return std::nullopt;
}

void Headers::add(std::string name, std::string value) {
  entries_.emplace_back(std::move(name), std::move(value));
}

void Headers::set(std::string name, std::string value) {
  // Removing before appending moves the name to the end of the order, with the caller's spelling.
  std::erase_if(entries_, [&](const Entry& e) { return iequals(e.first, name); });
  entries_.emplace_back(std::move(name), std::move(value));
}

}  // namespace nuvrel::http
