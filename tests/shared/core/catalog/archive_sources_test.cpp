// The two Archive sources against a scripted loopback server: the exact
// search requests, the page rules, documents with loose fields, bad bodies,
// the metadata reader with its chapter choice, and refused books.
#include "shared/core/catalog/archive_sources.h"

#include "shared/core/catalog/catalog_errors.h"
#include "shared/core/catalog/catalog_query.h"
#include "tests/support/await_task.h"
#include "tests/support/loopback_http_server.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace vn::catalog {
namespace {

using test::ReceivedRequest;
using test::ScriptedAnswer;

// Two catalog sources share one ArchiveAccess that points at a loopback server, so real requests
// are built, sent and parsed. A test scripts the reply, calls browse, search or detail, and checks
// either the recorded request target or the book fields that came out. The small JSON builders
// make search replies whose counts matter to the paging rule, while metadata replies are written
// out in full.
Json doc(const QString& id, const QString& title = QStringLiteral("A Book")) {
  return Json{{"identifier", id.toStdString()}, {"title", title.toStdString()}, {"creator", "Some Author"},
              {"downloads", 12}, {"runtime", "1:00:00"}};
}

// The reported total defaults to 1000, far above the number of documents sent. A page that says
// there is no more therefore cannot have taken that from the total.
QByteArray searchBody(const Json& docs, qint64 found = 1000) {
  return QByteArray::fromStdString(Json{{"response", {{"numFound", found}, {"docs", docs}}}}.dump());
}

// The ids are numbered, so each document counts as a separate book.
Json docs(int count, const QString& prefix = QStringLiteral("book_")) {
  Json list = Json::array();
  for (int i = 0; i < count; ++i) list.push_back(doc(prefix + QString::number(i)));
  return list;
}

class ArchiveSourcesTest : public ::testing::Test {
 protected:
  // Until a test says otherwise, each request gets a valid but empty result, which is enough for
  // tests that look only at the request.
  std::function<ScriptedAnswer(const ReceivedRequest&)> script = [](const ReceivedRequest&) {
    return ScriptedAnswer{200, {}, searchBody(Json::array())};
  };
  test::LoopbackHttpServer server{[this](const ReceivedRequest& r) { return script(r); }};
  net::HttpClient client;
  // Needs the server's address and the client, so it must be declared after both; members are
  // initialised in order of declaration. Both sources below are then built on it.
  std::shared_ptr<ArchiveAccess> access = [this] {
    ArchiveSettings settings;
    settings.host = server.url("/");
    settings.supportEmail = "help@example.org";
    return std::make_shared<ArchiveAccess>(settings, CatalogTimings{}, clock::systemClock(),
                                           std::make_shared<PlainCatalogHttp>(client));
  }();
  LibriVoxProvider librivox{access};
  InternetArchiveProvider archive{access};

