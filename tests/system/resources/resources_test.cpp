// Reads the compiled resource file (.res) that windres makes from
// icons/nuvrel.rc and checks every resource the executable must carry.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <variant>

#include "files.h"

namespace nuvrel {
namespace {

using testing::le16;
using testing::le32;
using testing::read_file;

constexpr uint16_t kIcon = 3, kVersion = 16, kGroupIcon = 14, kManifest = 24;
constexpr uint16_t kEnglishUs = 1033;

using Id = std::variant<uint16_t, std::u16string>;

// One entry of the .res file: its type and name, each a numeric ordinal or a UTF-16 string, the
// language from its header, and its raw data.
struct Resource {
  Id type, name;
  uint16_t language = 0;
  std::string data;
};

// Rounds up to the next multiple of 4: 13 becomes 16, and 16 stays 16.
std::size_t align4(std::size_t at) { return (at + 3) & ~std::size_t(3); }

// Advances at past the terminating zero unit, so the caller continues right after the string;
// without a terminator, le16 throws once it reaches the end of the buffer.
std::u16string read_utf16z(const std::string& b, std::size_t& at) {
  std::u16string out;
  for (uint32_t c; (c = le16(b, at)) != 0; at += 2) out += static_cast<char16_t>(c);
  at += 2;
  return out;
}

Id read_id(const std::string& b, std::size_t& at) {
  // A leading 0xffff marks a numeric ordinal in the next two bytes, so FF FF 03 00 yields 3 and
  // consumes four bytes; anything else is a zero-terminated UTF-16 name.
  if (le16(b, at) == 0xffff) {
    uint16_t id = static_cast<uint16_t>(le16(b, at + 2));
    at += 4;
    return id;
  }
  return read_utf16z(b, at);
}

std::vector<Resource> parse_res(const std::string& b) {
  std::vector<Resource> out;
  std::size_t at = 0;
  // Each entry header starts with its data size and then its header size, both little-endian
  // 32-bit; type and name follow, padded to 4 bytes, and then a fixed 16-byte block holding the
  // language.
  while (at + 8 <= b.size()) {
    const uint32_t data_size = le32(b, at), header_size = le32(b, at + 4);
    std::size_t field = at + 8;
    Resource r;
    r.type = read_id(b, field);
    r.name = read_id(b, field);
    field = align4(field);
    r.language = static_cast<uint16_t>(le16(b, field + 6));  // after data version, memory flags
    // The fixed block must fit inside the declared header; otherwise the language read above came
    // from the data.
    EXPECT_LE(field + 16, at + header_size);
    r.data = b.substr(at + header_size, data_size);
    // substr quietly shortens data that runs past the file's end, and this comparison exposes
    // that.
    EXPECT_EQ(r.data.size(), data_size);
    out.push_back(std::move(r));
    // Entries start on 4-byte boundaries, so a 30-byte header with 5 data bytes at offset 0 puts
    // the next entry at 36.
    at = align4(at + header_size + data_size);
  }
  // Trailing bytes too short for a header, or padding that overshoots the end, fail here.
  EXPECT_EQ(at, b.size());
  return out;
}

// One node of the version block: key, value bytes, children.
struct VersionNode {
  std::u16string key;
  uint16_t type = 0;
  std::string value;  // raw bytes; UTF-16 text when type is 1
  std::vector<VersionNode> children;
};

// Each node starts with three 16-bit fields (its total length, its value length and its type) and
// then the key; the value and each child begin on a 4-byte boundary.
VersionNode parse_version_node(const std::string& b, std::size_t at) {
  const std::size_t end = at + le16(b, at);
  const uint32_t value_length = le16(b, at + 2);
  VersionNode node;
  node.type = static_cast<uint16_t>(le16(b, at + 4));
  std::size_t field = at + 6;
  node.key = read_utf16z(b, field);
  field = align4(field);
  // The value length counts 16-bit units for text nodes and bytes otherwise, so a text length of 6
  // covers 12 bytes.
  const std::size_t value_bytes = node.type == 1 ? value_length * 2 : value_length;
  node.value = b.substr(field, value_bytes);
  field = align4(field + value_bytes);
  // Children fill the rest of the node up to its total length; each child's first field gives its
  // own length, and the next child's aligned start follows from it.
  while (field < end) {
    node.children.push_back(parse_version_node(b, field));
    field = align4(field + le16(b, field));
  }
  return node;
}

const VersionNode* child(const VersionNode& node, std::u16string_view key) {
  for (const VersionNode& c : node.children) {
    if (c.key == key) return &c;
  }
  return nullptr;
}

// Pairs of bytes become UTF-16 units, an odd final byte is dropped, and trailing zero units are
// removed so the terminator takes no part in comparisons.
std::u16string text_value(const VersionNode& node) {
  std::u16string out;
  for (std::size_t i = 0; i + 1 < node.value.size(); i += 2) {
    out += static_cast<char16_t>(le16(node.value, i));
  }
  while (!out.empty() && out.back() == u'\0') out.pop_back();
  return out;
}

class Resources : public ::testing::Test {
 protected:
  void SetUp() override {
    // When the build defines an empty path, every test in this fixture is skipped rather than
    // failed.
    if (std::string(NUVREL_RES_FILE).empty()) GTEST_SKIP() << "no windres on this machine";
    const std::string bytes = read_file(NUVREL_RES_FILE);
    ASSERT_FALSE(bytes.empty());
    for (Resource& r : parse_res(bytes)) {
      // The format opens with an empty entry.
      if (r.data.empty() && r.type == Id(uint16_t{0})) continue;
      resources_.push_back(std::move(r));
    }
  }
  // Returns the first entry with that numeric type and name, or nullptr; entries with string ids
  // never match.
  const Resource* find(uint16_t type, uint16_t name) const {
    for (const Resource& r : resources_) {
      if (r.type == Id(type) && r.name == Id(name)) return &r;
    }
    return nullptr;
  }
  std::vector<Resource> resources_;
};

TEST_F(Resources, ExactlyTheExpectedIdsAllInUsEnglish) {
  std::set<std::pair<uint16_t, uint16_t>> ids;
  for (const Resource& r : resources_) {
    ASSERT_TRUE(std::holds_alternative<uint16_t>(r.type));
    ASSERT_TRUE(std::holds_alternative<uint16_t>(r.name));
    ids.emplace(std::get<uint16_t>(r.type), std::get<uint16_t>(r.name));
    EXPECT_EQ(r.language, kEnglishUs);
  }
  const std::set<std::pair<uint16_t, uint16_t>> expected = {
      {kIcon, 1}, {kIcon, 2},          {kIcon, 3},    {kIcon, 4},    {kIcon, 5},
      {kIcon, 6}, {kGroupIcon, 32512}, {kVersion, 1}, {kManifest, 1}};
  EXPECT_EQ(ids, expected);
  // The set collapses duplicate ids, so comparing the entry count as well catches a resource that
  // is present twice.
  EXPECT_EQ(resources_.size(), expected.size());
}

TEST_F(Resources, IconGroupListsImagesOneToSixAsInTheIco) {
  const Resource* group = find(kGroupIcon, 32512);
  ASSERT_TRUE(group);
  const std::string& g = group->data;
  ASSERT_GE(g.size(), 6u);
  EXPECT_EQ(le16(g, 0), 0u);
  EXPECT_EQ(le16(g, 2), 1u);
  ASSERT_EQ(le16(g, 4), 6u);
  ASSERT_EQ(g.size(), 6u + 6 * 14);

  const std::string ico = read_file(std::string(NUVREL_ICON_DIR) + "/icon.ico");
  const uint32_t sizes[] = {32, 16, 24, 48, 64, 0};
  for (uint16_t i = 0; i < 6; ++i) {
    // Group entries are 14 bytes, two shorter than the ICO's, because their last field is a 16-bit
    // resource id instead of a 32-bit file offset; entry 5 starts at byte 76.
    const std::size_t entry = 6 + 14 * i;
    SCOPED_TRACE("entry " + std::to_string(i));
    EXPECT_EQ(static_cast<uint8_t>(g[entry]), sizes[i]);
    EXPECT_EQ(static_cast<uint8_t>(g[entry + 1]), sizes[i]);
    EXPECT_EQ(le16(g, entry + 4), 1u);   // planes
    EXPECT_EQ(le16(g, entry + 6), 32u);  // bits per pixel
    EXPECT_EQ(le16(g, entry + 12), i + 1u);
    const Resource* image = find(kIcon, i + 1);
    ASSERT_TRUE(image);
    // The byte count at offset 8 must equal the length of the icon resource that the entry names.
    EXPECT_EQ(le32(g, entry + 8), image->data.size());
    // The image is the ico's image of that position, PNG-compressed.
    const std::string from_ico = ico.substr(le32(ico, 6 + 16 * i + 12), le32(ico, 6 + 16 * i + 8));
    EXPECT_EQ(image->data, from_ico);
    EXPECT_EQ(image->data.substr(0, 8), "\x89PNG\r\n\x1a\n");
  }
}

TEST_F(Resources, VersionBlock) {
  const Resource* version = find(kVersion, 1);
  ASSERT_TRUE(version);
  const VersionNode root = parse_version_node(version->data, 0);
  EXPECT_EQ(root.key, u"VS_VERSION_INFO");
  // The fixed block is 52 bytes, or thirteen 32-bit fields, and the table below checks the first
  // eleven in order.
  ASSERT_EQ(root.value.size(), 52u);
  const std::string& f = root.value;
  const std::pair<const char*, uint32_t> fixed[] = {{"signature", 0xFEEF04BD},
                                                    {"structure version", 0x00010000},
                                                    {"file version high", 0x00020000},
                                                    {"file version low", 0},
                                                    {"product version high", 0x00020000},
                                                    {"product version low", 0},
                                                    {"flags mask", 0x3F},
                                                    {"flags", 0},
                                                    {"operating system", 0x40004},
                                                    {"file type (application)", 1},
                                                    {"subtype", 0}};
  for (std::size_t i = 0; i < std::size(fixed); ++i) {
    EXPECT_EQ(le32(f, 4 * i), fixed[i].second) << fixed[i].first;
  }

  const VersionNode* strings = child(root, u"StringFileInfo");
  ASSERT_TRUE(strings);
  ASSERT_EQ(strings->children.size(), 1u);
  const VersionNode& table = strings->children[0];
  EXPECT_EQ(table.key, u"000004b0");
  std::map<std::u16string, std::u16string> values;
  for (const VersionNode& v : table.children) {
    EXPECT_EQ(v.type, 1) << "text values";
    values[v.key] = text_value(v);
  }
  const std::map<std::u16string, std::u16string> expected = {
      {u"CompanyName", u"Nuvrel"}, {u"FileDescription", u"Nuvrel"},
      {u"FileVersion", u"2.0.0"},  {u"LegalCopyright", u"Copyright \u00A9 2026 Nuvrel"},
      {u"ProductName", u"Nuvrel"}, {u"ProductVersion", u"2.0.0"}};
  EXPECT_EQ(values, expected);

  const VersionNode* vars = child(root, u"VarFileInfo");
  ASSERT_TRUE(vars);
  const VersionNode* translation = child(*vars, u"Translation");
  ASSERT_TRUE(translation);
  EXPECT_EQ(translation->value, std::string("\x00\x00\xB0\x04", 4));
}

TEST_F(Resources, ManifestDeclaresOnlyCommonControlsSix) {
  const Resource* manifest = find(kManifest, 1);
  ASSERT_TRUE(manifest);
  const std::string& text = manifest->data;
  EXPECT_EQ(text, read_file(std::string(NUVREL_ICON_DIR) + "/nuvrel.manifest"));

  // Element names in order of appearance.
  std::vector<std::string> elements;
  // Visits each '<' and skips closing tags and declarations; the element name runs up to the first
  // space, slash, '>' or newline, so "<dependency>" gives "dependency".
  for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
    if (text[at + 1] == '/' || text[at + 1] == '?') continue;
    const std::size_t end = text.find_first_of(" />\n", at + 1);
    elements.push_back(text.substr(at + 1, end - at - 1));
  }
  const std::vector<std::string> expected = {"assembly", "dependency", "dependentAssembly",
                                             "assemblyIdentity"};
  EXPECT_EQ(elements, expected);
  // Each attribute only has to occur somewhere in the text, not on a particular element.
  for (const char* attribute :
       {"type=\"win32\"", "name=\"Microsoft.Windows.Common-Controls\"", "version=\"6.0.0.0\"",
        "processorArchitecture=\"*\"", "publicKeyToken=\"6595b64144ccf1df\"", "language=\"*\""}) {
    EXPECT_NE(text.find(attribute), std::string::npos) << attribute;
  }
}

}  // namespace
}  // namespace nuvrel
