// The paged free catalogue against a loopback Archive and a real SQLite file:
// the search address, how results are read and left out, the rows a page
// writes, the section cleared, and the first page's "more" flag.
#include "shared/core/store/free_catalog.h"

#include "shared/core/catalog/catalog_errors.h"
#include "shared/core/db/daos/catalog_dao.h"
#include "tests/support/store/store_fixtures.h"

#include <gtest/gtest.h>

namespace vn::store {
namespace {

using catalog::CatalogBookDto;
using nlohmann::json;
using test::await;
using test::ReceivedRequest;
using test::ScriptedAnswer;

// The free catalogue runs end to end here: a scripted loopback server answers the search,
// LibriVoxApi turns the documents into books, CatalogRepository stores them and DiscoverNotifier
// builds the first page's state. A test sets the reply through answer or script before it awaits a
// call, then checks the books, the request the server received or the stored rows. api and
// repository make new objects on each call, so what carries over between calls lives in the
// fixture's server, database and clock.
class FreeCatalogTest : public test::ArchiveFixture {
 protected:
  std::shared_ptr<catalog::LibriVoxApi> api() {
    catalog::ArchiveSettings settings;
    // The cover and source addresses are built on this host as well, which is why the tests expect
    // them under the loopback server.
    settings.host = server.url("/");
    return std::make_shared<catalog::LibriVoxApi>(http, settings);
  }
  std::shared_ptr<CatalogRepository> repository() { return std::make_shared<CatalogRepository>(database, api(), clock); }
  void answer(const json& docs) {
    // The nested braces give {"response":{"docs":[...]}}, the shape the client reads. The script
    // below keeps its own copy of the body, since it is called after this function has returned.
    const QByteArray body = QByteArray::fromStdString(json{{"response", {{"docs", docs}}}}.dump());
    script = [body](const ReceivedRequest&) { return ScriptedAnswer{200, {}, body}; };
  }
  static json docs(int count) {
    json out = json::array();
    // The identifiers have to differ, because the row ids are made from them and equal ones would
    // fall together in the table.
    for (int i = 0; i < count; ++i) out.push_back({{"identifier", "book_" + std::to_string(i)}, {"title", "Book"}});
    return out;
  }
  std::vector<db::CatalogBook> stored() { return await(database->select(database->catalogBooks())); }
};

TEST_F(FreeCatalogTest, ThePageIsAskedForWithTheFilterAndWeeklySortAndReadLeniently) {
  // Five documents go in and two come out. Between them, the two that stay have a list of
  // creators, numbers given as text, a fractional count and a missing title.
  answer(json::array({
      {{"identifier", "tales_1"}, {"title", "Tales"}, {"creator", {"Ann Writer", "Bob Writer"}}, {"avg_rating", "4.5"},
       {"num_reviews", "12"}},
      {{"identifier", "tales_2"}, {"creator", "Cy Writer"}, {"num_reviews", 3.9}},
      {{"identifier", ""}, {"title", "No identifier"}},
      {{"title", "Missing identifier"}},
      {{"identifier", "adult_1"}, {"title", "Tales"}, {"subject", "erotica"}},
  }));
  // The arguments are the page and the rows per page, and they come back as "&rows=8&page=2" at
  // the end of the request.
  const std::vector<CatalogBookDto> books = await(api()->fetchDownloadForFree(2, 8));
  const QByteArray target = server.requests().back().target;
  EXPECT_TRUE(target.startsWith("/advancedsearch.php?q=collection%3Alibrivoxaudio+AND+language%3AEnglish+AND+"))
      << target.toStdString();
  EXPECT_TRUE(target.endsWith("&fl[]=identifier,title,creator,downloads,avg_rating,num_reviews,subject&output=json"
                              "&sort[]=week+desc&rows=8&page=2"))
      << target.toStdString();
  EXPECT_TRUE(target.contains("%3A")) << "the filter's clauses are encoded";
  ASSERT_EQ(books.size(), 2u) << "no identifier, or refused by the filter: left out";
  EXPECT_EQ(books[0].title, "Tales");
  EXPECT_EQ(books[0].creator, "Ann Writer, Bob Writer");
  EXPECT_EQ(books[0].avgRating, 4.5);
  EXPECT_EQ(books[0].numReviews, 12) << "a count given as text";
  EXPECT_EQ(books[0].coverUrl, server.url("/services/img/tales_1").toString());
  EXPECT_EQ(books[0].sourceUrl, server.url("/details/tales_1").toString());
  EXPECT_EQ(books[1].title, "Unknown Title");
  EXPECT_EQ(books[1].avgRating, std::nullopt) << "no rating given";
  EXPECT_EQ(books[1].numReviews, 3) << "a fraction is cut off";
}

TEST_F(FreeCatalogTest, BadAnswersReachTheCallerAsErrors) {
  script = [](const ReceivedRequest&) { return ScriptedAnswer{503, {}, "down"}; };
  try {
    // A try block is used because the message and the number of requests are checked as well as
    // the error's type.
    await(api()->fetchDownloadForFree());
    FAIL() << "a 503 must fail";
  } catch (const catalog::CatalogStatusError& e) {
    EXPECT_STREQ(e.what(), "IA search 503");
    EXPECT_EQ(server.requests().size(), 1u) << "one try only";
  }
  // The three bodies fail at different depths: text that is not JSON, JSON whose top level is an
  // array, and a document that is a number instead of an object.
  for (const QByteArray& body : {QByteArray("not json"), QByteArray("[1]"), QByteArray(R"({"response":{"docs":[1]}})")}) {
    script = [body](const ReceivedRequest&) { return ScriptedAnswer{200, {}, body}; };
    EXPECT_THROW(await(api()->fetchDownloadForFree()), catalog::CatalogFormatError) << body.toStdString();
  }
  // A response without a "docs" entry is accepted, unlike one whose documents have the wrong form.
  script = [](const ReceivedRequest&) { return ScriptedAnswer{200, {}, R"({"response":{}})"}; };
  EXPECT_TRUE(await(api()->fetchDownloadForFree()).empty()) << "no documents is an empty page";
}

TEST_F(FreeCatalogTest, APageIsStoredUnderItsSectionWithPageIdsAndRunningSortIndexes) {
  // A row of another section stays through every clear.
  db::CatalogBooksCompanion other;
  other.id = QStringLiteral("kept");
  other.title = QStringLiteral("Kept");
  other.author = QStringLiteral("A");
  other.coverUrl = QString();
  other.sourceUrl = QString();
  other.section = QStringLiteral("featured");
  other.fetchedAt = 1;
  other.sortIndex = 0;
  // This one row is the extra 1 in the row counts below: 24 books and this row make 25.
  await(db::CatalogDao(*database).upsertAll({other}));

  answer(docs(24));
  const auto books = await(repository()->fetchFreeDownloadPage(2));
  ASSERT_EQ(books.size(), 24u);
  // The page number is part of the row's id, so the same identifier on another page would get a
  // row of its own.
  EXPECT_EQ(books.front().id, "book_0_p2");
  // The indexes run on across pages: page 2 of 24 starts at (2 - 1) * 24 = 24 and ends at 24 + 23
  // = 47.
  EXPECT_EQ(books.front().sortIndex, 24);
  EXPECT_EQ(books.back().sortIndex, 47);
  EXPECT_EQ(books.front().fetchedAt, clock->nowMs());
  EXPECT_TRUE(server.requests().back().target.contains("&rows=24&page=2"));
  EXPECT_EQ(stored().size(), 25u);
  // The ids are the same the second time, so the rows are replaced and not added.
  await(repository()->fetchFreeDownloadPage(2));
  EXPECT_EQ(stored().size(), 25u) << "the same page again updates its rows";

  // The first page afresh: the section is cleared, a full page means more.
  for (const auto& [count, more] : {std::pair{24, true}, std::pair{23, false}}) {
    answer(docs(count));
    // Building the state fetches the first page and clears the section's old rows, here those of
    // page 2 and then those of the round before.
    const DiscoverState state = await(DiscoverNotifier::build(repository()));
    EXPECT_EQ(int(state.books.size()), count);
    EXPECT_EQ(state.hasMore, more) << count;
    EXPECT_EQ(state.page, 1);
    EXPECT_FALSE(state.loading);
    // Without the clear, the first round would count 24 + 24 + 1 = 49 rows. In the second round
    // the last of the 24 earlier rows would stay, giving 25 instead of 23 + 1 = 24.
    EXPECT_EQ(int(stored().size()), count + 1) << "only page 1 and the other section remain";
  }
}

}  // namespace
}  // namespace vn::store