  // Status and body are captured by value, because the server calls the script after this function
  // has returned.
  void answer(int status, QByteArray body) {
    script = [status, body](const ReceivedRequest&) { return ScriptedAnswer{status, {}, body}; };
  }
  // Blocks until the coroutine ends and lets its exception through, which is what the EXPECT_THROW
  // checks rely on.
  CatalogPage browse(OpenLibraryProvider& source, CatalogFilters filters = {}, int page = 1) {
    return test::await(source.browse(std::move(filters), page));
  }
  CatalogBookDetail detail(OpenLibraryProvider& source, const QString& id) { return test::await(source.detail(id)); }
  // Valid only after at least one request has been sent, since back() on an empty list is
  // undefined.
  QByteArray lastTarget() const { return server.requests().back().target; }
};

// The full target is compared once for the default sort; the other sorts check only the end of the
// target, where page and sort stand.
TEST_F(ArchiveSourcesTest, SearchRequestsCarryTheQueryFieldsPageAndSort) {
  browse(librivox);
  EXPECT_EQ(lastTarget(),
            "/advancedsearch.php?q=collection%3Alibrivoxaudio%20AND%20mediatype%3Aaudio%20AND%20-subject%3Aerotica"
            "%20AND%20-subject%3Aeroticism%20AND%20-subject%3Aerotic%20AND%20-subject%3Apornography"
            "&fl[]=identifier&fl[]=title&fl[]=creator&fl[]=downloads&fl[]=avg_rating&fl[]=num_reviews&fl[]=year"
            "&fl[]=runtime&fl[]=language&fl[]=subject&output=json&rows=24&page=1&sort[]=downloads%20desc");
  EXPECT_EQ(server.requests().back().header("user-agent"), "Varnolet/1.0 (help@example.org)");

  const std::vector<std::pair<CatalogSort, QByteArray>> sorts{{CatalogSort::recent, "sort[]=publicdate%20desc"},
                                                              {CatalogSort::titleAz, "sort[]=titleSorter%20asc"},
                                                              {CatalogSort::durationAsc, "sort[]=runtime%20asc"}};
  for (const auto& [sort, expected] : sorts) {
    CatalogFilters filters;
    filters.sort = sort;
    browse(archive, filters, 3);
    EXPECT_TRUE(lastTarget().endsWith("&page=3&" + expected)) << lastTarget().toStdString();
  }
}

// Search text is escaped so that its &, ( and ) are read as characters and not as query syntax. An
// empty search adds no title or creator clause at all.
TEST_F(ArchiveSourcesTest, QueriesJoinTheirClausesInOrder) {
  CatalogFilters mystery;
  mystery.language = LibraryLanguage::english;
  mystery.genre = LibraryGenre::mystery;
  EXPECT_EQ(librivox.queryFor(mystery, "rock & roll (1)"),
            "collection:librivoxaudio AND mediatype:audio AND language:\"eng\" AND (subject:\"Crime \\& Mystery "
            "Fiction\" OR subject:\"Mystery\" OR subject:\"Detective Fiction\" OR subject:\"Suspense, Espionage, "
            "Political \\& Thrillers\") AND (title:(rock \\& roll \\(1\\)) OR creator:(rock \\& roll \\(1\\))) AND "
            "-subject:erotica AND -subject:eroticism AND -subject:erotic AND -subject:pornography");
  CatalogFilters german;
  german.language = LibraryLanguage::german;
  EXPECT_EQ(archive.queryFor(german, ""),
            "mediatype:audio AND collection:audio_bookspoetry AND -collection:librivoxaudio AND (format:\"VBR MP3\" OR "
            "format:\"64Kbps MP3\" OR format:\"128Kbps MP3\" OR format:MP3) AND (language:\"German\" OR "
            "language:\"deu\" OR language:\"de\") AND -subject:erotica AND -subject:eroticism AND -subject:erotic AND "
            "-subject:pornography");
  // Values are trimmed, blanks dropped and repeats merged, so " a " and "a" give one clause. With
  // nothing usable left the result is an empty string, not an empty pair of brackets.
  EXPECT_EQ(quotedFieldQuery("subject", {" a ", "", "a", "b/c"}), "(subject:\"a\" OR subject:\"b\\/c\")");
  EXPECT_EQ(quotedFieldQuery("subject", {" "}), "");
  const InternetArchiveProvider unfiltered(access, ContentSafety{true});
  EXPECT_FALSE(unfiltered.queryFor({}, "").contains("-subject"));
}

// Whether more pages follow depends on the raw number of documents against the 24 rows asked for.
// Counting the kept ones would end the listing early whenever a page had something filtered out.
TEST_F(ArchiveSourcesTest, PagesKeepUsableUnblockedDocsAndCountTheRawOnes) {
  Json list = docs(21);
  // Three ways to be blocked: by a word in the title, by the identifier under a harmless title,
  // and by one subject of a list even when it is written with an accent. The page holds 21 + 3 =
  // 24 raw documents and so has more.
  list.push_back(doc("x1", "Erotic Tales"));
  list.push_back(doc("fanny_hill_librivox"));
  Json blockedBySubject = doc("x3");
  blockedBySubject["subject"] = Json::array({"Poetry", "Érotica"});
  list.push_back(blockedBySubject);
  answer(200, searchBody(list));
  CatalogPage page = browse(librivox);
  EXPECT_EQ(page.items.size(), 21u);
  EXPECT_TRUE(page.hasMore);

  // 20 + 3 = 23 raw documents, one short of a full page. The three extras have a missing, a blank
  // and a path-like identifier, none of which can name a book.
  list = docs(20);
  list.push_back(Json{{"title", "no identifier"}});
  list.push_back(Json{{"identifier", "   "}});
  list.push_back(Json{{"identifier", "../etc"}});
  answer(200, searchBody(list));
  page = browse(librivox);
  EXPECT_EQ(page.items.size(), 20u);
  EXPECT_FALSE(page.hasMore);

  // Fields may arrive as a string, a number or a list. Lists are trimmed and joined with commas,
  // numbers in text are parsed, and "45:30" is 45 * 60 + 30 = 2,730 seconds.
  Json loose = Json::parse(R"({"identifier":"loose_1","title":["Part One"," Part Two "],"creator":["A","B"],
    "year":"1923","runtime":"45:30","language":["eng"],"subject":["Poetry","Drama"],"avg_rating":"4.5",
    "num_reviews":3})");
  answer(200, searchBody(Json::array({loose, Json{{"identifier", "bare"}}})));
  page = test::await(archive.search({}, 2, "tales"));
  ASSERT_EQ(page.items.size(), 2u);
  EXPECT_EQ(page.page, 2);
  const StoreCatalogBook& book = page.items[0];
  EXPECT_EQ(book.providerId, "internet_archive");
  EXPECT_EQ(book.title, "Part One, Part Two");
  EXPECT_EQ(book.author, "A, B");
  EXPECT_EQ(book.releaseYear, 1923);
  EXPECT_EQ(book.durationSecs, 2730);
  EXPECT_EQ(book.language, "eng");
  EXPECT_EQ(book.genre, "Poetry, Drama");
  EXPECT_EQ(book.rating, 4.5);
  EXPECT_EQ(book.ratingCount, 3);
  EXPECT_EQ(book.coverUrl, server.url("/services/img/loose_1").toString());
  EXPECT_EQ(book.sourceUrl, server.url("/details/loose_1").toString());
  EXPECT_EQ(page.items[1].title, "Unknown Title");
  EXPECT_EQ(page.items[1].author, "Unknown");
  EXPECT_FALSE(page.items[1].durationSecs.has_value());
}

