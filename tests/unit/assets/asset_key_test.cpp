/*
 * Checks that asset_key turns request paths into table keys. Each case pairs an input with the
 * exact key expected, and a second test checks that a very long path is kept whole rather than cut
 * short.
 */
#include "host/assets/asset_key.h"

#include <gtest/gtest.h>

namespace nuvrel::host {
namespace {

TEST(AssetKey, WindowsPathComponents) {
  struct Case {
    std::string_view path, key;
  };
  // Both slash kinds split segments, repeated separators and "." segments drop out, and an
  // unrooted path goes under "/". Drive, UNC and device prefixes keep their backslashes while the
  // rest switches to "/", invalid bytes become the three-byte replacement sequence, and an
  // embedded NUL stays.
  const Case cases[] = {
      {"index.html", "/index.html"},
      {"/index.html", "/index.html"},
      {"\\index.html", "/index.html"},
      {"//index.html", "/index.html"},
      {"/\\/index.html", "/index.html"},
      {"a//b/./c", "/a/b/c"},
      {"a\\b\\c", "/a/b/c"},
      {"a/b/", "/a/b"},
      {"a/b/.", "/a/b"},
      {"./a", "/a"},
      {"", "/"},
      {"/", "/"},
      {"\\", "/"},
      {".", "/"},
      {"../secret", "/../secret"},  // ".." is kept, never resolved
      {"a/../b", "/a/../b"},
      {"a/..", "/a/.."},
      {"...", "/..."},
      {"a.b/c.d", "/a.b/c.d"},
      {"C:\\dir\\file", "C:/dir/file"},
      {"C:/dir/file", "C:/dir/file"},
      {"C:dir", "/C:dir"},  // no root: placed under it
      {"\\\\server\\share\\file", "\\\\server\\share/file"},
      {"\\\\server\\share", "\\\\server\\share"},
      {"\\\\?\\C:\\file", "\\\\?\\C:/file"},
      {"\\\\?\\UNC\\server\\share\\file", "\\\\?\\UNC\\server\\share/file"},
      {"\\\\.\\pipe\\name", "\\\\.\\pipe/name"},
      {"\\\\\\index.html", "/index.html"},
      {"espace à l'œil", "/espace à l'œil"},
      {"bad\xff\xfe.html", "/bad\xEF\xBF\xBD\xEF\xBF\xBD.html"},
      {std::string_view("nul\0byte", 8), std::string_view("/nul\0byte", 9)},
  };
  for (const Case& c : cases) EXPECT_EQ(asset_key(c.path), c.key) << "path: " << c.path;
}

TEST(AssetKey, VeryLongPathsStayWhole) {
  std::string path;
  for (int i = 0; i < 20000; ++i) path += "seg/./";
  std::string key = asset_key(path);
  // Each "seg/./" leaves one "seg". The key is a leading slash, then 20000 "seg" joined by 19999
  // slashes: 1 + 60000 + 19999 = 80000.
  EXPECT_EQ(key.size(), 1 + 20000 * 4 - 1);
  EXPECT_TRUE(key.starts_with("/seg/seg/"));
  EXPECT_TRUE(key.ends_with("/seg"));
}

}  // namespace
}  // namespace nuvrel::host
