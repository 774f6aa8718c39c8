// The phone link's failure texts, the local-network refusal check, the
// display-name rules and the body policy's route table.
#include "desktop/data/phone/link/body_policy.h"
#include "desktop/data/phone/link/phone_link_names.h"
#include "desktop/data/phone/link/phone_routes.h"

#include <gtest/gtest.h>

namespace vn::phonelink {
namespace {

TEST(PhoneLinkNames, FailureAndBindTexts) {
  EXPECT_EQ(PhoneLinkFailure("StateError").toString(), "PhoneLinkFailure(StateError)");
  EXPECT_EQ(PhoneLinkFailure("StateError", QStringLiteral("bind")).toString(), "PhoneLinkFailure(StateError, bind)");
  // The failure keeps the exception's type and the step passed in, "load", and drops the text "a
  // secret path", which could hold private details.
  const auto failure = PhoneLinkFailure::of(std::make_exception_ptr(std::out_of_range("a secret path")), "load");
  EXPECT_EQ(failure.toString(), "PhoneLinkFailure(std::out_of_range, load)");
  EXPECT_STREQ(failure.what(), "PhoneLinkFailure(std::out_of_range, load)");  // the message never travels

  EXPECT_EQ(LanBindException(QAbstractSocket::AddressInUseError).toString(), "LanBindException(AddressInUseError)");
  EXPECT_EQ(LanBindException(std::nullopt).toString(), "LanBindException(none)");
}

TEST(PhoneLinkNames, PolicyDenied) {
  // A match may come from the code, the message or the details. In text the number must stand
  // alone: "-65570." counts, but "-655701" and "1-65570" do not, because a digit touches it. The
  // words match in any case when joined, underscored or split by one space, not by two.
  const struct {
    ChannelError error;
    bool denied;
  } channel[] = {
      {{"-65570", std::nullopt, {}}, true},
      {{"ERR", QStringLiteral("policy denied by the system"), {}}, true},
      {{"ERR", QStringLiteral("POLICY_DENIED"), {}}, true},
      {{"ERR", QStringLiteral("PolicyDenied"), {}}, true},
      {{"ERR", QStringLiteral("anything"), QVariant(qint64(-65570))}, true},
      {{"ERR", QStringLiteral("policy denied"), QVariant(-65571)}, false},  // integer details decide alone
      {{"ERR", QStringLiteral("code -655701"), {}}, false},
      {{"ERR", QStringLiteral("code 1-65570"), {}}, false},
      {{"ERR", std::nullopt, QVariant(QStringLiteral("error -65570."))}, true},
      {{"ERR", QStringLiteral("policy  denied"), {}}, false},
  };
  for (const auto& c : channel) {
    EXPECT_EQ(isLocalNetworkPolicyDenied(c.error), c.denied) << c.error.code.toStdString() << " "
                                                             << c.error.message.value_or("").toStdString();
  }
  // A bare value follows the same rules: an integer must match with its sign, a string is
  // searched, and an empty variant is no denial.
  EXPECT_TRUE(isLocalNetworkPolicyDenied(QVariant(-65570)));
  EXPECT_FALSE(isLocalNetworkPolicyDenied(QVariant(65570)));
  EXPECT_FALSE(isLocalNetworkPolicyDenied(QVariant()));
  EXPECT_TRUE(isLocalNetworkPolicyDenied(QVariant(QStringLiteral("kDNSServiceErr_PolicyDenied"))));
}

TEST(PhoneLinkNames, DisplayNames) {
  // Nothing visible is left once the controls are removed, so the fallback name is used.
  EXPECT_EQ(cleanDisplayName(QStringLiteral("\u200E\u202E\t\u0085\u2028"), "Phone"), "Phone");
  // Controls inside the name vanish without leaving a gap, and the ends are trimmed.
  EXPECT_EQ(cleanDisplayName(QStringLiteral("  Ann\u200F's\u0007 phone \uFEFF"), "Phone"), "Ann's phone");
  EXPECT_EQ(cleanDisplayName(QString(70, u'a'), "Phone"), QString(64, u'a'));
  EXPECT_EQ(cleanDisplayName(QString(64, u'b'), "Phone"), QString(64, u'b'));
  // The cut at 64 leaves 60 letters and four spaces, so the end has to be trimmed again after
  // cutting.
  EXPECT_EQ(cleanDisplayName(QString(60, u'c') + QString(10, u' ') + u'd', "Phone"), QString(60, u'c'));
  // 63 letters and a fox: the pair is the 64th code point and stays whole.
  const QString fox = QStringLiteral("\U0001F98A");
  // A fox takes two UTF-16 units, so the result is 65 units long but 64 code points. Counting
  // units would split the pair.
  EXPECT_EQ(cleanDisplayName(QString(63, u'e') + fox + fox, "Phone"), QString(63, u'e') + fox);
  // This variant takes no fallback; it also trims no-break and ideographic spaces.
  EXPECT_EQ(stripDisplayControls(QStringLiteral("\u00A0Title\u2066 \u3000")), "Title");
}

// Everything at or below /v1/pair gets the small JSON limit whatever its method, even where no
// route exists, but "/v1/pairx" is not below it. Elsewhere both method and path must fit a route,
// with their case; otherwise no body is accepted, as with the chunk path that lacks its index.
TEST(BodyPolicy, RouteTable) {
  const struct {
    const char* method;
    const char* path;
    BodyMode mode;
  } cases[] = {
      {"POST", "/v1/jobs/abc/ack", BodyMode::jsonLarge},
      {"GET", "/v1/jobs/abc/ack", BodyMode::none},
      {"PUT", "/v1/jobs/abc/cover", BodyMode::streamChunk},
      {"POST", "/v1/jobs/abc/cover", BodyMode::none},
      {"GET", "/v1/pair", BodyMode::jsonSmall},
      {"DELETE", "/v1/pair/sas/anything/else", BodyMode::jsonSmall},
      {"GET", "/v1/hello", BodyMode::jsonSmall},
      {"POST", "/v1/pairx", BodyMode::none},
      {"PUT", "/v1/transfers/t1/chunks/3", BodyMode::streamChunk},
      {"PUT", "/v1/transfers/t1/chunks/", BodyMode::none},
      {"POST", "/v1/transfers/t1/commit", BodyMode::jsonLarge},
      {"POST", "/v1/sync/exchange", BodyMode::jsonLarge},
      {"POST", "/v1/match", BodyMode::jsonLarge},
      {"post", "/v1/match", BodyMode::none},
      {"POST", "/v1/library/b1/ack", BodyMode::jsonLarge},
      {"POST", "/V1/jobs", BodyMode::none},
  };
  for (const auto& c : cases) {
    // Compared as text so that a mismatch prints the names of the modes.
    EXPECT_EQ(toString(bodyModeFor(c.method, c.path)), toString(c.mode)) << c.method << " " << c.path;
  }
  // The second group holds the chunk index, so the order of the groups in the pattern matters. A
  // blob id is a single segment and cannot contain a slash.
  EXPECT_TRUE(routePattern(PhoneRoute::chunk).match("/v1/transfers/t1/chunks/3").captured(2) == "3");
  EXPECT_FALSE(routePattern(PhoneRoute::blob).match("/v1/blobs/a/b").hasMatch());
}

}  // namespace
}  // namespace vn::phonelink
