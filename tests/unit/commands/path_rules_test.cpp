/*
 * Table-driven checks of the Windows and POSIX path helpers: normalize, join, resolve, basename,
 * extname, dirname and is_absolute. Most cases go through check_table. It feeds each input to a
 * callable that returns a Result, then compares the value or expects a failure. normalize returns
 * a plain string, so ok wraps it into a successful Result and it can share the same runner. The
 * tests keep no state between them.
 */
#include "host/commands/path_windows.h"

#include <gtest/gtest.h>

namespace nuvrel::host::paths {
namespace {

// One row of a table: the input path and the wanted output. Both are borrowed C strings, so rows
// only point at literals.
struct Case {
  const char* in;
  const char* out;
};

// "!" marks a failure with the usual text for that operation.
template <class F>
void check_table(const char* what, F f, std::initializer_list<Case> cases) {
  for (const auto& c : cases) {
    auto r = f(c.in);
    // The text is compared through string_view, so the row's content is compared rather than its
    // pointer.
    if (std::string_view(c.out) == "!") {
      // The failure message dereferences r only when it unexpectedly succeeded, so an error Result
      // is never read as a value.
      EXPECT_FALSE(r.ok()) << what << "(" << c.in << ") gave " << (r.ok() ? *r : "");
    } else {
      // ASSERT ends this check_table call at the first unexpected error, so the dereference on the
      // next line never touches a failed Result.
      ASSERT_TRUE(r.ok()) << what << "(" << c.in << "): " << r.error();
      EXPECT_EQ(*r, c.out) << what << "(" << c.in << ")";
    }
  }
}

// This relies on Result being implicitly constructible from std::string, which makes it a success
// holding s.
Result<std::string> ok(std::string s) { return s; }

TEST(WindowsPathTest, Normalize) {
  check_table("normalize", [](const char* p) { return ok(windows::normalize(p)); },
              {{"a/b/../c/", "a\\c\\"},
               {".", "."},
               {"", ""},
               {"..", ".."},
               {"a/..", "."},
               {"../a", "a"},
               {"C:\\x\\..\\..\\y", "C:\\y"},
               {"C:/a/./b", "C:\\a\\b"},
               {"C:", "C:"},
               {"C:a\\..\\b", "C:b"},
               {"\\a\\\\b\\", "\\a\\b\\"},
               {"\\\\srv\\share\\a\\..", "\\\\srv\\share\\"},
               {"//srv/share/x", "\\\\srv\\share\\x"},
               {"\\\\?\\C:\\a\\.\\b", "C:\\a\\b"},
               {"\\\\?\\UNC\\srv\\share\\x", "\\\\srv\\share\\x"}});
}

// Parts are joined and then normalized. An empty list or all-empty parts give ".", and climbing
// past the start also ends at "." (a, .., .. gives ".").
TEST(WindowsPathTest, Join) {
  using V = std::vector<std::string>;
  EXPECT_EQ(windows::join(V{"a", "b/", "../c"}), "a\\c");
  EXPECT_EQ(windows::join(V{}), ".");
  EXPECT_EQ(windows::join(V{"", ""}), ".");
  EXPECT_EQ(windows::join(V{"C:\\", "x", "y.txt"}), "C:\\x\\y.txt");
  EXPECT_EQ(windows::join(V{"a", "..", ".."}), ".");
}

// Parts apply on top of the base, and an absolute part such as "D:\x" restarts from itself. With
// no parts the base comes back unchanged, and ".." cannot climb above a drive root.
TEST(WindowsPathTest, Resolve) {
  using V = std::vector<std::string>;
  EXPECT_EQ(windows::resolve("C:\\work", V{"a", "..\\b"}), "C:\\work\\b");
  EXPECT_EQ(windows::resolve("C:\\work", V{"a", "D:\\x", "y"}), "D:\\x\\y");
  EXPECT_EQ(windows::resolve("C:\\work", V{}), "C:\\work");
  EXPECT_EQ(windows::resolve("C:\\", V{"..", ".."}), "C:\\");
}

// A trailing separator or "." is skipped before the last name is taken. A root, an empty path, or
// a path ending in ".." has no basename.
TEST(WindowsPathTest, Components) {
  check_table("basename", [](const char* p) { return windows::basename(p, std::nullopt); },
              {{"C:\\dir\\file.txt", "file.txt"},
               {"a/b/", "b"},
               {"a\\.", "a"},
               {"C:\\", "!"},
               {"", "!"},
               {"a\\..", "!"}});
  // The suffix is cut only when it matches the end exactly: ".txt" gives "file", "txt" gives
  // "file.", and ".png" leaves "file.txt" unchanged.
  auto file = windows::basename("C:\\dir\\file.txt", ".txt");
  ASSERT_TRUE(file);
  EXPECT_EQ(*file, "file");
  auto no_dot = windows::basename("C:\\dir\\file.txt", "txt");
  ASSERT_TRUE(no_dot);
  EXPECT_EQ(*no_dot, "file.");
  auto other = windows::basename("C:\\dir\\file.txt", ".png");
  ASSERT_TRUE(other);
  EXPECT_EQ(*other, "file.txt");

  // extname already takes one argument and returns a Result, so it is passed directly. The
  // extension comes back without its dot. A leading-dot name and a dot in a directory name do not
  // count.
  check_table("extname", windows::extname,
              {{"C:\\dir\\file.txt", "txt"},
               {"C:\\dir\\file", "!"},
               {"C:\\dir\\.hidden", "!"},
               {"a.tar.gz", "gz"},
               {"C:\\dir.d\\file", "!"},
               {"", "!"}});
  // The failure text itself is checked here, not only the failure.
  EXPECT_EQ(windows::extname("C:\\dir\\file").error(), "path does not have an extension");

  // The parent of a single relative name is the empty string, not ".". The parent of a file at a
  // drive or share root keeps that root's trailing separator.
  check_table("dirname", windows::dirname,
              {{"C:\\dir\\file.txt", "C:\\dir"},
               {"C:\\file", "C:\\"},
               {"C:\\", "!"},
               {"a", ""},
               {"a/b/", "a"},
               {"a\\.\\b", "a"},
               {"\\\\srv\\share\\x", "\\\\srv\\share\\"},
               {"", "!"}});
  EXPECT_EQ(windows::dirname("C:\\").error(), "path does not have a parent");
  EXPECT_EQ(windows::basename("", std::nullopt).error(), "path does not have a basename");
}

TEST(WindowsPathTest, IsAbsolute) {
  const std::pair<const char*, bool> cases[] = {
      {"C:\\x", true},        {"c:/x", true}, {"\\\\srv\\share\\x", true},
      {"\\\\?\\C:\\x", true}, {"C:x", false}, {"\\x", false},
      {"x", false},           {"", false},    {"/x", false}};
  for (auto [p, abs] : cases) EXPECT_EQ(windows::is_absolute(p), abs) << p;
}

// Under POSIX rules a backslash is an ordinary character, repeated slashes collapse, and ".." at
// the root is dropped ("/../x" gives "/x").
TEST(PosixPathTest, Normalize) {
  check_table("normalize", [](const char* p) { return ok(posix::normalize(p)); },
              {{"a/b/../c/", "a/c/"},
               {".", "."},
               {"", ""},
               {"..", ".."},
               {"/", "/"},
               {"//a//b/", "/a/b/"},
               {"/../x", "/x"},
               {"a\\b", "a\\b"},
               {"./a/./b", "a/b"}});
}

// "x." succeeds with an empty extension, while a dotfile such as ".bashrc" has none. The parent of
// "/./a" is "/", and a Windows drive path is not absolute here.
TEST(PosixPathTest, JoinResolveAndParts) {
  using V = std::vector<std::string>;
  EXPECT_EQ(posix::join(V{"a", "b/", "../c"}), "a/c");
  EXPECT_EQ(posix::join(V{}), ".");
  EXPECT_EQ(posix::join(V{"/", "etc"}), "/etc");
  EXPECT_EQ(posix::resolve("/home/u", V{"a", "../b"}), "/home/u/b");
  EXPECT_EQ(posix::resolve("/home/u", V{"a", "/etc", "x"}), "/etc/x");
  EXPECT_EQ(posix::resolve("/", V{"..", "..", "x"}), "/x");
  check_table("dirname", posix::dirname,
              {{"/a/b", "/a"}, {"/a", "/"}, {"/", "!"}, {"a", ""}, {"a/b/", "a"}, {"/./a", "/"}});
  check_table("extname", posix::extname,
              {{"/a/b.txt", "txt"}, {"/a/.bashrc", "!"}, {"/a/b", "!"}, {"x.", ""}});
  check_table("basename", [](const char* p) { return posix::basename(p, std::nullopt); },
              {{"/a/b.txt", "b.txt"}, {"/", "!"}, {"a/..", "!"}, {"b/", "b"}});
  EXPECT_TRUE(posix::is_absolute("/x"));
  EXPECT_FALSE(posix::is_absolute("x/"));
  EXPECT_FALSE(posix::is_absolute("C:\\x"));
}

}  // namespace
}  // namespace nuvrel::host::paths