// The band includes its lower bound and excludes its upper one: 3,600 and 17,999 seconds stay,
// 3,599 and 18,000 go. A book of unknown length is left out, as it cannot be shown to fit.
TEST_F(ArchiveSourcesTest, ADurationBandKeepsOnlyKnownLengthsInside) {
  Json list = Json::array();
  for (const char* runtime : {"59:59", "1:00:00", "4:59:59", "5:00:00"}) {
    Json d = doc(QString("r_%1").arg(list.size()));
    d["runtime"] = runtime;
    list.push_back(d);
  }
  list.push_back(Json{{"identifier", "unknown_length"}});
  answer(200, searchBody(list));
  CatalogFilters filters;
  filters.duration = DurationBand{"h1to5", 3600, 18000};
  const CatalogPage page = browse(librivox, filters);
  ASSERT_EQ(page.items.size(), 2u);
  EXPECT_EQ(page.items[0].durationSecs, 3600);
  EXPECT_EQ(page.items[1].durationSecs, 17999);
}

TEST_F(ArchiveSourcesTest, BadAnswersRaiseClearErrors) {
  answer(503, "busy");
  // If nothing is thrown the pair comes back empty, so the comparison fails instead of passing
  // unnoticed.
  auto statusOf = [&](OpenLibraryProvider& source) -> std::pair<QString, int> {
    try {
      browse(source);
    } catch (const CatalogStatusError& e) {
      return {QString::fromUtf8(e.what()), e.status()};
    }
    return {};
  };
  answer(404, "gone");
  EXPECT_EQ(statusOf(librivox), std::make_pair(QString("LibriVox search 404"), 404));
  EXPECT_EQ(statusOf(archive), std::make_pair(QString("IA search 404"), 404));

  // The first body is not JSON and the second is JSON but not an object; both count as a broken
  // answer.
  for (const QByteArray& body : {QByteArray("<html>busy</html>"), QByteArray("[1,2]")}) {
    answer(200, body);
    EXPECT_THROW(browse(librivox), CatalogFormatError) << body.toStdString();
  }
  // An object whose response is missing or has the wrong types is read as an empty page, not as an
  // error.
  for (const QByteArray& body : {QByteArray("{}"), QByteArray(R"({"response":{"numFound":"many","docs":"no"}})")}) {
    answer(200, body);
    const CatalogPage page = browse(librivox);
    EXPECT_TRUE(page.items.empty());
    EXPECT_FALSE(page.hasMore);
  }
}

