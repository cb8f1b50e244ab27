/*
 * Runs handle_asset_request against a provider built from a small in-memory table, comparing
 * status, body and the ordered header list. The tests cover how a URL becomes a lookup and which
 * fallback answers it, method independence, header ordering, and hostile paths that fall back to
 * the index page. They also cover the 500 answer when even the index is unusable, the origin and
 * address helpers, the table compiled into the build, and the insertion of script and style nonces
 * and hashes into a configured policy.
 */
#include "host/assets/asset_scheme.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "asset_table_source.h"
#include "test_support.h"

namespace nuvrel::host {
namespace {

using testing::TestTable;

// The index page body: every request with no matching entry expects exactly these bytes. The
// leading doctype is what makes sniffing report text/html for fallback answers.
const std::string kPage = "<!DOCTYPE html>\n<html lang=\"fr\"><body>fallback</body></html>\n";
// Passed in as the allowed origin; every answer must echo it verbatim in
// Access-Control-Allow-Origin.
const std::string kOrigin = "https://app.nuvrel.fr";

// Method defaults to GET; the two empty braces value-initialize the request's remaining members.
http::Request request(std::string url, std::string method = "GET") {
  return {std::move(method), std::move(url), {}, {}};
}

// Returns the entries in order, so comparisons catch reordered headers as well as missing ones.
std::vector<http::Headers::Entry> headers_of(const http::Response& response) {
  return response.headers.entries();
}

class AssetScheme : public ::testing::Test {
 protected:
  // Keys carry a leading "/" as asset_key produces them. "/guide.html" and "/guide/index.html"
  // both exist to show which try wins. "/feed.json.html" shows the type comes from the requested
  // path, and the PNG, BOM and invalid-byte entries exercise sniffing and byte repair.
  TestTable table_{{{"/index.html", kPage},
                    {"/app.css", "body { color: red }"},
                    {"/docs/index.html", "<p>docs</p>"},
                    {"/about.html", "<html>about</html>"},
                    {"/guide.html", "<p>guide page</p>"},
                    {"/guide/index.html", "<p>guide folder</p>"},
                    {"/logo.svg", "<?xml version=\"1.0\"?><svg/>"},
                    {"/data.json", "{\"a\": 1}"},
                    {"/feed.json.html", "{\"via\": \"page\"}"},
                    {"/image.png", "\x89PNG\r\n\x1a\nrest"},
                    {"/with space.txt", "spaced"},
                    {"/caf\xC3\xA9.txt", "accent"},
                    {"/bom.js", "\xEF\xBB\xBFrun()"},
                    {"/broken.html", "<p>bad \xff\xfe bytes</p>"}}};
  // Members initialize in declaration order, so table_ must stay declared above assets_, whose
  // initializer reads table_.descriptor().
  std::unique_ptr<AssetProvider> assets_ = make_asset_provider(table_.descriptor());
  // Default settings add no policy and no extra headers; individual tests change it before calling
  // get.
  AssetSecurity security_;

