// The portable e-book rules over decoded JSON.
#include "shared/core/sync/bundle/portable_ebook.h"
#include "shared/core/storage/file_digest.h"
#include "shared/core/sync/wire_errors.h"

#include <gtest/gtest.h>

namespace vn::sync {
namespace {

WireJson parse(const char* text) { return WireJson::parse(text); }

WireJson artifact(const char* sync, const char* blocks = R"([{"id":"a"},{"id":"b"}])", int version = 5) {
  return parse((std::string(R"({"version":)") + std::to_string(version) + R"(,"blocks":)" + blocks + R"(,"sync":)" +
                sync + "}")
                   .c_str());
}

TEST(PortableEbook, BlockIdsDigestJoinsTheIdsWithLineFeeds) {
  EXPECT_EQ(blockIdsDigest(parse(R"({"blocks":[{"id":"a"},{"id":"b","text":"x"}]})")), storage::sha256Hex("a\nb"));
  EXPECT_EQ(blockIdsDigest(parse(R"({"blocks":[]})")), storage::sha256Hex(""));
  for (const char* broken : {R"({"blocks":[{"id":"a"},{"text":"b"}]})", R"({"blocks":[{"id":3}]})", R"({"blocks":{}})",
                             R"({})"}) {
    EXPECT_THROW(blockIdsDigest(parse(broken)), FormatError) << broken;
  }
}

TEST(PortableEbook, AnArtifactIsUsableOnlyWhenPublishableAndBuiltOnTheDocument) {
  const QString digest = storage::sha256Hex("a\nb");
  const QString hash = QStringLiteral("h");
  EXPECT_TRUE(checkArtifact(artifact(R"({"ebookHash":"h","publicationBlocker":null})"), digest, hash));
  struct Case {
    WireJson value;
    const char* why;
  };
  const std::vector<Case> refused{
      {artifact(R"({"ebookHash":"h","partial":true})"), "partial"},
      {artifact(R"({"ebookHash":"h","previewOnly":true})"), "preview"},
      {artifact(R"({"ebookHash":"h","publicationBlocker":"quality"})"), "blocked"},
      {artifact(R"({"ebookHash":"other"})"), "another e-book"},
      {artifact(R"({"ebookHash":"h"})", R"([{"id":"a"},{"id":"c"}])"), "other blocks"},
      {artifact(R"({"ebookHash":"h"})", R"([{"id":"a"},{"id":"b"}])", 4), "version 4"},
      {artifact(R"("sync")"), "sync not an object"},
      {parse(R"([1,2])"), "not an object"},
  };
  for (const Case& c : refused) EXPECT_FALSE(checkArtifact(c.value, digest, hash)) << c.why;
  EXPECT_FALSE(checkArtifact(artifact(R"({"ebookHash":"h"})"), std::nullopt, hash));
}

TEST(PortableEbook, AssetNamesAreTheValidBaseNamesOfTheReferences) {
  const auto names = assetNamesOf(parse(R"({"blocks":[
      {"id":"1","asset":"book.ebook.assets/12_345.png"},
      {"id":"2","asset":"C:\\old\\0123456789abcdef.svg"},
      {"id":"3","asset":"cover.png"},
      {"id":"4","asset":7},
      {"id":"5","asset":"x/1_2.jpg/"}]})"));
  EXPECT_EQ(names, (std::set<QString>{QStringLiteral("0123456789abcdef.svg"), QStringLiteral("12_345.png"),
                                      QStringLiteral("1_2.jpg")}));
}

TEST(PortableEbook, ParserRevisionIsAnIntegerAboveOneOrOne) {
  const std::vector<std::pair<const char*, qint64>> cases{{R"({"parserRevision":2})", 2}, {R"({"parserRevision":0})", 1},
                                                          {R"({"parserRevision":-3})", 1}, {R"({"parserRevision":2.0})", 1},
                                                          {R"({})", 1}};
  for (const auto& [text, revision] : cases) EXPECT_EQ(parserRevisionOf(parse(text)), revision) << text;
}

}  // namespace
}  // namespace vn::sync
