/*
 * Tests the asset provider built from table descriptors: exact-match lookup, decompression on
 * every read, iteration over the stored compressed bytes, and the policy hash lists per page. The
 * last two tests check the table compiled into this build against the front-end folder it was made
 * from.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "asset_table_source.h"
#include "context/assets.h"
#include "test_support.h"

namespace nuvrel {
namespace {

using testing::brotli;
using testing::TestTable;

// Lookup compares bytes exactly: no case folding, no added or removed slashes, and a trailing NUL
// counts as part of the key.
TEST(AssetTable, LooksUpWholePathsExactly) {
  TestTable table({{"/index.html", "<p>home</p>"}, {"/js/app.js", "run()"}, {"/A.txt", "upper"}});
  auto assets = make_asset_provider(table.descriptor());

  struct Case {
    std::string_view path;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"/index.html", "<p>home</p>"},
      {"/js/app.js", "run()"},
      {"/A.txt", "upper"},
      {"index.html", std::nullopt},  // no leading "/"
      {"/INDEX.HTML", std::nullopt},
      {"/Index.html", std::nullopt},
      {"/a.txt", std::nullopt},
      {"/", std::nullopt},
      {"", std::nullopt},
      {"/index.htm", std::nullopt},
      {"/index.html ", std::nullopt},
      {"/index.html/", std::nullopt},
      {"//index.html", std::nullopt},
      {"/js/", std::nullopt},
      {"/js", std::nullopt},
      {std::string_view("/index.html\0", 12), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(assets->get(c.path), c.expected) << "path: " << c.path;
  }
}

// Only a complete stream with nothing after it decompresses. Half a stream, a stream one byte
// short, an empty value, plain text, and a valid stream with extra bytes appended all read as
// absent.
TEST(AssetTable, StoredBytesThatDoNotDecompressCountAsAbsent) {
  const std::string content(5000, 'x');
  const std::string good = brotli(content + "tail");
  const std::pair<std::string, std::string> entries[] = {
      {"/good", good},
      {"/truncated", good.substr(0, good.size() / 2)},
      {"/one-byte-short", good.substr(0, good.size() - 1)},
      {"/empty", ""},
      {"/garbage", "this is not brotli at all"},
      {"/trailing", good + "extra"},
      {"/plain-html", "<!DOCTYPE html>"},
  };
  auto table = TestTable::raw({std::begin(entries), std::end(entries)});
  auto assets = make_asset_provider(table.descriptor());
  EXPECT_EQ(assets->get("/good"), content + "tail");
  for (const auto& [path, bytes] : entries) {
    if (path == "/good") continue;
    EXPECT_EQ(assets->get(path), std::nullopt) << path;
  }
}

// Each get returns a fresh string, so editing one result leaves later reads unchanged.
TEST(AssetTable, EveryGetDecompressesAgain) {
  // Large enough to need several output chunks.
  std::string content;
  // 20000 comma-terminated numbers make a body long enough that decompression produces several
  // output chunks.
  for (int i = 0; i < 20000; ++i) content += std::to_string(i * 7919 % 10007) + ",";
  TestTable table({{"/big.csv", content}});
  auto assets = make_asset_provider(table.descriptor());
  auto first = assets->get("/big.csv");
  ASSERT_TRUE(first);
  first->assign("changed by the caller");
  EXPECT_EQ(assets->get("/big.csv"), content);
  EXPECT_EQ(assets->get("/big.csv"), content);
}

// iterate yields each path with its compressed bytes; decompressing those must give what get
// returns, and they must differ from it.
TEST(AssetTable, IterateYieldsEveryEntryAsStored) {
  TestTable table({{"/b.css", "b{}"}, {"/a.js", "a()"}});
  auto assets = make_asset_provider(table.descriptor());
  auto all = assets->iterate();
  ASSERT_EQ(all.size(), 2u);
  for (const auto& [path, stored] : all) {
    EXPECT_EQ(brotli_decompress(stored), assets->get(path)) << path;
    EXPECT_NE(stored, *assets->get(path)) << "bytes must be the compressed ones";
  }
}

// A descriptor without hash lists gives an empty list. With lists, a page gets the common hashes
// first, then its own in the order given. The page key matches exactly, so "/INDEX.html" gets only
// the common ones.
TEST(AssetTable, PolicyHashesAreTheCommonListThenThePagesOwn) {
  TestTable table({{"/index.html", "x"}, {"/other.html", "y"}});
  const CspHash common[] = {{CspHash::Kind::Script, "'sha256-common'"}};
  const CspHash index_hashes[] = {{CspHash::Kind::Style, "'sha256-style'"},
                                  {CspHash::Kind::Script, "'sha256-script'"}};
  const PageCspHashes pages[] = {{"/index.html", index_hashes}};

  auto empty = make_asset_provider(table.descriptor());
  EXPECT_TRUE(empty->policy_hashes("/index.html").empty());

  auto assets = make_asset_provider(table.descriptor(common, pages));
  struct Case {
    std::string_view path;
    std::vector<CspHash> expected;
  };
  const Case cases[] = {
      {"/index.html", {common[0], index_hashes[0], index_hashes[1]}},
      {"/other.html", {common[0]}},
      {"/INDEX.html", {common[0]}},
  };
  for (const Case& c : cases) EXPECT_EQ(assets->policy_hashes(c.path), c.expected) << c.path;
}

// The table compiled into this build.

std::string read_text(const std::filesystem::path& path) {
  // Binary mode keeps line endings as stored, so the comparison with the table is byte for byte.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

TEST(BuiltAssetTable, HoldsEveryFileOfTheFrontEndFolderAtBestQuality) {
  namespace fs = std::filesystem;
  auto assets = make_asset_provider(asset_table_descriptor());
  std::set<std::string> expected;
  // Expected keys are "/" plus each regular file's path relative to the folder, with forward
  // slashes.
  for (const auto& file : fs::recursive_directory_iterator(NUVREL_ASSET_TABLE_SOURCE)) {
    if (file.is_regular_file()) {
      expected.insert("/" +
                      file.path().lexically_relative(NUVREL_ASSET_TABLE_SOURCE).generic_string());
    }
  }
  std::set<std::string> found;
  for (const auto& [path, stored] : assets->iterate()) {
    found.emplace(path);
    auto content = assets->get(path);
    ASSERT_TRUE(content) << path;
    // Stored bytes must equal the test helper's compression of the content, which the message
    // calls the best quality.
    EXPECT_EQ(stored, brotli(*content)) << path << " is not compressed at the best quality";
    // HTML files are checked for presence and compression only, not compared with the file on
    // disk.
    if (!path.ends_with(".html")) {
      EXPECT_EQ(*content, read_text(std::string(NUVREL_ASSET_TABLE_SOURCE) + std::string(path)))
          << path;
    }
  }
  EXPECT_EQ(found, expected);
}

// Runs only when the build embeds the source tree's own front-end folder. That folder must yield a
// single page whose configured remote address has been substituted into both the link and the
// redirect script.
TEST(BuiltAssetTable, FallbackPageForwardsToTheRemoteApplication) {
  if (std::filesystem::path(NUVREL_ASSET_TABLE_SOURCE) !=
      std::filesystem::path(NUVREL_SOURCE_DIR "/frontend")) {
    GTEST_SKIP() << "this build embeds another front-end folder";
  }
  auto assets = make_asset_provider(asset_table_descriptor());
  ASSERT_EQ(assets->iterate().size(), 1u);
  auto page = assets->get("/index.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(assets->get("/index.html"), page);

  const std::string remote = NUVREL_REMOTE_URL;
  const std::string expected_parts[] = {
      "<!DOCTYPE html>",
      "<html lang=\"fr\">",
      "<meta charset=\"utf-8\">",
      "content=\"width=device-width, initial-scale=1.0\"",
      "<title>Nuvrel</title>",
      "background: #11141d",
      "color: #e9ecf4",
      "font-family: \"Segoe UI\", system-ui, sans-serif",
      "place-items: center",
      "width: 44px; height: 44px",
      "margin: 0 auto 16px",
      "border: 3px solid rgba(139,92,246,.25)",
      "border-top-color: #8b5cf6",
      "animation: spin .7s linear infinite",
      "rotate(360deg)",
      "a { color: #8b5cf6; }",
      "tolvane.conf.json",
      "<p>Connexion \xC3\xA0 Nuvrel\xE2\x80\xA6</p>",
      "<a href=\"" + remote + "\">Ouvrir Nuvrel</a>",
      "location.replace(\"" + remote + "\"); }, 1200);",
  };
  for (const std::string& part : expected_parts) {
    EXPECT_NE(page->find(part), std::string::npos) << "missing: " << part;
  }
  // No "@NUVREL_" placeholder may survive substitution.
  EXPECT_EQ(page->find("@NUVREL_"), std::string::npos);
  // The maintainers' comment comes first in the body, before the visible block.
  EXPECT_LT(page->find("<body>"), page->find("<!--"));
  EXPECT_LT(page->find("<!--"), page->find("class=\"spinner\""));
  EXPECT_LT(page->find("class=\"spinner\""), page->find("Connexion"));
  EXPECT_LT(page->find("Connexion"), page->find("Ouvrir Nuvrel"));
  EXPECT_LT(page->find("Ouvrir Nuvrel"), page->find("<script>"));

  // Lookups stay exact here too: no leading slash, or different case, gives nothing.
  EXPECT_EQ(assets->get("index.html"), std::nullopt);
  EXPECT_EQ(assets->get("/INDEX.HTML"), std::nullopt);
  EXPECT_TRUE(assets->policy_hashes("/index.html").empty());
}

}  // namespace
}  // namespace nuvrel
