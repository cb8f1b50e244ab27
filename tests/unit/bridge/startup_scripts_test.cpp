/*
 * Checks the scripts that BridgeScripts and startup_scripts inject into each webview, by searching
 * the rendered text for marker snippets. Index 0 is checked for 'isTolvane', index 1 is the
 * request sender carrying the invoke key, index 2 holds the window and webview labels, and index 3
 * is the combined script whose internal order is asserted. The drag-region page script comes last.
 * Other tests check that the key appears in the sender only, that the sender text depends only on
 * the key, and that the two option flags change the combined script.
 */
#include "host/bridge/startup_scripts.h"

#include <gtest/gtest.h>

#include "host/page_scripts.h"

namespace nuvrel::host {
namespace {

// The key mixes letters with punctuation, and each test searches for it verbatim, so any escaping
// applied while rendering would make those searches fail.
constexpr std::string_view kKey = "Ab3.-:+=^!/*?&<>()[]";

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

TEST(StartupScripts, OrderAndContents) {
  BridgeScripts bridge(kKey);
  auto scripts = bridge.for_webview("main", "view \"2\"");
  // Five is the minimum because indices 0 to 3 are read and the last entry is compared separately.
  ASSERT_GE(scripts.size(), 5u);
  EXPECT_TRUE(contains(scripts[0], "'isTolvane'"));
  EXPECT_TRUE(contains(scripts[1], "'postMessage'"));
  EXPECT_TRUE(contains(scripts[2], "currentWindow: { label: \"main\" }"));
  // The second label contains double quotes, so this expects them to be emitted as
  // backslash-escaped quotes inside the string literal.
  EXPECT_TRUE(contains(scripts[2], "currentWebview: { label: \"view \\\"2\\\"\" }"));

  // The combined script: pattern, dispatch, core, then event delivery.
  const std::string& combined = scripts[3];
  size_t pattern = combined.find("'__TOLVANE_PATTERN__'");
  size_t dispatch = combined.find("'ipc', { value: Object.freeze(ipc) }");
  size_t core = combined.find("define('invoke'");
  ASSERT_NE(pattern, std::string::npos);
  ASSERT_NE(dispatch, std::string::npos);
  ASSERT_NE(core, std::string::npos);
  EXPECT_LT(pattern, dispatch);
  EXPECT_LT(dispatch, core);
  // With no flags given, the pattern object is rendered as compact JSON inside deepFreeze.
  EXPECT_TRUE(contains(combined, R"(deepFreeze({"pattern":"brownfield"}))"));
  EXPECT_TRUE(contains(combined, "const scheme = \"http\""));
  EXPECT_TRUE(contains(combined, "const osName = \"windows\""));
  // Prototype freezing is absent unless freeze_prototype is set; the Flags test covers the
  // opposite case.
  EXPECT_FALSE(contains(combined, "Object.freeze(Object.prototype)"));
  std::string_view setup = page_script("events/setup.js");
  // If events/setup.js is empty, the combined script cannot be searched for it, so the ordering
  // check is skipped.
  if (!setup.empty()) {
    EXPECT_GT(combined.find(setup), core);
  }

  // No placeholder is left anywhere.
  for (const auto& s : scripts) EXPECT_FALSE(contains(s, "__NUVREL_")) << s.substr(0, 80);
  // The drag-region script is the last group script.
  EXPECT_EQ(scripts.back(), page_script("bridge/drag_region.js"));
}

TEST(StartupScripts, InvokeKeyOnlyInTheRequestSender) {
  BridgeScripts bridge(kKey);
  auto scripts = bridge.for_webview("main", "main");
  for (size_t i = 0; i < scripts.size(); ++i) {
    // Only index 1 may contain the key; the message names the failing index.
    EXPECT_EQ(contains(scripts[i], kKey), i == 1) << i;
  }
  EXPECT_TRUE(contains(scripts[1], std::string("const invokeKey = \"") + std::string(kKey) + "\""));
  EXPECT_TRUE(contains(scripts[1], "\"plugin:__TOLVANE_CHANNEL__|fetch\""));
  // Serialisation is inlined into the sender.
  EXPECT_TRUE(contains(scripts[1], "function __nuvrelSerializeIpcPayload"));
}

TEST(StartupScripts, SenderRenderedOnceAndShared) {
  auto a = startup_scripts(kKey, "main", "main");
  auto b = startup_scripts(kKey, "other", "second");
  // Two webviews with different labels get byte-identical senders but different label scripts.
  EXPECT_EQ(a[1], b[1]);
  EXPECT_NE(a[2], b[2]);
  auto other_key = startup_scripts("0000000000000000000z", "main", "main");
  // The sender does change with the key, so it is rendered per key rather than being fixed text.
  EXPECT_NE(a[1], other_key[1]);
}

TEST(StartupScripts, Flags) {
  BridgeScripts bridge(kKey);
  auto scripts =
      bridge.for_webview("main", "main", {.freeze_prototype = true, .use_https_scheme = true});
  // With freeze_prototype set, the freeze must be the very first statement inside the wrapping
  // function.
  EXPECT_TRUE(scripts[3].starts_with("(function () {\nObject.freeze(Object.prototype)\n"));
  EXPECT_TRUE(contains(scripts[3], "const scheme = \"https\""));
}

}  // namespace
}  // namespace nuvrel::host
