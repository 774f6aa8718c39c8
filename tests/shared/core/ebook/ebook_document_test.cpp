// The e-book document codec: strict fields, lenient role and unspoken
// ranges, and the written key order.
#include "shared/core/ebook/ebook_document.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace vn::ebook {
namespace {

// Feeds small JSON texts to EbookDocument::decode and checks the fields that come out and the
// exact bytes that encode writes back. The tests join a head with the version and format to the
// JSON of one block, so each case spells out just the part it is about. Strict fields are checked
// by expecting EbookDecodeError for the whole document, lenient ones by the fallback value they
// read as. decodeUnspoken is also called directly, because its filtering and merging depend on a
// text length that the test passes in.
QByteArray documentWith(const std::string& blockJson, const std::string& head = R"("version":5,"format":"epub")") {
  return QByteArray::fromStdString("{" + head + R"(,"blocks":[)" + blockJson + "]}");
}

// Leaves out the optional keys, such as normalized, words and links, so a decode of it also shows
// that a block may lack them.
const std::string kBlock = R"({"id":"b1","chapter":0,"order":1,"type":"paragraph","text":"Hello there, friend."})";

TEST(EbookDocument, DecodesAndEncodesWithExactKeyOrder) {
  // The text is compact and already in the written key order, so comparing encode() with it byte
  // by byte checks order, spacing, nulls and number form at once. A new key in the encoder has to
  // be added here at its exact place.
  const QByteArray text =
      R"({"version":5,"format":"epub","language":"en","parserRevision":3,"documentStamp":"s1","blocks":[)"
      R"({"id":"b1","chapter":2,"order":7,"type":"heading","text":"Hi","normalized":null,"asset":null,"alt":null,)"
      R"("startMs":10,"endMs":90,"confidence":1.0,"words":[{"word":"Hi","startMs":10,"endMs":90,"confidence":0.5,)"
      R"("estimated":false,"displayStart":0,"displayEnd":2}],"links":[{"start":0,"end":2,"targetBlockId":"b2",)"
      R"("externalUri":null}],"role":"front","unspoken":[[0,1]]}]})";
  const EbookDocument doc = EbookDocument::decode(text);
  EXPECT_EQ(doc.parserRevision, 3);
  ASSERT_EQ(doc.blocks.size(), 1u);
  EXPECT_EQ(doc.blocks[0].type, EbookBlockType::heading);
  EXPECT_EQ(doc.blocks[0].role, EbookBlockRole::front);
  EXPECT_EQ(doc.encode(), text);
}

TEST(EbookDocument, MinimalDocumentWritesNullsAndConfidenceAsDouble) {
  EbookDocument doc = EbookDocument::decode(documentWith(kBlock));
  // A whole number stored as a double must be written as 1.0; a writer that shortened it to 1
  // would fail the comparison below.
  doc.blocks[0].confidence = 1.0;
  doc.blocks[0].words.push_back({"Hello", 0, 5, 1.0, false, std::nullopt, std::nullopt});
  // The missing language is written as null, while parserRevision, documentStamp, role and
  // unspoken leave no key at all when they hold their defaults.
  EXPECT_EQ(doc.encode(),
            QByteArray(R"({"version":5,"format":"epub","language":null,"blocks":[{"id":"b1","chapter":0,"order":1,)"
                       R"("type":"paragraph","text":"Hello there, friend.","normalized":null,"asset":null,"alt":null,)"
                       R"("startMs":null,"endMs":null,"confidence":1.0,"words":[{"word":"Hello","startMs":0,"endMs":5,)"
                       R"("confidence":1.0,"estimated":false,"displayStart":null,"displayEnd":null}],"links":[]}]})"));
  EXPECT_EQ(EbookDocument::decode(doc.encode()), doc);
}

TEST(EbookDocument, ParserRevisionBelowTwoOrMistypedReadsAsOneAndIsNotWritten) {
  // 0 and 1 are below two, "4" is a string, and 2.0 is a floating-point number in JSON although
  // its value is two. All four read as 1 without an error.
  for (const char* revision : {"0", "1", "\"4\"", "2.0"}) {
    const EbookDocument doc =
        EbookDocument::decode(documentWith(kBlock, std::string(R"("version":1,"format":"x","parserRevision":)") + revision));
    EXPECT_EQ(doc.parserRevision, 1) << revision;
    EXPECT_EQ(doc.encode().indexOf("parserRevision"), -1) << revision;
  }
  // A stamp of the wrong type reads as absent, unlike a language of the wrong type, which fails
  // the decode.
  const EbookDocument none = EbookDocument::decode(documentWith(kBlock, R"("version":1,"format":"x","documentStamp":5)"));
  EXPECT_EQ(none.documentStamp, std::nullopt);
}

TEST(EbookDocument, UnspokenRangesAreFilteredSortedAndMerged) {
  // With length 15, [3,3] is empty, [-1,2] starts below zero and [8,20] ends past the text, so
  // they are dropped whole, not clipped. Sorted, [0,3] and [2,4] overlap and become [0,4], while
  // [5,9] and [9,12] only touch and stay apart.
  const auto ranges = decodeUnspoken(nlohmann::json::parse("[[5,9],[0,3],[2,4],[9,12],[3,3],[-1,2],[8,20]]"), 15);
  EXPECT_EQ(ranges, (std::vector<TextRange>{{0, 4}, {5, 9}, {9, 12}}));
  EXPECT_TRUE(decodeUnspoken(nlohmann::json::parse(R"({"a":1})"), 15).empty());
  // Three elements, a floating-point bound and a string bound each spoil their own entry without
  // raising an error.
  EXPECT_TRUE(decodeUnspoken(nlohmann::json::parse(R"([[1,2,3],[1.0,2],["1",2]])"), 15).empty());
  // A range inside another must not shorten it: the merged end is the larger one, 10, not the
  // later one, 4.
  EXPECT_EQ(decodeUnspoken(nlohmann::json::parse("[[0,10],[2,4]]"), 15), (std::vector<TextRange>{{0, 10}}));
}

TEST(EbookDocument, BlockWithoutTextHasNoUnspokenAndWritesNoKey) {
  const EbookDocument doc = EbookDocument::decode(
      documentWith(R"({"id":"b","chapter":0,"order":0,"type":"image","unspoken":[[0,1]],"words":null})"));
  EXPECT_TRUE(doc.blocks[0].unspoken.empty());
  EXPECT_TRUE(doc.blocks[0].words.empty());
  EXPECT_EQ(doc.encode().indexOf("unspoken"), -1);
  EXPECT_NE(doc.encode().indexOf(R"("words":[])"), -1);
}

TEST(EbookDocument, MalformedRoleReadsAsBodyAndBodyIsNotWritten) {
  // The first three are malformed: wrong case, wrong type and null. The last is the proper
  // spelling of the default, so it reads the same and is not written either.
  for (const char* role : {R"("Front")", "3", "null", R"("body")"}) {
    const EbookDocument doc = EbookDocument::decode(
        documentWith(std::string(R"({"id":"b","chapter":0,"order":0,"type":"quote","role":)") + role + "}"));
    EXPECT_EQ(doc.blocks[0].role, EbookBlockRole::body) << role;
    EXPECT_EQ(doc.encode().indexOf("role"), -1) << role;
  }
}

TEST(EbookDocument, BadInputFailsTheWholeDecode) {
  // A quote block without text is valid, as the role test shows, so the block cases here fail for
  // the field they spoil and not for the missing text.
  const std::vector<QByteArray> bad = {
      "not json",
      "[1]",
      R"({"format":"x","blocks":[]})",
      R"({"version":1.5,"format":"x","blocks":[]})",
      R"({"version":1,"format":"x","language":3,"blocks":[]})",
      R"({"version":1,"format":"x"})",
      documentWith(R"({"id":"b","chapter":0,"order":0,"type":"poem"})"),
      documentWith(R"({"id":"b","chapter":"0","order":0,"type":"quote"})"),
      documentWith(R"({"id":"b","chapter":0,"order":0,"type":"quote","text":7})"),
      documentWith(R"({"id":"b","chapter":0,"order":0,"type":"quote","startMs":1.5})"),
      documentWith(R"({"id":"b","chapter":0,"order":0,"type":"quote","words":[1]})"),
      documentWith(R"({"id":"b","chapter":0,"order":0,"type":"quote","words":[{"word":"a","startMs":0,"endMs":1}]})"),
      documentWith(R"({"id":"b","chapter":0,"order":0,"type":"quote","links":[{"start":0}]})"),
      documentWith(
          R"({"id":"b","chapter":0,"order":0,"type":"quote","words":[{"word":"a","startMs":0,"endMs":1,"confidence":1,"estimated":1}]})"),
  };
  for (const QByteArray& text : bad) EXPECT_THROW(EbookDocument::decode(text), EbookDecodeError) << text.toStdString();
}

TEST(EbookDocument, AnyVersionIsAccepted) {
  // The version must be a whole number, but its value is not compared with a supported range.
  for (const char* version : {"0", "4", "5", "99"}) {
    EXPECT_NO_THROW(EbookDocument::decode(documentWith(kBlock, std::string(R"("version":)") + version + R"(,"format":"x")")));
  }
}

}  // namespace
}  // namespace vn::ebook
