// The login query and the sign-up form, decoded as browsers encode forms.

#include "service/site/form_fields.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrava::service {
namespace {

// One parameter row: the raw form component and the exact bytes DecodeFormComponent must return
// for it.
struct DecodeCase {
  std::string encoded;
  std::string decoded;
};

class ServiceDecodeFormComponentTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(ServiceDecodeFormComponentTest, Decodes) {
  EXPECT_EQ(DecodeFormComponent(GetParam().encoded), GetParam().decoded);
}

// The cases cover plain text, "+" as a blank, hex escapes in either letter case, a multi-byte
// UTF-8 sequence and an embedded NUL. The NUL row builds its string with an explicit length of 2
// because a literal would end at the "\0". For "%%41" the first "%" has no hex digits after it and
// stays, while "%41" still decodes to "A".
INSTANTIATE_TEST_SUITE_P(Cases, ServiceDecodeFormComponentTest,
                         testing::Values(DecodeCase{"plain", "plain"}, DecodeCase{"a+b", "a b"},
                                         DecodeCase{"%41%62", "Ab"}, DecodeCase{"%2B%2b", "++"},
                                         DecodeCase{"%E2%82%AC", "\xE2\x82\xAC"},
                                         DecodeCase{"%00x", std::string("\0x", 2)},
                                         // Broken escapes stay as they are.
                                         DecodeCase{"100%", "100%"}, DecodeCase{"%4", "%4"},
                                         DecodeCase{"%zz1", "%zz1"}, DecodeCase{"%%41", "%A"},
                                         DecodeCase{"", ""}));

TEST(ServiceFormFieldsTest, ReadsTheLoginQueryAsTheProgramEncodesIt) {
  // The program percent-encodes every byte outside letters, digits and "-._~".
  const FormFields query = FormFields::Parse("resu=my%20name&ssap=p%26ss%3Dw%2Bord%25&ver=1%2C2");
  // "%20" decodes to a blank here, the same as a "+" would.
  EXPECT_EQ(query.Find("resu"), "my name");
  // "%26", "%3D", "%2B" and "%25" come back as "&", "=", "+" and "%" only after the pair is split,
  // so they neither end the value nor turn into a blank.
  EXPECT_EQ(query.Find("ssap"), "p&ss=w+ord%");
  EXPECT_EQ(query.Find("ver"), "1,2");
}

TEST(ServiceFormFieldsTest, ReadsRawCredentialsOfOlderClients) {
  const FormFields query = FormFields::Parse("resu=bob&ssap=se=cret!*&ver=1.2");
  EXPECT_EQ(query.Find("resu"), "bob");
  // A value runs from the first "=" to the next "&".
  EXPECT_EQ(query.Find("ssap"), "se=cret!*");
  EXPECT_EQ(query.Find("ver"), "1.2");
}

TEST(ServiceFormFieldsTest, KeepsRepeatsInOrderAndFindsTheFirst) {
  // Leading, doubled and trailing "&" give empty pieces that are dropped; "b" without "=" is kept
  // with an empty value and "=x" with an empty name, leaving a=1, b, a=2 and =x.
  const FormFields form = FormFields::Parse("&a=1&&b&a=2&=x&");
  ASSERT_EQ(form.All().size(), 4u);
  // With a repeated name, Find returns the earliest pair while Count sees every one.
  EXPECT_EQ(form.Find("a"), "1");
  EXPECT_EQ(form.Count("a"), 2u);
  EXPECT_EQ(form.Find("b"), "");
  EXPECT_EQ(form.Find(""), "x");
  // An absent name gives nullopt, which differs from the empty value of "b".
  EXPECT_EQ(form.Find("missing"), std::nullopt);
}

TEST(ServiceFormFieldsTest, QueryOfATarget) {
  // QueryOf keeps what follows the first "?" and stops at any "#"; no "?", or nothing after it,
  // gives an empty query.
  EXPECT_EQ(QueryOf("/camlogin.php?resu=a&ssap=b"), "resu=a&ssap=b");
  EXPECT_EQ(QueryOf("/camlogin.php?resu=a#part"), "resu=a");
  EXPECT_EQ(QueryOf("/camlogin.php?"), "");
  EXPECT_EQ(QueryOf("/camlogin.php"), "");
}

}  // namespace
}  // namespace kestrava::service
