/*
 * Checks two things about event targets. The first is whether a listener receives an event emitted
 * for a given target, tested against a table of kind pairs with both matching and differing
 * labels. The second is that decoding a target from JSON either returns the exact error text or
 * gives a target whose `to_json` reproduces the input.
 */
#include "host/events/target.h"

#include <gtest/gtest.h>

namespace nuvrel::host::events {
namespace {

using K = TargetKind;

// Rows: emitted kind; columns: listener kind, in the order of TargetKind.
// 'y' always, 'n' never, '=' only when the labels are equal.
struct MatrixRow {
  K emitted;
  const char* cells;  // Any AnyLabel App Window Webview WebviewWindow
};

constexpr MatrixRow kMatrix[] = {
    {K::Any, "yyyyyy"},    {K::AnyLabel, "y=n==="}, {K::App, "ynynnn"},
    {K::Window, "y=n=nn"}, {K::Webview, "y=nn=n"},  {K::WebviewWindow, "y=nnn="},
};
constexpr K kKinds[] = {K::Any, K::AnyLabel, K::App, K::Window, K::Webview, K::WebviewWindow};

// Starts with an empty label and stores the given one only when `has_label()` is true for that
// kind, so Any and App targets stay unlabelled even though every call passes a label.
Target make(K kind, const char* label) {
  Target t{kind, {}};
  if (t.has_label()) t.label = label;
  return t;
}

TEST(TargetMatchTest, FollowsTheMatrix) {
  for (const auto& row : kMatrix) {
    // The bound 6 relies on kKinds and every cells string holding one entry per TargetKind, in the
    // same order.
    for (int col = 0; col < 6; ++col) {
      const char cell = row.cells[col];
      const Target emitted = make(row.emitted, "main");
      // Each pair is tried twice, once with a listener labelled "main" like the emitted target and
      // once with "other"; 'y' must match both, '=' only the first and 'n' neither.
      const bool same = matches(emitted, make(kKinds[col], "main"));
      const bool other = matches(emitted, make(kKinds[col], "other"));
      // For example, AnyLabel emitted to a Window listener is '=', so "main" to "main" matches and
      // "main" to "other" does not.
      SCOPED_TRACE(std::string(kind_name(row.emitted)) + " -> " +
                   std::string(kind_name(kKinds[col])));
      EXPECT_EQ(same, cell != 'n');
      EXPECT_EQ(other, cell == 'y');
    }
  }
}

struct JsonCase {
  const char* json;
  const char* reason;  // empty when valid
};

class TargetJsonTest : public ::testing::TestWithParam<JsonCase> {};

TEST_P(TargetJsonTest, DecodesOrExplains) {
  auto r = Target::from_json(nlohmann::json::parse(GetParam().json));
  // An empty reason string marks a case that must decode; only its first character is tested.
  if (*GetParam().reason == '\0') {
    ASSERT_TRUE(r) << r.error();
    // What is decoded is written back the same way.
    EXPECT_EQ(r->to_json(), nlohmann::json::parse(GetParam().json));
  } else {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), GetParam().reason);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, TargetJsonTest,
    ::testing::Values(
        JsonCase{R"({"kind":"Any"})", ""}, JsonCase{R"({"kind":"App"})", ""},
        JsonCase{R"({"kind":"AnyLabel","label":"main"})", ""},
        JsonCase{R"({"kind":"Window","label":"main"})", ""},
        JsonCase{R"({"kind":"Webview","label":""})", ""},
        JsonCase{R"({"kind":"WebviewWindow","label":"x"})", ""},
        JsonCase{R"({"kind":"Window"})", "missing field `label`"},
        JsonCase{R"({"kind":"Webview","label":3})",
                 "invalid type: expected a string for field `label`"},
        JsonCase{R"({"kind":"window","label":"main"})",
                 "unknown variant `window`, expected one of `Any`, `AnyLabel`, `App`, `Window`, "
                 "`Webview`, `WebviewWindow`"},
        JsonCase{R"({"label":"main"})", "missing field `kind`"},
        JsonCase{R"({"kind":1})", "invalid type: expected a string for field `kind`"},
        JsonCase{R"("Any")", "invalid type: expected an event target object"}));

// A label given to a kind without one is accepted on decoding, but `to_json` leaves it out.
TEST(TargetJsonTest, AnyAndAppDropAStrayLabel) {
  auto r = Target::from_json(nlohmann::json::parse(R"({"kind":"App","label":"main"})"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->to_json(), nlohmann::json::parse(R"({"kind":"App"})"));
}

}  // namespace
}  // namespace nuvrel::host::events
