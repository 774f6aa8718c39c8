// The pairing bodies: base64url, the pair request's check order and shapes,
// the lenient profile, owner name cleaning and the desktop's answers.
#include "shared/core/sync/link/base64url.h"
#include "shared/core/sync/link/pairing_records.h"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

namespace vn::sync {
namespace {

using Json = nlohmann::ordered_json;

// Turns a reader's outcome into text, so one comparison covers both success and the exact message.
// Only FormatError is caught; another exception type escapes and fails the test instead of passing
// for a refusal.
std::string refusal(const std::function<void()>& read) {
  try {
    read();
  } catch (const FormatError& e) {
    return e.message().toStdString();
  }
  return "accepted";
}

// The argument counts raw bytes, not characters: b64(32) gives 43 characters. The content is
// fixed, so two calls with the same count give equal text and bodies built separately still
// compare equal.
std::string b64(int bytes) { return b64urlEncode(QByteArray(bytes, '\x5a')).toStdString(); }

// The smallest body the token form accepts: "features" and "profile" are left out on purpose,
// because later cases check what their absence does. Cases edit a copy, so this must stay valid or
// every row derived from it loses its meaning.
Json tokenRequest() {
  return Json{{"token", "tok"},           {"phoneId", "p1"}, {"name", "Phone"}, {"phonePubKey", b64(32)},
              {"platform", "android"},    {"appVersion", "2.1.0"}, {"formats", Json::array({"mp3"})}};
}

// "sinceMs" may be 0 here, while a "stampMs" of 0 is refused further down; the two times do not
// share a lower bound.
Json profileJson() {
  return Json{{"ownerName", "Ann"}, {"companion", {{"id", "fox"}, {"tint", "amber_2"}, {"sinceMs", 0}}}, {"stampMs", 5}};
}

TEST(Base64Url, EncodesWithoutPaddingAndDecodesStrictly) {
  // Each character carries six bits and no padding is added: 16 bytes are 128 bits, so 22
  // characters, and 32 bytes are 256 bits, so 43.
  EXPECT_EQ(b64urlEncode(QByteArray(16, '\xff')).size(), 22);
  EXPECT_EQ(b64urlEncode(QByteArray(32, '\xfb')).size(), 43);
  EXPECT_FALSE(b64urlEncode(QByteArray(32, '\xfb')).contains(u'='));
  // The bits 11111011 11111111 split into 62, 63 and, filled with two zero bits, 60. That gives
  // "-", "_" and "8", so both letters that differ from plain base64 are covered.
  EXPECT_EQ(b64urlEncode(QByteArray("\xfb\xff", 2)), "-_8");

  EXPECT_EQ(b64urlDecode(u"-_8"), QByteArray("\xfb\xff", 2));
  // Padding is never written but is tolerated on reading when it completes a group of four. The
  // refused list below shows the limits: one "=" too many, or one in the middle, is an error.
  EXPECT_EQ(b64urlDecode(u"-_8="), QByteArray("\xfb\xff", 2));
  EXPECT_EQ(b64urlDecode(u"QQ=="), QByteArray("A"));
  EXPECT_EQ(b64urlDecode(u""), QByteArray());
  // Five characters leave one over after a full group, and its six bits cannot make a byte, hence
  // the separate length message. The other rows fail on their characters or on misplaced padding.
  const struct {
    const char16_t* text;
    const char* says;
  } refused[] = {
      {u"AAAAA", "Invalid base64url length"}, {u"ab+c", "Not base64url"}, {u"ab/c", "Not base64url"},
      {u"QQ===", "Not base64url"},            {u"Q=Q", "Not base64url"},   {u"ab c", "Not base64url"},
  };
  for (const auto& c : refused) {
    try {
      b64urlDecode(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const FormatError& e) {
      EXPECT_EQ(e.message(), c.says);
      EXPECT_EQ(e.source(), QString::fromUtf16(c.text));  // the error carries the text
    }
  }
}

TEST(PairRequest, ChecksKeysInTheOrderThePhoneAppDoes) {
  const auto read = [](Json j) { return refusal([&] { PairRequest::fromJson(j); }); };
  // Both helpers take the body by value, so each row changes its own copy and rows cannot affect
  // one another.
  const auto without = [](Json j, const char* key) {
    j.erase(key);
    return j;
  };
  const auto set = [](Json j, const char* key, Json v) {
    j[key] = std::move(v);
    return j;
  };
  // The second valid shape: the token goes, and a session id and a 16-byte nonce take its place.
  // The phone's own keys stay the same in both shapes.
  const Json sas = set(set(without(tokenRequest(), "token"), "sasSessionId", "s-1"), "nonceP", b64(16));
  const std::string needEither = "Need either token, or sasSessionId and nonceP";
  // Rows with two faults fix the order of checks, since only the first fault is reported. A token
  // together with even one key of the other shape is refused, as is half of the second shape. Ids
  // of 65 characters or with a dot fail, and a nonce must first decode before its length is
  // judged.
  const struct {
    Json body;
    std::string says;
  } cases[] = {
      {tokenRequest(), "accepted"},
      {sas, "accepted"},
      {set(tokenRequest(), "sasSessionId", "s-1"), needEither},
      {without(sas, "nonceP"), needEither},
      {without(tokenRequest(), "token"), needEither},
      {set(tokenRequest(), "token", 5), "Non-string \"token\""},
      {set(sas, "sasSessionId", std::string(65, 'a')), "Invalid \"sasSessionId\""},
      {set(sas, "sasSessionId", "a.b"), "Invalid \"sasSessionId\""},
      {set(sas, "nonceP", b64(15)), "\"nonceP\" must be 16 bytes, got 15"},
      {set(sas, "nonceP", "a+b"), "Not base64url"},
      // The shape is checked before the phone's own keys.
      {without(without(tokenRequest(), "token"), "phoneId"), needEither},
      {without(tokenRequest(), "phoneId"), "Missing or non-string \"phoneId\""},
      {set(tokenRequest(), "phonePubKey", b64(31)), "\"phonePubKey\" must be 32 bytes, got 31"},
      {without(tokenRequest(), "formats"), "Missing or non-string-list \"formats\""},
      {set(tokenRequest(), "formats", Json::array({"mp3", 1})), "Missing or non-string-list \"formats\""},
      {set(tokenRequest(), "features", "x"), "Missing or non-string-list \"features\""},
      // A broken profile never refuses the request.
      {set(tokenRequest(), "profile", "x"), "accepted"},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.body), c.says) << c.body.dump();
}

TEST(PairRequest, WritesWhatItReadAndReadsProfilesLeniently) {
  Json body = tokenRequest();
  // Written out because toJson always emits "features"; without it the comparison with the body
  // below would fail on an added empty list.
  body["features"] = Json::array({"a"});
  body["profile"] = profileJson();
  const PairRequest request = PairRequest::fromJson(body);
  // An ordered_json object compares its keys in sequence, so this checks the order of the written
  // keys as well as their values.
  EXPECT_EQ(request.toJson(), body);
  EXPECT_EQ(PairRequest::fromJson(request.toJson()), request);

  const PairRequest bare = PairRequest::fromJson(tokenRequest());
  EXPECT_TRUE(bare.features.isEmpty());
  EXPECT_FALSE(bare.profile);
  // The two optional keys differ when absent: features are written back as an empty list, but a
  // missing profile stays missing.
  EXPECT_EQ(bare.toJson()["features"], Json::array());
  EXPECT_FALSE(bare.toJson().contains("profile"));

  Json zeroStamp = profileJson();
  zeroStamp["stampMs"] = 0;
  Json noCompanion = profileJson();
  noCompanion.erase("companion");
  Json capital = profileJson();
  capital["companion"]["id"] = "Fox";
  // The lenient reader answers with an empty result for a bad value and for a wrong type alike.
  // The strict reader is then run on the first three to show which rule each one broke.
  for (const Json& profile : {zeroStamp, noCompanion, capital, Json::array(), Json(nullptr)}) {
    EXPECT_FALSE(ProfileBlock::tryFromJson(profile)) << profile.dump();
  }
  EXPECT_EQ(refusal([&] { ProfileBlock::fromJson(zeroStamp); }), "\"stampMs\" must be > 0");
  EXPECT_EQ(refusal([&] { ProfileBlock::fromJson(noCompanion); }), "Missing \"companion\"");
  EXPECT_EQ(refusal([&] { ProfileBlock::fromJson(capital); }), "Malformed \"id\"");

  // "zeta" is added before "alpha" so that a writer sorting its keys would be caught; comparing
  // the dumps compares the order too.
  Json extra = profileJson();
  extra["companion"]["zeta"] = Json::array({1});
  extra["companion"]["alpha"] = "kept";
  const auto read = ProfileBlock::tryFromJson(extra);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->toJson().dump(), extra.dump());  // extra keys survive, in place after "sinceMs"
}

TEST(OwnerName, CleansControlsAndDirectionMarks) {
  EXPECT_EQ(cleanOwnerName(QStringLiteral("\tAnn  \u200F")), "Ann");
  // The line separator and the no-break space together become one space, and U+0085 becomes
  // another. The bell and the direction override vanish without leaving a gap, so "C", "D" and "e"
  // join up.
  EXPECT_EQ(cleanOwnerName(QStringLiteral("A\u2028\u00A0B\u0085C\u0007D\u202Ee")), "A B CDe");
  EXPECT_EQ(cleanOwnerName(QStringLiteral("\u3000 x \uFEFF")), "x");
  EXPECT_EQ(cleanOwnerName(QStringLiteral("\U0001F98A fox")), "\U0001F98A fox");

  Json profile = profileJson();
  // This is 33 code points before cleaning and 30 after, so it passes only if the limit is applied
  // to the cleaned name.
  profile["ownerName"] = " " + std::string(30, 'a') + "\u200e ";
  EXPECT_EQ(ProfileBlock::fromJson(profile).ownerName, QString(30, u'a'));
  profile["ownerName"] = std::string(31, 'a');
  EXPECT_EQ(refusal([&] { ProfileBlock::fromJson(profile); }), "\"ownerName\" over 30 runes after cleaning");
  // Thirty code points outside the basic plane are thirty, not sixty.
  std::string foxes;
  // Each fox takes two UTF-16 units, so the QString holds 60 units; a limit based on
  // QString::size() would refuse it.
  for (int i = 0; i < 30; ++i) foxes += "\U0001F98A";
  profile["ownerName"] = foxes;
  EXPECT_EQ(refusal([&] { ProfileBlock::fromJson(profile); }), "accepted");
}

TEST(DesktopAnswers, WriteTheirKeysInOrder) {
  // Only the id and the name are passed in. The platform, version and protocol range come from the
  // function itself, so a change to any of them has to be made in the literal below too.
  const DesktopDescriptor desktop = DesktopDescriptor::ofThisDesktop("id-1", "PC");
  EXPECT_EQ(desktop.toJson().dump(),
            R"({"id":"id-1","name":"PC","platform":"windows","appVersion":"1.0.1","proto":{"min":1,"max":1}})");

  HelloResponse hello;
  hello.desktop = desktop;
  hello.serverTimeMs = 9;
  hello.pairState = "active";
  hello.jobLanguages = {"en"};
  Json json = hello.toJson();
  // Two unknown values, two forms: free space is left out entirely, while the profile stamp is
  // present as null.
  EXPECT_FALSE(json.contains("freeBytes"));
  EXPECT_TRUE(json["profileStampMs"].is_null());
  EXPECT_EQ(json["formats"].dump(), R"(["mp3","m4a","m4b","aac","flac","ogg","opus","wav","wma","mka","webm"])");
  hello.freeBytes = 123;
  hello.profileStampMs = 4;
  json = hello.toJson();
  EXPECT_EQ(json["freeBytes"], 123);
  std::vector<std::string> keys;
  // Iteration follows insertion order, so the list also shows that the optional "freeBytes" goes
  // last and does not shift the other keys.
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"desktop", "formats", "serverTimeMs", "pairState", "features",
                                            "profileStampMs", "jobLanguages", "freeBytes"}));

  // A remaining time of -5 is written as 0, so the phone never receives a negative wait. The
  // 32-byte secret goes out as 43 unpadded characters.
  const PairResponse pair{"pid", QByteArray(32, '\1'), desktop, -5};
  EXPECT_EQ(pair.toJson()["activateWithinMs"], 0);
  EXPECT_EQ(pair.toJson()["pairSecret"].get<std::string>().size(), 43u);
}

TEST(RequestBody, OnlyAnObjectReachesTheReaders) {
  EXPECT_EQ(requestObject(R"({"a":1})")["a"], 1);
  // The last body is well-formed but nested 100,000 deep. It has to end in the same ordinary
  // refusal as the rest, where a parser recursing once per level could run out of stack.
  for (const QByteArray& body : {QByteArray(), QByteArray("[1]"), QByteArray("{"), QByteArray("3"),
                                 QByteArray(100'000, '[') + QByteArray(100'000, ']')}) {
    EXPECT_EQ(refusal([&] { requestObject(body); }), "body is not a JSON object") << body.left(20).toStdString();
  }
}

}  // namespace
}  // namespace vn::sync
