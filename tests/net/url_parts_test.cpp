/*
 * Checks SplitUrl, which turns a URL into a host, a port and the target that goes on the request
 * line. Plain http defaults to port 80, and the scheme matches in any case. User info is dropped,
 * and the target passes unescaped except that backslashes become slashes and a "#" cuts the query.
 * Secure schemes, unknown schemes without a port, and bad ports each raise their own error.
 */
#include "net/url_parts.h"

#include <gtest/gtest.h>

#include "net/net_errors.h"

namespace kestrava::net {
namespace {

struct UrlCase {
  const char* name;
  std::string url;
  std::string host;
  int port;
  std::string target;
};

class SplitUrlTest : public testing::TestWithParam<UrlCase> {};

TEST_P(SplitUrlTest, GivesHostPortAndTarget) {
  const UrlCase& c = GetParam();
  const UrlParts parts = SplitUrl(c.url);
  EXPECT_EQ(parts.host, c.host);
  EXPECT_EQ(parts.port, c.port);
  EXPECT_EQ(parts.Target(), c.target);
}

// A "#" cuts the target only when a "?" follows or precedes it: "/a/doc#frag?x=1" keeps "/a/doc",
// while "/a#b/c", with no query, stays whole.
INSTANTIATE_TEST_SUITE_P(
    Urls, SplitUrlTest,
    testing::Values(
        UrlCase{"Login", "http://www.kestrava.com/camlogin.php?resu=bob&ssap=pw&ver=1.2",
                "www.kestrava.com", 80, "/camlogin.php?resu=bob&ssap=pw&ver=1.2"},
        UrlCase{"PortAndUpperCaseScheme", "HTTP://127.0.0.1:8080/users/upload.php", "127.0.0.1",
                8080, "/users/upload.php"},
        UrlCase{"NoPath", "http://host", "host", 80, "/"},
        UrlCase{"UserInfoIsNotSent", "http://u:p@host:81/x", "host", 81, "/x"},
        // A "#" in a password cuts the query there: the rest and "ver" are lost.
        UrlCase{"HashCutsTheQuery", "http://h/camlogin.php?resu=bob&ssap=pa#ss&ver=1.2", "h", 80,
                "/camlogin.php?resu=bob&ssap=pa"},
        UrlCase{"HashInDocumentCutsQueryToo", "http://h/a/doc#frag?x=1", "h", 80, "/a/doc"},
        UrlCase{"HashInPathStays", "http://h/a#b/c", "h", 80, "/a#b/c"},
        UrlCase{"BackslashBecomesSlash", "http://h/camlogin.php?resu=a\\b&ssap=x", "h", 80,
                "/camlogin.php?resu=a/b&ssap=x"},
        UrlCase{"NothingIsEscaped", "http://h/p.php?resu=a&b=c d%20\xe9\"&ssap=x=y", "h", 80,
                "/p.php?resu=a&b=c d%20\xe9\"&ssap=x=y"},
        UrlCase{"QueryStartsAtEqualsWithoutQuestionMark", "http://h/dir/a=b/c", "h", 80,
                "/dir/a=b/c"},
        UrlCase{"OtherSchemeWithPort", "ftp://h:21/x", "h", 21, "/x"},
        UrlCase{"NoSchemeNoHost", "/gamelist.html", "", 80, "/gamelist.html"}),
    [](const testing::TestParamInfo<UrlCase>& p) { return p.param.name; });

// Every https URL, with or without a port and in any case, fails with NotConnected and this
// message.
TEST(SplitUrlErrors, SecureSchemeIsRejected) {
  for (const char* url : {"https://h/x", "https://h:8443/x", "HTTPS://h/x"}) {
    try {
      SplitUrl(url);
      ADD_FAILURE() << url;
    } catch (const NotConnected& e) {
      EXPECT_STREQ(e.what(), "IOHandler value is not valid");
    }
  }
}

TEST(SplitUrlErrors, OtherSchemeWithoutPortIsUnknown) {
  EXPECT_THROW(SplitUrl("ftp://h/x"), UnknownProtocol);
}

// Valid ports run from 1 to 65535. Text, 0, 65536 and an empty port all fail with "Invalid port in
// URL" in the message.
TEST(SplitUrlErrors, BadPortIsAClearError) {
  for (const char* url : {"http://h:abc/", "http://h:0/", "http://h:65536/", "http://h:/"}) {
    try {
      SplitUrl(url);
      ADD_FAILURE() << url;
    } catch (const NetError& e) {
      EXPECT_NE(std::string(e.what()).find("Invalid port in URL"), std::string::npos) << url;
    }
  }
}

}  // namespace
}  // namespace kestrava::net
