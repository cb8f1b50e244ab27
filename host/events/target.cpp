/*
 * Validates event names, converts targets to and from JSON, and decides which listener targets an
 * emission reaches. Names are checked one UTF-8 code point at a time. kKinds is the one table that
 * kind_name and from_json both use for kind strings.
 */
#include "host/events/target.h"

#include <array>

#include "host/events/name_chars.h"

namespace nuvrel::host::events {
namespace {

// Each name is the exact string used for "kind" in JSON.
constexpr std::array<std::pair<TargetKind, std::string_view>, 6> kKinds = {{
    {TargetKind::Any, "Any"},
    {TargetKind::AnyLabel, "AnyLabel"},
    {TargetKind::App, "App"},
    {TargetKind::Window, "Window"},
    {TargetKind::Webview, "Webview"},
    {TargetKind::WebviewWindow, "WebviewWindow"},
}};

// Decodes one UTF-8 sequence at `pos`; false on a malformed, overlong or
// surrogate sequence.
bool next_code_point(std::string_view s, std::size_t& pos, char32_t& out) {
  // Callers must pass pos < s.size(). Continuation bytes are bounds-checked below before they are
  // read.
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b0 = byte(pos);
  std::size_t len;
  char32_t cp;
  if (b0 < 0x80) {
    out = b0;
    ++pos;
    return true;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    return false;
  }
  // A sequence cut short by the end of the string is malformed.
  if (pos + len > s.size()) return false;
  for (std::size_t i = 1; i < len; ++i) {
    unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (b & 0x3F);
  }
  // The smallest code point each length may encode, indexed by length. Example: C0 80 decodes to
  // 0, below 0x80, so that overlong form is rejected.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  pos += len;
  out = cp;
  return true;
}

}  // namespace

bool valid_event_name(std::string_view name) {
  std::size_t pos = 0;
  while (pos < name.size()) {
    char32_t c;
    if (!next_code_point(name, pos, c)) return false;
    if (c == '-' || c == '/' || c == ':' || c == '_') continue;
    if (!is_alphanumeric(c)) return false;
  }
  return true;
}

std::string_view kind_name(TargetKind kind) {
  for (const auto& [k, name] : kKinds)
    if (k == kind) return name;
  // A value missing from the table yields an empty view.
  return {};
}

nlohmann::json Target::to_json() const {
  nlohmann::json out = {{"kind", kind_name(kind)}};
  // Any and App never get a "label" key, whatever the field holds.
  if (has_label()) out["label"] = label;
  return out;
}

Result<Target> Target::from_json(const nlohmann::json& value) {
  if (!value.is_object()) return fail("invalid type: expected an event target object");
  auto kind_it = value.find("kind");
  if (kind_it == value.end()) return fail("missing field `kind`");
  if (!kind_it->is_string()) return fail("invalid type: expected a string for field `kind`");
  const auto& kind_text = kind_it->get_ref<const std::string&>();
  Target target;
  bool known = false;
  // Matching is exact and case-sensitive, so "window" is an unknown variant.
  for (const auto& [k, name] : kKinds) {
    if (name == kind_text) {
      target.kind = k;
      known = true;
    }
  }
  if (!known)
    return fail("unknown variant `" + kind_text +
                "`, expected one of `Any`, `AnyLabel`, `App`, `Window`, `Webview`, "
                "`WebviewWindow`");
  // A label is read only for kinds that take one. A label sent with Any or App is ignored and
  // stays empty.
  if (target.has_label()) {
    auto label_it = value.find("label");
    if (label_it == value.end()) return fail("missing field `label`");
    if (!label_it->is_string()) return fail("invalid type: expected a string for field `label`");
    target.label = label_it->get<std::string>();
  }
  return target;
}

bool matches(const Target& emitted, const Target& listener) {
  using K = TargetKind;
  // Any on either side matches before labels are compared.
  if (emitted.kind == K::Any || listener.kind == K::Any) return true;
  bool same_label = emitted.label == listener.label;
  switch (emitted.kind) {
    case K::AnyLabel:
      // Example: AnyLabel "main" reaches Window "main", Webview "main" and AnyLabel "main"
      // listeners, but never App.
      return listener.kind != K::App && same_label;
    case K::App:
      return listener.kind == K::App;
    case K::Window:
    case K::Webview:
    case K::WebviewWindow:
      // Example: Window "main" reaches Window "main" and AnyLabel "main" listeners, but not
      // WebviewWindow "main".
      return (listener.kind == K::AnyLabel || listener.kind == emitted.kind) && same_label;
    case K::Any:
      break;
  }
  return true;
}

}  // namespace nuvrel::host::events
