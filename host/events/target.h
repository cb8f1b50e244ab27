// Event names and targets: who an event is for, and who listens.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "support/result.h"

namespace nuvrel::host::events {

inline constexpr std::string_view kInvalidEventName =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

// Valid when every character is a Unicode letter or digit or one of "-", "/",
// ":", "_". The empty name is valid; bytes that are not UTF-8 are not.
bool valid_event_name(std::string_view name);

enum class TargetKind { Any, AnyLabel, App, Window, Webview, WebviewWindow };

struct Target {
  TargetKind kind = TargetKind::Any;
  std::string label;  // empty for Any and App

  static Target any() { return {TargetKind::Any, {}}; }
  static Target app() { return {TargetKind::App, {}}; }
  static Target any_label(std::string l) { return {TargetKind::AnyLabel, std::move(l)}; }
  static Target window(std::string l) { return {TargetKind::Window, std::move(l)}; }
  static Target webview(std::string l) { return {TargetKind::Webview, std::move(l)}; }
  static Target webview_window(std::string l) { return {TargetKind::WebviewWindow, std::move(l)}; }

  bool has_label() const { return kind != TargetKind::Any && kind != TargetKind::App; }
  bool operator==(const Target&) const = default;

  // {"kind": "Window", "label": "main"}; no "label" for Any and App.
  nlohmann::json to_json() const;
  // The reason is a decoder message, to follow "invalid args `target` ...".
  static Result<Target> from_json(const nlohmann::json& value);
};

std::string_view kind_name(TargetKind kind);

// Whether an event emitted to `emitted` reaches a listener registered with
// `listener`. A listener of kind Any hears everything; emitting to Any reaches
// every listener.
bool matches(const Target& emitted, const Target& listener);

}  // namespace nuvrel::host::events