  http::Response get(std::string path) {
    return handle_asset_request(request("tolvane://localhost" + path), *assets_, security_,
                                kOrigin);
  }
};

// The comments show the lookup order: the key itself, then key + ".html", then key +
// "/index.html", then "/index.html". "/docs" misses "/docs" and "/docs.html", then finds
// "/docs/index.html". "/app.js" misses all three and gets the index page, typed by sniffing it.
TEST_F(AssetScheme, RequestAddressesAndTheirAnswers) {
  struct Case {
    std::string url;
    std::string body;
    std::string type;
  };
  // Query and fragment are cut before lookup, and percent escapes (including encoded separators)
  // are decoded before the key is built. "/image.png" is typed image/png although the extension
  // table has no ".png", and an address on another host or with an empty path lands on the index
  // page.
  const Case cases[] = {
      {"tolvane://localhost", kPage, "text/html"},
      {"tolvane://localhost/", kPage, "text/html"},
      {"tolvane://localhost/index.html", kPage, "text/html"},
      {"tolvane://localhost/index.html?x=1#top", kPage, "text/html"},
      {"tolvane://localhost/index.html#frag?notquery", kPage, "text/html"},
      {"tolvane://localhost?only=query", kPage, "text/html"},
      {"tolvane://localhost/index", kPage, "text/html"},        // second try
      {"tolvane://localhost/app.js", kPage, "text/html"},       // fourth try, sniffed
      {"tolvane://localhost/missing.css", kPage, "text/html"},  // sniffed, not from ".css"
      {"tolvane://localhost//index.html", kPage, "text/html"},
      {"tolvane://localhost/\\index.html", kPage, "text/html"},
      {"tolvane://localhost/%69ndex.html", kPage, "text/html"},
      {"tolvane://localhost/%2Findex.html", kPage, "text/html"},
      {"tolvane://localhost/%5Cindex.html", kPage, "text/html"},
      {"tolvane://localhost/./index.html", kPage, "text/html"},
      {"tolvane://localhost/app.css", "body { color: red }", "text/css"},
      {"tolvane://localhost/app.css/", "body { color: red }", "text/css"},
      {"tolvane://localhost/app.css#top", "body { color: red }", "text/css"},
      {"tolvane://localhost/app.css?v=2#top", "body { color: red }", "text/css"},
      // The type follows the requested path, not the key that matched.
      {"tolvane://localhost/feed.json", "{\"via\": \"page\"}", "application/json"},
      {"tolvane://localhost/docs", "<p>docs</p>", "text/html"},  // third try
      {"tolvane://localhost/docs/", "<p>docs</p>", "text/html"},
      {"tolvane://localhost/about", "<html>about</html>", "text/html"},
      {"tolvane://localhost/guide", "<p>guide page</p>",
       "text/html"},  // ".html" before "/index.html"
      {"tolvane://localhost/guide/", "<p>guide page</p>", "text/html"},
      {"tolvane://localhost/logo.svg", "<?xml version=\"1.0\"?><svg/>", "image/svg+xml"},
      {"tolvane://localhost/data.json", "{\"a\": 1}", "application/json"},
      {"tolvane://localhost/image.png", "\x89PNG\r\n\x1a\nrest", "image/png"},
      {"tolvane://localhost/with%20space.txt", "spaced", "text/plain"},
      {"tolvane://localhost/caf%C3%A9.txt", "accent", "text/plain"},
      {"tolvane://localhost/bom.js", "\xEF\xBB\xBFrun()",
       "text/javascript"},  // text/plain falls back
      {"tolvane://localhost/broken.html", "<p>bad \xEF\xBF\xBD\xEF\xBF\xBD bytes</p>", "text/html"},
      {"tolvane://localhost/../index.html", kPage, "text/html"},  // "/../index.html" is no entry
      {"http://tolvane.localhost/app.css", kPage, "text/html"},   // not rewritten: empty path
      {"tolvane://other/app.css", kPage, "text/html"},
      {"", kPage, "text/html"},
  };
  for (const Case& c : cases) {
    http::Response response = handle_asset_request(request(c.url), *assets_, security_, kOrigin);
    EXPECT_EQ(response.status, 200) << c.url;
    EXPECT_EQ(response.body, c.body) << c.url;
    // With default security only these two headers appear, in this order, and there is no policy
    // header.
    const std::vector<http::Headers::Entry> expected = {{"Access-Control-Allow-Origin", kOrigin},
                                                        {"Content-Type", c.type}};
    EXPECT_EQ(headers_of(response), expected) << c.url;
  }
}

// The method, the request body and the request's Origin header are ignored. Each answer must equal
// the one a plain GET produced, including for "/nothing", which falls back to the index.
TEST_F(AssetScheme, EveryMethodGetsTheSameAnswer) {
  for (const char* path : {"/", "/app.css", "/nothing"}) {
    const http::Response expected = get(path);
    for (const char* method : {"POST", "OPTIONS", "PUT", "DELETE", "HEAD", "BREW", ""}) {
      http::Request r = request(std::string("tolvane://localhost") + path, method);
      // A foreign Origin does not change the echoed value: the allowed origin comes from the
      // kOrigin argument, not from the request.
      r.headers.add("Origin", "https://evil.test");
      r.body = "ignored";
      http::Response response = handle_asset_request(r, *assets_, security_, kOrigin);
      EXPECT_EQ(response.status, expected.status) << method << path;
      EXPECT_EQ(response.body, expected.body) << method << path;
      EXPECT_EQ(headers_of(response), headers_of(expected)) << method << path;
    }
  }
}

// Configured headers keep the order they were added in and come before the two headers the handler
// sets itself.
TEST_F(AssetScheme, ConfiguredResponseHeadersComeFirst) {
  security_.response_headers.add("Cross-Origin-Opener-Policy", "same-origin");
  security_.response_headers.add("X-Extra", "1");
  const std::vector<http::Headers::Entry> expected = {{"Cross-Origin-Opener-Policy", "same-origin"},
                                                      {"X-Extra", "1"},
                                                      {"Access-Control-Allow-Origin", kOrigin},
                                                      {"Content-Type", "text/css"}};
  EXPECT_EQ(headers_of(get("/app.css")), expected);
}

// Bad input of every kind still gets one well-formed answer.
TEST_F(AssetScheme, HostileAddressesGetWellFormedAnswers) {
  // 200000 bytes in one segment, and 5000 ".." segments (15000 bytes), test length and depth
  // rather than content.
  const std::string long_path(200000, 'a');
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "../";
  // Malformed or partial percent escapes, encoded NULs and dots, Windows roots and invalid byte
  // sequences all miss the table. They must still get the index page, not an error status.
  const std::string cases[] = {
      "/%",
      "/%%",
      "/%zz",
      "/%f",
      "/%C3",
      "/%ff%fe",
      "/%00",
      "/%00index.html",
      std::string("/nul\0byte", 9),
      "/..",
      "/../../etc/passwd",
      "/..%2F..%2Fetc%2Fpasswd",
      "/%2e%2e/%2e%2e/x",
      "/\\\\",
      "/\\\\server\\share\\x",
      "/\\\\?\\C:\\x",
      "/C:\\Windows",
      "/" + long_path,
      "/" + deep,
      "/\xff\xfe",
      "/\xc0\xaf",
      "/////",
      "/\\/\\/",
  };
  for (const std::string& path : cases) {
    http::Response response = get(path);
    // Only the first 40 bytes go into a failure message, so the long cases stay readable.
    EXPECT_EQ(response.status, 200) << path.substr(0, 40);
    EXPECT_EQ(response.body, kPage) << path.substr(0, 40);
    // get is used here for the header values only; their order is checked by the earlier tests.
    EXPECT_EQ(response.headers.get("Content-Type"), "text/html");
    EXPECT_EQ(response.headers.get("Access-Control-Allow-Origin"), kOrigin);
  }
}

// When "/index.html" is unusable the answer is 500 with a text body naming the path that was asked
// for. The name has the query and fragment removed, escapes decoded, "%zz" kept literally, and an
// empty path reported as "index.html".
TEST(AssetSchemeMissing, NotEvenIndexHtmlGives500) {
  // Stored through TestTable::raw, so these plain bytes are handed to decompression and fail.
  const std::string good_but_broken = "this is not brotli";
  struct Case {
    std::string url;
    std::string body;
  };
  const Case cases[] = {
      {"tolvane://localhost", "asset not found: index.html"},
      {"tolvane://localhost/", "asset not found: index.html"},
      {"tolvane://localhost/app.js?x#y", "asset not found: app.js"},
      {"tolvane://localhost//a/b/", "asset not found: /a/b"},
      {"tolvane://localhost/caf%C3%A9", "asset not found: caf\xC3\xA9"},
      {"tolvane://localhost/%ff", "asset not found: \xEF\xBF\xBD"},
      {"tolvane://localhost/%zz", "asset not found: %zz"},
      {"tolvane://localhost/index.html", "asset not found: index.html"},
  };
  // An index.html whose bytes do not decompress counts as missing.
  for (bool broken_index : {false, true}) {
    // One table holds index bytes that cannot be decompressed; the other holds a valid page under
    // a different key. The expected answers are the same for both.
    auto table = broken_index ? TestTable::raw({{"/index.html", good_but_broken}})
                              : TestTable::raw({{"/other.html", testing::brotli("x")}});
    auto assets = make_asset_provider(table.descriptor());
    for (const Case& c : cases) {
      // POST and the literal origin "null" show that neither method nor origin value changes the
      // error path.
      http::Response response =
          handle_asset_request(request(c.url, "POST"), *assets, AssetSecurity{}, "null");
      EXPECT_EQ(response.status, 500) << c.url;
      EXPECT_EQ(response.body, c.body) << c.url;
      // On this error path Content-Type comes before Access-Control-Allow-Origin, the reverse of
      // the 200 answers.
      const std::vector<http::Headers::Entry> expected = {{"Content-Type", "text/plain"},
                                                          {"Access-Control-Allow-Origin", "null"}};
      EXPECT_EQ(headers_of(response), expected) << c.url;
    }
  }
}

// The scheme and host are lowercased, default ports (443 for https, 80 for http) are dropped, and
// user info is removed. Data URLs and unparsable input give "null". Any other scheme becomes
// "<scheme>.localhost" under http or https, and the flag only matters for that case.
TEST(WindowOrigin, FromTheFirstAddress) {
  struct Case {
    std::string_view url;
    bool https_scheme;
    std::string_view origin;
  };
  const Case cases[] = {
      {"https://app.nuvrel.fr/", false, "https://app.nuvrel.fr"},
      {"https://app.nuvrel.fr/some/path?q#f", false, "https://app.nuvrel.fr"},
      {"https://app.nuvrel.fr:443/", false, "https://app.nuvrel.fr"},
      {"https://app.nuvrel.fr:8443/", false, "https://app.nuvrel.fr:8443"},
      {"http://tolvane.localhost/index.html", false, "http://tolvane.localhost"},
      {"http://tolvane.localhost", true, "http://tolvane.localhost"},
      {"http://example.test:80/", false, "http://example.test"},
      {"http://example.test:443/", false, "http://example.test:443"},
      {"HTTPS://User:pw@Example.TEST/", false, "https://example.test"},
      {"http://127.0.0.1:3000/", false, "http://127.0.0.1:3000"},
      {"http://[::1]:8080/", false, "http://[::1]:8080"},
      {"data:text/html,<p>hi</p>", false, "null"},
      {"data:text/html,<p>hi</p>", true, "null"},
      {"tolvane://localhost/index.html", false, "http://tolvane.localhost"},
      {"tolvane://localhost/index.html", true, "https://tolvane.localhost"},
      {"about:blank", false, "http://about.localhost"},
      {"file:///tmp/x.html", false, "http://file.localhost"},
      {"http://", false, "null"},
      {"not a url", false, "null"},
      {"", false, "null"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(window_origin(c.url, c.https_scheme), c.origin) << c.url << " " << c.https_scheme;
  }
}

// A rewrite happens only when the host is exactly the local name and the scheme matches the flag:
// http when false, https when true. The path and query then carry over onto the asset scheme.
TEST(AssetSchemeAddress, RewriteOfTheLocalName) {
  struct Case {
    std::string_view url;
    bool https_scheme;
    std::optional<std::string> rewritten;
  };
  const Case cases[] = {
      {"http://tolvane.localhost/", false, "tolvane://localhost/"},
      {"http://tolvane.localhost", false, "tolvane://localhost"},
      {"http://tolvane.localhost/a.js?x=1", false, "tolvane://localhost/a.js?x=1"},
      {"https://tolvane.localhost/", true, "tolvane://localhost/"},
      {"https://tolvane.localhost/", false, std::nullopt},
      {"http://tolvane.localhost/", true, std::nullopt},
      {"http://ipc.localhost/cmd", false, std::nullopt},
      {"http://tolvanex.localhost/", false, std::nullopt},
      {"https://app.nuvrel.fr/", false, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_asset_scheme_address(c.url, c.https_scheme), c.rewritten) << c.url;
  }
  EXPECT_EQ(local_base_address(false), "http://tolvane.localhost");
  EXPECT_EQ(local_base_address(true), "https://tolvane.localhost");
}

// Uses the table compiled into this build. With default security, no Content-Security-Policy
// header may appear, and the index body must equal what the provider returns.
TEST(AssetSchemeBuiltTable, ServesTheFallbackPageByteForByteWithoutPolicy) {
  auto assets = make_asset_provider(asset_table_descriptor());
  auto page = assets->get("/index.html");
  if (!page) GTEST_SKIP() << "this build embeds no /index.html";
  for (std::string_view origin : {"https://app.nuvrel.fr", "http://tolvane.localhost"}) {
    for (const char* url : {"tolvane://localhost", "tolvane://localhost/",
                            "tolvane://localhost/index.html?x#y", "tolvane://localhost/app.js"}) {
      http::Response response =
          handle_asset_request(request(url), *assets, AssetSecurity{}, origin);
      EXPECT_EQ(response.status, 200);
      EXPECT_EQ(response.body, *page);
      EXPECT_FALSE(response.headers.contains("Content-Security-Policy"));
      EXPECT_EQ(response.headers.get("Access-Control-Allow-Origin"), origin);
      EXPECT_EQ(response.headers.get("Content-Type"), "text/html");
    }
  }
}

// A configured policy: nonces and hashes.

class AssetPolicy : public ::testing::Test {
 protected:
  // Two script placeholders and one style placeholder, so a policy-filled page draws three nonces.
  const std::string page_ =
      "<html><script nonce=\"__TOLVANE_SCRIPT_NONCE__\">a()</script>"
      "<style nonce=\"__TOLVANE_STYLE_NONCE__\"></style>"
      "<script nonce=\"__TOLVANE_SCRIPT_NONCE__\">b()</script></html>";
  TestTable table_{{{"/index.html", page_},
                    {"/plain.html", "<p>no tokens</p>"},
                    {"/worker.js", "self.onmessage = null; // __TOLVANE_SCRIPT_NONCE__"}}};
  // The common hash applies to every HTML page; the style hash is listed for "/index.html" alone.
  const CspHash common_[1] = {{CspHash::Kind::Script, "'sha256-common'"}};
  const CspHash page_hashes_[1] = {{CspHash::Kind::Style, "'sha256-style'"}};
  const PageCspHashes pages_[1] = {{"/index.html", page_hashes_}};
  std::unique_ptr<AssetProvider> assets_ = make_asset_provider(table_.descriptor(common_, pages_));
  // The counter pre-increments, so the first nonce drawn is 42.
  uint64_t next_ = 41;
  // A deterministic nonce source in place of the system one. It captures this, so it must not
  // outlive the fixture.
  NonceSource counter_ = [this]() -> Result<uint64_t> { return ++next_; };
  AssetSecurity security_;

  http::Response get(std::string path) {
    return handle_asset_request(request("tolvane://localhost" + path), *assets_, security_,
                                "http://tolvane.localhost", counter_);
  }
};

// In the first case, script placeholders take 42 and 43 in page order and the style placeholder
// takes 44. Each directive then receives its nonces, followed by hashes (common before
// page-specific). Existing directives keep their place, and style-src is created at the end.
TEST_F(AssetPolicy, NoncesAndHashesPerDirective) {
  struct Case {
    std::string name;
    std::string policy;
    PolicyModification modification;
    std::string path;
    std::string expected_policy;
    std::string expected_body;
  };
  const std::string filled =
      "<html><script nonce=\"42\">a()</script><style nonce=\"44\"></style>"
      "<script nonce=\"43\">b()</script></html>";
  // Script nonces are drawn before style nonces. Without modification the tokens are left as they
  // are.
  const std::string untouched_scripts =
      "<html><script nonce=\"__TOLVANE_SCRIPT_NONCE__\">a()</script><style nonce=\"42\"></style>"
      "<script nonce=\"__TOLVANE_SCRIPT_NONCE__\">b()</script></html>";
  // "/plain.html" gets the common script hash but no style-src, since it has no style token and no
  // page hashes. The worker script is not HTML, so both its policy and its placeholder stay as
  // given.
  const Case cases[] = {
      {"appended in order, hashes after nonces",
       "default-src 'self'; script-src 'self'",
       {},
       "/index.html",
       "default-src 'self'; script-src 'self' 'nonce-42' 'nonce-43' 'sha256-common'; style-src "
       "'nonce-44' 'sha256-style'",
       filled},
      {"directives created when absent",
       "default-src 'self'",
       {},
       "/index.html",
       "default-src 'self'; script-src 'nonce-42' 'nonce-43' 'sha256-common'; style-src 'nonce-44' "
       "'sha256-style'",
       filled},
      {"parse tolerates spacing",
       "  script-src   'self' ;;style-src\t'self'  ",
       {},
       "/index.html",
       "script-src 'self' 'nonce-42' 'nonce-43' 'sha256-common'; style-src 'self' 'nonce-44' "
       "'sha256-style'",
       filled},
      {"script-src left alone",
       "script-src 'self'",
       {false, {"script-src"}},
       "/index.html",
       "script-src 'self'; style-src 'nonce-42' 'sha256-style'",
       untouched_scripts},
      {"nothing modified",
       "script-src 'self'",
       {true, {}},
       "/index.html",
       "script-src 'self'",
       page_},
      {"only common hashes on a page without tokens",
       "default-src 'none'",
       {},
       "/plain.html",
       "default-src 'none'; script-src 'sha256-common'",
       "<p>no tokens</p>"},
      {"non-HTML assets keep the configured policy",
       "script-src 'self'",
       {},
       "/worker.js",
       "script-src 'self'",
       "self.onmessage = null; // __TOLVANE_SCRIPT_NONCE__"},
  };
  for (const Case& c : cases) {
    // Reset so that each case draws from 42 again.
    next_ = 41;
    security_.policy = ContentSecurityPolicy::parse(c.policy);
    security_.modification = c.modification;
    http::Response response = get(c.path);
    EXPECT_EQ(response.status, 200) << c.name;
    EXPECT_EQ(response.headers.get("Content-Security-Policy"), c.expected_policy) << c.name;
    EXPECT_EQ(response.body, c.expected_body) << c.name;
    // Policy header is third, after the two headers the handler always sets.
    ASSERT_EQ(response.headers.size(), 3u) << c.name;
    EXPECT_EQ(response.headers.entries()[2].first, "Content-Security-Policy") << c.name;
  }
}

// No nonce source is passed, so the handler's default source supplies them.
TEST_F(AssetPolicy, FreshNoncesFromTheSystemOnEveryRequest) {
  security_.policy = ContentSecurityPolicy::parse("script-src 'self'");
  std::set<std::string> seen;
  for (int i = 0; i < 3; ++i) {
    http::Response response = handle_asset_request(request("tolvane://localhost/index.html"),
                                                   *assets_, security_, "null");
    ASSERT_EQ(response.status, 200);
    std::string body = response.body;
    for (std::size_t at = body.find("nonce=\""); at != std::string::npos;
         at = body.find("nonce=\"", at + 1)) {
      // Seven skips the bytes of nonce=" to reach the number itself.
      const std::size_t start = at + 7, end = body.find('"', start);
      const std::string number = body.substr(start, end - start);
      ASSERT_FALSE(number.empty());
      EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << number;
      // The largest 64-bit value has 20 decimal digits.
      EXPECT_LE(number.size(), 20u);
      seen.insert(number);
      // "<script " is eight bytes, so only nonces on script tags match here. Those must also
      // appear in the policy; style nonces ("<style " is seven bytes) are skipped.
      if (body.find("<script", at - 8) == at - 8) {
        EXPECT_NE(response.headers.get("Content-Security-Policy")->find("'nonce-" + number + "'"),
                  std::string::npos);
      }
    }
  }
  // Three requests of three nonces each; any repeat would make the set smaller than 9.
  EXPECT_EQ(seen.size(), 9u);  // 3 per page; 64-bit numbers do not repeat
}

// A failing nonce source must produce a 500 that carries its message, rather than a page with
// made-up or leftover nonces.
TEST_F(AssetPolicy, NonceFailureIsAnErrorNotAGuessableNonce) {
  security_.policy = ContentSecurityPolicy::parse("script-src 'self'");
  NonceSource broken = []() -> Result<uint64_t> { return fail("no entropy"); };
  http::Response response = handle_asset_request(request("tolvane://localhost/index.html"),
                                                 *assets_, security_, "null", broken);
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.body, "failed to draw a nonce: no entropy");
  // No placeholder token may leak into the error body.
  EXPECT_EQ(response.body.find("__TOLVANE"), std::string::npos);
}

}  // namespace
}  // namespace nuvrel::host
