// HTTP-shaped requests and replies as the two local names exchange them with
// the engine. Header names compare without case; order is kept.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nuvrel::http {

bool iequals(std::string_view a, std::string_view b);

class Headers {
 public:
  using Entry = std::pair<std::string, std::string>;

  Headers() = default;
  Headers(std::initializer_list<Entry> entries) : entries_(entries) {}

  // First value under `name`, if any.
  std::optional<std::string_view> get(std::string_view name) const;
  bool contains(std::string_view name) const { return get(name).has_value(); }
  // Appends, keeping any earlier entry of the same name.
  void add(std::string name, std::string value);
  // Replaces every entry of that name by one.
  void set(std::string name, std::string value);

  const std::vector<Entry>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }

 private:
  std::vector<Entry> entries_;
};

struct Request {
  std::string method;  // as sent, e.g. "POST"
  std::string url;     // absolute address, e.g. "http://ipc.localhost/plugin%3Aapp%7Cversion"
  Headers headers;
  std::string body;  // raw bytes
};

struct Response {
  int status = 200;
  Headers headers;
  std::string body;  // raw bytes
};

}  // namespace nuvrel::http