// Files with the same track number are versions of one chapter, and the 64Kbps one wins over both
// VBR and 128Kbps. In "2/12" only the part before the slash is the track.
TEST_F(ArchiveSourcesTest, DetailChoosesTheBestMp3PerChapter) {
  const Json metadata = Json::parse(R"({
    "metadata": {"title": "Tales", "creator": ["Ann Writer"], "description": "<p>Old tales</p>",
                 "language": "eng", "date": "1923-05-01", "subject": "Fiction"},
    "files": [
      {"name": "a_64kb.mp3", "format": "64Kbps MP3", "track": "1", "title": "Opening", "length": "05:00",
       "artist": "Reader One", "size": "2403291"},
      {"name": "a.mp3", "format": "VBR MP3", "track": "1", "length": "05:00"},
      {"name": "b_64kb.mp3", "format": "64Kbps MP3", "track": "2/12", "length": "61.4", "size": "none"},
      {"name": "b_128kb.mp3", "format": "128Kbps MP3", "track": "2/12"},
      {"name": "cover.png", "format": "PNG"},
      {"name": "bonus.mp3", "format": "VBR MP3"},
      {"name": "Appendix_vbr.mp3", "format": "VBR MP3"},
      {"name": "disc 1/track#2.MP3", "format": "MP3"},
      "not a file"
    ]})");
  script = [&](const ReceivedRequest&) { return ScriptedAnswer{200, {}, QByteArray::fromStdString(metadata.dump())}; };
  const CatalogBookDetail book = detail(archive, "tales_1");
  EXPECT_EQ(server.requests().back().target, "/metadata/tales_1");
  EXPECT_EQ(book.providerId, "internet_archive");
  EXPECT_EQ(book.title, "Tales");
  EXPECT_EQ(book.author, "Ann Writer");
  EXPECT_EQ(book.synopsis, "<p>Old tales</p>");
  EXPECT_EQ(book.releaseYear, 1923);
  // The record's subject is not carried over into the genre here.
  EXPECT_FALSE(book.genre.has_value());
  ASSERT_EQ(book.chapters.size(), 5u);
  // Numbered tracks come first, then the rest by name without regard to case, so Appendix precedes
  // bonus. A file without a title is named after itself minus the extension. In the address a
  // space and # are encoded but the slash stays, or the path or fragment would break.
  const std::vector<std::pair<QString, QString>> expected{{"Opening", "/download/tales_1/a_64kb.mp3"},
                                                          {"b_64kb", "/download/tales_1/b_64kb.mp3"},
                                                          {"Appendix_vbr", "/download/tales_1/Appendix_vbr.mp3"},
                                                          {"bonus", "/download/tales_1/bonus.mp3"},
                                                          {"disc 1/track#2", "/download/tales_1/disc%201/track%232.MP3"}};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(book.chapters[i].index, static_cast<qint64>(i));
    EXPECT_EQ(book.chapters[i].title, expected[i].first);
    // Only the end is compared, because the host part depends on the loopback server.
    EXPECT_TRUE(book.chapters[i].mp3Url.endsWith(expected[i].second)) << book.chapters[i].mp3Url.toStdString();
  }
  EXPECT_EQ(book.chapters[0].narrator, "Reader One");
  EXPECT_EQ(book.chapters[0].sizeBytes, 2403291) << "the size a download is held against";
  EXPECT_EQ(book.chapters[1].sizeBytes, std::nullopt) << "a size that is no number is none";
  EXPECT_EQ(CatalogChapter::fromJson(book.chapters[0].toJson()), book.chapters[0]) << "kept through the cache";
  // An unknown size is left out of the JSON altogether.
  EXPECT_FALSE(book.chapters[1].toJson().contains("sizeBytes"));
  // 05:00 gives 300 and 61.4 counts as 61; chapters without a length add nothing to the sum.
  EXPECT_EQ(book.durationSecs, 300 + 61);
}

