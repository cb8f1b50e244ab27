/*
 * Tests how Args reads named members from a command request's body and what error text it returns.
 * Each case wraps a CommandRequest in Args with a command name, then calls required or optional,
 * or their _with forms that take a custom decoder. Every failure message begins with the key and
 * that command name. The cases cover a bytes body, absent and null members, bodies that are not
 * objects, out-of-range and wrongly typed values, and reasons reported by a decoder.
 */
#include "host/bridge/args.h"

#include <gtest/gtest.h>

namespace nuvrel::host {
namespace {

// The cmd set here differs from the name later given to Args, and the expected messages use only
// that name.
CommandRequest with_body(Json body) {
  CommandRequest request;
  request.cmd = "plugin:event|listen";
  request.body = std::move(body);
  return request;
}

TEST(Args, BytesBodyFailsEveryKey) {
  CommandRequest request;
  // A bytes body has no keys, so both required and optional fail instead of reporting the key as
  // absent.
  request.body = Bytes("\x01\x02");
  Args args(request, "listen");
  auto required = args.required<std::string>("event");
  ASSERT_FALSE(required);
  EXPECT_EQ(required.error(),
            "invalid args `event` for command `listen`: command listen expected a value for key "
            "event but the IPC call used a bytes payload");
  auto optional = args.optional<uint32_t>("eventId");
  ASSERT_FALSE(optional);
  EXPECT_EQ(optional.error(),
            "invalid args `eventId` for command `listen`: command listen expected a value for key "
            "eventId but the IPC call used a bytes payload");
}

TEST(Args, AbsentAndNullMembers) {
  struct Case {
    const char* body;
    bool required_ok;
    bool optional_has_value;
  };
  // A null member lets optional succeed empty but makes required fail. An array or null body
  // behaves like an object without the key.
  const Case cases[] = {
      {R"({})", false, false},
      {R"({"id": null})", false, false},  // null is absent only for
                                          // optional arguments
      {R"({"id": 7})", true, true},
      {R"([])", false, false},
      {R"(null)", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    CommandRequest request = with_body(Json::parse(c.body));
    Args args(request, "unlisten");
    auto optional = args.optional<uint32_t>("id");
    // optional succeeds in every case here, including the bodies that are not objects.
    ASSERT_TRUE(optional);
    EXPECT_EQ(optional->has_value(), c.optional_has_value);
    auto required = args.required<uint32_t>("id");
    EXPECT_EQ(required.ok(), c.required_ok);
  }
  CommandRequest request = with_body(Json::object());
  auto missing = Args(request, "unlisten").required<uint32_t>("id");
  EXPECT_EQ(missing.error(),
            "invalid args `id` for command `unlisten`: command unlisten missing required key id");
}

// Puts the JSON under key v and returns "ok" or the full error text, so each case compares a
// single string.
template <class T>
std::string decode_error(const char* json) {
  CommandRequest request = with_body(Json{{"v", Json::parse(json)}});
  auto r = Args(request, "cmd").required<T>("v");
  if (r) return "ok";
  return r.error();
}

TEST(Args, DecodeErrors) {
  const std::string prefix = "invalid args `v` for command `cmd`: ";
  struct Case {
    std::string got;
    std::string want;
  };
  // The reason names what was found and the expected type. Integers appear in backticks and
  // strings in quotes. For a vector, the first bad element supplies the message. 4294967296 is one
  // past the u32 maximum.
  const Case cases[] = {
      {decode_error<uint32_t>("\"abc\""), "invalid type: string \"abc\", expected u32"},
      {decode_error<uint32_t>("-1"), "invalid value: integer `-1`, expected u32"},
      {decode_error<uint32_t>("4294967296"), "invalid value: integer `4294967296`, expected u32"},
      {decode_error<uint32_t>("1.5"), "invalid type: floating point `1.5`, expected u32"},
      {decode_error<uint32_t>("true"), "invalid type: boolean `true`, expected u32"},
      {decode_error<uint32_t>("null"), "invalid type: null, expected u32"},
      {decode_error<int32_t>("2147483648"), "invalid value: integer `2147483648`, expected i32"},
      {decode_error<int32_t>("-2147483649"), "invalid value: integer `-2147483649`, expected i32"},
      {decode_error<std::string>("5"), "invalid type: integer `5`, expected a string"},
      {decode_error<bool>("\"yes\""), "invalid type: string \"yes\", expected a boolean"},
      {decode_error<double>("[]"), "invalid type: sequence, expected f64"},
      {decode_error<std::vector<uint8_t>>("{}"), "invalid type: map, expected a sequence"},
      {decode_error<std::vector<uint8_t>>("[1, 256]"), "invalid value: integer `256`, expected u8"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, prefix + c.want);
}

TEST(Args, DecodesInRangeValues) {
  EXPECT_EQ(decode_error<uint32_t>("4294967295"), "ok");
  EXPECT_EQ(decode_error<uint32_t>("0"), "ok");
  EXPECT_EQ(decode_error<int32_t>("-2147483648"), "ok");
  // An integer is accepted where a double is expected, and null decodes to an empty optional.
  EXPECT_EQ(decode_error<double>("3"), "ok");
  EXPECT_EQ(decode_error<std::optional<std::string>>("null"), "ok");
  CommandRequest request = with_body(Json::parse(R"({"a":[1,2],"b":"x","c":-3})"));
  Args args(request, "cmd");
  EXPECT_EQ(*args.required<std::vector<uint32_t>>("a"), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(*args.required<std::string>("b"), "x");
  EXPECT_EQ(*args.required<int32_t>("c"), -3);
}

// The decoder's own reason follows the prefix unchanged. An absent key gives an empty optional,
// not the decoder's error.
TEST(Args, CustomDecoderReasonIsWrapped) {
  CommandRequest request = with_body(Json::parse(R"({"target": {"kind": 3}})"));
  Args args(request, "emit_to");
  auto decode = [](const Json& v) -> Result<std::string> {
    if (v.is_string()) return v.get<std::string>();
    return fail("unknown target");
  };
  auto r = args.required_with<std::string>("target", decode);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "invalid args `target` for command `emit_to`: unknown target");
  auto absent = args.optional_with<std::string>("other", decode);
  ASSERT_TRUE(absent);
  EXPECT_FALSE(absent->has_value());
}

}  // namespace
}  // namespace nuvrel::host
