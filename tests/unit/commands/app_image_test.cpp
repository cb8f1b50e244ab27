/*
 * Tests AppGroup, ImageGroup and the bundle-type marker through the call_group helper, which turns
 * each command into one Reply. Image commands run against a fake webview context whose resource
 * table is shared with ResourcesGroup. An image created by "new" can therefore be closed through
 * "close", after which its id is refused. Error replies are checked by exact text or by prefix.
 * Bundle markers are checked both by their decoding and by their presence in the running
 * executable's bytes.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "fake_ports.h"
#include "host/commands/app.h"
#include "host/commands/image.h"
#include "host/commands/resources.h"

namespace nuvrel::host {
namespace {

using namespace nuvrel::testing;

TEST(BundleTypeTest, MarkerEndings) {
  // Only the five upper-case endings decode. An unknown ending, a lower-case ending and a string
  // too short to carry a prefix all give no value; nullptr marks the cases that must fail.
  const std::pair<const char*, const char*> cases[] = {
      {"__NUVREL_BUNDLE_TYPE__NSS", "nsis"},  {"__NUVREL_BUNDLE_TYPE__DEB", "deb"},
      {"__NUVREL_BUNDLE_TYPE__RPM", "rpm"},   {"__NUVREL_BUNDLE_TYPE__APP", "appimage"},
      {"__NUVREL_BUNDLE_TYPE__MSI", "msi"},   {"__NUVREL_BUNDLE_TYPE__UNK", nullptr},
      {"__NUVREL_BUNDLE_TYPE__nss", nullptr}, {"NS", nullptr}};
  for (auto [marker, kind] : cases) {
    auto r = bundle_type_from_marker(marker);
    EXPECT_EQ(r.has_value(), kind != nullptr) << marker;
    // The value comparison runs only when both sides exist, so a wrong has_value is reported once
    // rather than dereferencing an empty result.
    if (kind && r) {
      EXPECT_EQ(*r, kind);
    }
  }
}

// The marker must be present in the executable, byte for byte, so that a
// packager can find and rewrite it.
TEST(BundleTypeTest, MarkerIsInTheExecutable) {
  // /proc/self/exe is Linux-specific and names the running test binary, so this reads its own
  // bytes.
  std::ifstream exe("/proc/self/exe", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(exe)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bundle_marker(), "__NUVREL_BUNDLE_TYPE__NSS");
  // Adding the NUL terminator to the search requires the marker to be stored as a complete C
  // string, not merely as a prefix of a longer string.
  EXPECT_NE(bytes.find(bundle_marker() + '\0'), std::string::npos);
}

TEST(AppGroupTest, Answers) {
  AppGroup group({"Nuvrel", "2.0.0", NUVREL_IDENTIFIER});
  // Each pair is a command name and its expected JSON reply. register_listener and remove_listener
  // are expected to be refused by the group, which call_group reports as "<not handled>".
  const std::pair<const char*, Json> cases[] = {{"version", "2.0.0"},
                                                {"name", "Nuvrel"},
                                                {"tolvane_version", "2.11.2"},
                                                {"identifier", NUVREL_IDENTIFIER},
                                                {"bundle_type", "nsis"},
                                                {"supports_multiple_windows", true},
                                                {"register_listener", "<not handled>"},
                                                {"remove_listener", "<not handled>"}};
  for (const auto& [command, expected] : cases)
    EXPECT_EQ(reply_value(call_group(group, command, Json::object(), nullptr)), expected)
        << command;
}

class ImageGroupTest : public ::testing::Test {
 protected:
  // page_ supplies the WebviewContext. Both helpers pass the same context, so images_ and
  // resources_ see the same resource ids.
  ImageGroupTest() : page_(make_webview("main", "main")) {}
  Reply image(std::string_view command, const Json& body) {
    return call_group(images_, command, body, page_.context);
  }
  Reply close(const Json& body) { return call_group(resources_, "close", body, page_.context); }

  ImageGroup images_;
  ResourcesGroup resources_;
  FakeWebviewHandle page_;
};

TEST_F(ImageGroupTest, NewSizeRgbaClose) {
  // A 2x1 image needs 2 * 1 * 4 = 8 bytes: one opaque red pixel, then a green pixel with alpha
  // 128.
  Json rgba = {255, 0, 0, 255, 0, 255, 0, 128};
  auto created = image("new", {{"rgba", rgba}, {"width", 2}, {"height", 1}});
  ASSERT_FALSE(created.is_error()) << created.body();
  uint32_t rid = reply_value(created).get<uint32_t>();
  EXPECT_EQ(reply_value(image("size", {{"rid", rid}})), (Json{{"width", 2}, {"height", 1}}));
  auto pixels = image("rgba", {{"rid", rid}});
  // The rgba command answers with raw bytes rather than JSON, so body() is compared directly
  // instead of going through reply_value.
  ASSERT_EQ(pixels.kind(), Reply::Kind::Bytes);
  EXPECT_EQ(pixels.body(), std::string("\xFF\x00\x00\xFF\x00\xFF\x00\x80", 8));

  // close answers null. The same id then fails for both size and a second close, so it is not
  // reused in between.
  EXPECT_TRUE(reply_value(close({{"rid", rid}})).is_null());
  const std::string gone = "The resource id " + std::to_string(rid) + " is invalid.";
  EXPECT_EQ(reply_value(image("size", {{"rid", rid}})), gone);
  EXPECT_EQ(reply_value(close({{"rid", rid}})), gone);
}

TEST_F(ImageGroupTest, Refusals) {
  struct Case {
    const char* command;
    const char* body;
    const char* error_start;
  };
  // The second case shows the byte count computed without 32-bit overflow: 65536 * 65536 * 4 =
  // 17179869184. A byte of 256 and a missing width are rejected as argument errors before any size
  // check.
  const Case cases[] = {
      {"new", R"({"rgba":[1,2,3],"width":1,"height":1})",
       "invalid image: 1x1 pixels need 4 rgba bytes, got 3"},
      {"new", R"({"rgba":[],"width":65536,"height":65536})",
       "invalid image: 65536x65536 pixels need 17179869184 rgba bytes, got 0"},
      {"new", R"({"rgba":[256,0,0,0],"width":1,"height":1})",
       "invalid args `rgba` for command `new`: "},
      {"new", R"({"rgba":[0,0,0,0],"height":1})",
       "invalid args `width` for command `new`: command new missing required key width"},
      {"size", R"({"rid":-1})", "invalid args `rid` for command `size`: "},
      {"rgba", R"({"rid":4242})", "The resource id 4242 is invalid."},
      {"from_bytes", R"({"bytes":[1]})", "Command from_bytes is only available"},
      {"from_path", R"({"path":"/x.png"})", "Command from_path is only available"},
  };
  for (const auto& c : cases) {
    auto r = image(c.command, Json::parse(c.body));
    ASSERT_TRUE(r.is_error()) << c.command << " " << c.body;
    // rfind with position 0 succeeds only at the start of the string, so this is a prefix match on
    // the error text.
    EXPECT_EQ(reply_value(r).get<std::string>().rfind(c.error_start, 0), 0u) << reply_value(r);
  }
  // Even with an empty body, the from_path refusal mentions PNG.
  EXPECT_NE(reply_value(image("from_path", Json::object())).get<std::string>().find("PNG"),
            std::string::npos);
}

TEST_F(ImageGroupTest, AnotherKindIsInvalidForImages) {
  // A resource whose kind is "Menu" takes a valid id, yet image commands answer as if the id were
  // unknown.
  struct Other : Resource {
    std::string_view kind() const override { return "Menu"; }
  };
  uint32_t rid = page_.context->resources().add(std::make_shared<Other>());
  EXPECT_EQ(reply_value(image("size", {{"rid", rid}})),
            "The resource id " + std::to_string(rid) + " is invalid.");
}

}  // namespace
}  // namespace nuvrel::host
