#include "host/access/origin.h"

#include <gtest/gtest.h>

#include <string>

namespace nuvrel::host::access {
namespace {

struct Case {
  const char* url;
  bool local;
};

void check(const OriginClassifier& classifier, const Case& c) {
  auto url = Url::parse(c.url);
  ASSERT_TRUE(url.ok()) << c.url;
  const acl::Origin o = classifier.classify(*url);
  EXPECT_EQ(o.kind == acl::Origin::Kind::Local, c.local) << c.url;
  if (!c.local) {
    EXPECT_EQ(o.url, url->href()) << c.url;
  }
}

TEST(OriginClassifier, ThisProgram) {
  const Case cases[] = {
      {"http://tolvane.localhost", true},
      {"https://tolvane.localhost", true},
      {"http://tolvane.localhost/index.html?a=1#top", true},
      {"HTTP://TOLVANE.LOCALHOST/", true},
      {"http://tolvane.localhost:8080/", true},
      {"https://tolvane.localhost:443/", true},
      {"http://user:pw@tolvane.localhost/", true},
      {"http://tolvane.%6cocalhost/", true},  // percent-decoded to the same host
      {"https://app.nuvrel.fr/", false},
      {"http://localhost/", false},
      {"http://tolvane/", false},
      {"http://tolvane.localhost./", false},
      {"http://tolvane.localhost.evil.example/", false},
      {"http://evil.tolvane.localhost/", false},
      {"http://xtolvane.localhost/", false},
      {"http://tolvanelocalhost/", false},
      {"http://other.localhost/", false},
      {"http://ipc.localhost/", false},
      {"http://tolvane.localhost@evil.example/", false},
      {"ws://tolvane.localhost/", false},
      {"wss://tolvane.localhost/", false},
      {"ftp://tolvane.localhost/", false},
      {"foo://tolvane.localhost/", false},
      {"file:///tolvane.localhost", false},
      {"file://tolvane.localhost/x", false},
      {"http://127.0.0.1/", false},
      {"http://[::1]/", false},
      {"data:text/html,tolvane.localhost", false},
      {"about:blank", false},
      {"blob:http://tolvane.localhost/uuid", false},
  };
  OriginClassifier classifier;
  for (const auto& c : cases) check(classifier, c);
}

// The custom-scheme rule, which this program never triggers.
TEST(OriginClassifier, RegisteredCustomSchemes) {
  OriginClassifier classifier(std::nullopt, {"myapp", "other"});
  const Case cases[] = {
      {"http://myapp.localhost/", true},    {"https://myapp.localhost/x", true},
      {"http://other.localhost/", true},    {"http://notmine.localhost/", false},
      {"http://a.myapp.localhost/", false}, {"http://myapp.localhost.evil/", false},
      {"ws://myapp.localhost/", false},     {"http://.localhost/", false},
      {"http://tolvane.localhost/", true},
  };
  for (const auto& c : cases) check(classifier, c);
}

// A front end served from a URL: same scheme, host and port are local.
TEST(OriginClassifier, ApplicationBaseUrl) {
  auto base = Url::parse("http://127.0.0.1:1430/");
  ASSERT_TRUE(base.ok());
  OriginClassifier classifier(*base);
  const Case cases[] = {
      {"http://127.0.0.1:1430/index.html", true},
      {"http://127.0.0.1:1431/", false},
      {"http://127.0.0.1/", false},
      {"https://127.0.0.1:1430/", false},
      {"http://127.0.0.2:1430/", false},
      {"http://tolvane.localhost/", true},
  };
  for (const auto& c : cases) check(classifier, c);

  // A base with an opaque path is not hierarchical and matches nothing.
  auto opaque = Url::parse("data:text/html,x");
  ASSERT_TRUE(opaque.ok());
  OriginClassifier opaque_classifier(*opaque);
  check(opaque_classifier, {"data:text/html,x", false});
}

TEST(LocalBase, BySecurity) {
  EXPECT_EQ(local_base(false), "http://tolvane.localhost");
  EXPECT_EQ(local_base(true), "https://tolvane.localhost");
}

}  // namespace
}  // namespace nuvrel::host::access