// A record's texts become a book's: controls and direction overrides are
// dropped, a description keeps its lines, and a title is cut to what a book keeps.
TEST_F(ArchiveSourcesTest, RecordTextsArriveCleanAndCut) {
  const QByteArray metadata = R"({
    "metadata": {"title": "Evil\u202etxt.exe\u0000\u2066", "creator": "Ann\r\nWriter\u0007",
                 "description": "One\r\nTwo\u202d\u0000"},
    "files": [{"name": "a.mp3", "format": "VBR MP3", "title": "Ch\u202e1", "artist": "Reader\u2069"}]})";
  script = [&](const ReceivedRequest&) { return ScriptedAnswer{200, {}, metadata}; };
  const CatalogBookDetail book = detail(archive, "dirty_1");
  EXPECT_EQ(book.title, "Eviltxt.exe");
  EXPECT_EQ(book.author, "Ann Writer");
  EXPECT_EQ(book.synopsis, "One\nTwo");
  ASSERT_EQ(book.chapters.size(), 1u);
  EXPECT_EQ(book.chapters[0].title, "Ch1");
  EXPECT_EQ(book.chapters[0].narrator, "Reader");

  // 600,000 characters are cut to 500. The creator is three bell characters, so nothing is left
  // after cleaning and the fallback name is used.
  Json longDoc = doc("long_1", QString(600'000, u'x'));
  longDoc["creator"] = std::string(3, '\a');
  answer(200, searchBody(Json::array({longDoc})));
  const CatalogPage page = browse(librivox);
  ASSERT_EQ(page.items.size(), 1u);
  EXPECT_EQ(page.items[0].title.size(), 500);
  EXPECT_EQ(page.items[0].author, "Unknown") << "nothing but controls is no author";
}

// An empty record still yields a book, with fallback names and no chapters; a length or year that
// cannot be worked out stays empty instead of becoming 0.
TEST_F(ArchiveSourcesTest, DetailEdgesAndRefusals) {
  answer(200, "{}");
  CatalogBookDetail empty = detail(librivox, "empty_1");
  EXPECT_EQ(empty.title, "Unknown");
  EXPECT_EQ(empty.author, "Unknown");
  EXPECT_TRUE(empty.chapters.empty());
  EXPECT_FALSE(empty.durationSecs.has_value());
  EXPECT_EQ(empty.providerId, "librivox");

  // A date that is present but unreadable is not replaced by the year field. Without a date the
  // year is used, and in a list the first entry that is not blank counts.
  answer(200, R"({"metadata":{"date":"circa 1900","year":"1899"},"files":[{"name":"a.mp3","format":"VBR MP3"}]})");
  const CatalogBookDetail undated = detail(librivox, "undated_1");
  EXPECT_FALSE(undated.releaseYear.has_value());
  EXPECT_FALSE(undated.durationSecs.has_value());
  answer(200, R"({"metadata":{"year":["", "1899"]}})");
  EXPECT_EQ(detail(librivox, "year_1").releaseYear, 1899);

  answer(404, "no");
  // Written as try and catch because the message and the status are checked too, with ADD_FAILURE
  // covering the case where nothing is thrown.
  try {
    detail(archive, "missing_1");
    ADD_FAILURE() << "no error";
  } catch (const CatalogStatusError& e) {
    EXPECT_STREQ(e.what(), "IA metadata 404 for missing_1");
    EXPECT_EQ(e.status(), 404);
  }

  // Both identifiers must be turned down before any request is made, which the unchanged count
  // shows.
  const size_t before = server.requests().size();
  EXPECT_THROW(detail(librivox, "kama_sutra_1008_librivox"), StoreContentUnavailableException);
  EXPECT_THROW(detail(librivox, "../admin?x=1"), CatalogStatusError);
  EXPECT_EQ(server.requests().size(), before) << "a refused or unusable identifier was sent";

  // The identifier gives no hint here, so the refusal can come only after the metadata has been
  // read and its subjects checked.
  answer(200, R"({"metadata":{"title":"Poems","subject":["Verse","Erotica"]}})");
  EXPECT_THROW(detail(librivox, "poems_1"), StoreContentUnavailableException);
  answer(200, "[]");
  EXPECT_THROW(detail(librivox, "list_1"), CatalogFormatError);
}

}  // namespace
}  // namespace vn::catalog
