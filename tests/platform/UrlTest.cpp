#include "platform/Url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using platform::Url;

std::string textOf(const char* text) {
  return text != nullptr ? text : "(none)";
}

struct Accepted {
  const char* text;
  const char* scheme = "https";
  const char* host = "a.example";
  std::optional<unsigned> port = {};
  const char* path = "";
};

TEST(Url, ReadsWhatTheGrammarAllows) {
  const Accepted kCases[] = {
      {.text = "https://a.example"},
      {.text = "https://a.example/b/c.tar?d=/?#e?/", .path = "/b/c.tar"},
      {.text = "HTTPS://A.Example:443/", .scheme = "HTTPS", .host = "A.Example", .port = 443, .path = "/"},
      {.text = "https://user:pass%40@a.example:65535", .port = 65535},
      {.text = "https://evil.example%2f@a.example/", .path = "/"},
      {.text = "https://[::1]:8443/x", .host = "::1", .port = 8443, .path = "/x"},
      {.text = "https://%61.example/", .host = "%61.example", .path = "/"},
      {.text = "https:///x", .host = nullptr, .path = "/x"},
      {.text = "//a.example/x", .scheme = nullptr, .path = "/x"},
  };
  for (const Accepted& row : kCases) {
    SCOPED_TRACE(row.text);
    const auto url = Url::parse(row.text);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), row.text);
    EXPECT_EQ(textOf(url->scheme()), textOf(row.scheme));
    EXPECT_EQ(textOf(url->host()), textOf(row.host));
    EXPECT_EQ(url->port(), row.port);
    EXPECT_EQ(url->path(), row.path);
  }
}

TEST(Url, RefusesWhatReadersCouldDisagreeAbout) {
  const std::vector<std::string> kTexts = {
      "",
      "https://a.example/b c",
      std::string("https://a.example/\0x", 20),
      std::string("https://a.example\0.b.example/", 29),
      "https://a.example\\@b.example/",
      "https://a.example@b@c.example/",
      "https://a.example/#b#c",
      "https://b\xC3\xBC.example/",
      "https://a.example/%zz",
      "https://a.example:65536/",
      "https://a.example:0x50/",
      "https://[::1/",
      "https://[a.example]/",
      "https://a[b].example/",
      "https://a|b.example/",
  };
  for (const std::string& text : kTexts)
    EXPECT_FALSE(Url::parse(text)) << text;
}

TEST(Url, ResolvesReferences) {
  struct Case {
    const char* reference;
    const char* expected;
  };
  const Case kCases[] = {{"g:h", "g:h"},
                         {"g", "http://a/b/c/g"},
                         {"//g", "http://g"},
                         {"?y", "http://a/b/c/d;p?y"},
                         {"", "http://a/b/c/d;p?q"},
                         {"../g", "http://a/b/g"},
                         {"..g", "http://a/b/c/..g"},
                         {"http:/.//evil/x", "http:/.//evil/x"}};
  const auto base = Url::parse("http://a/b/c/d;p?q");
  for (const Case& row : kCases) {
    const auto resolved = base->resolve(row.reference);
    EXPECT_EQ(resolved ? resolved->absoluteString() : "(none)", row.expected) << row.reference;
  }
  EXPECT_EQ(Url::parse("http://a")->resolve("g")->absoluteString(), "http://a/g");
  for (const char* reference : {"a b", "//a@b@c/", "/%"})
    EXPECT_FALSE(base->resolve(reference)) << reference;
}

}  // namespace
