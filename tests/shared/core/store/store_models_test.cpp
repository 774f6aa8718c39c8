// The store's text rules, the query and item records, and the book page's
// facts, sample and size.
#include "shared/core/store/store_detail.h"
#include "shared/core/store/store_records.h"
#include "shared/core/store/store_text_rules.h"

#include <gtest/gtest.h>

namespace vn::store {
namespace {

using namespace std::chrono_literals;
using catalog::CatalogBookDetail;
using catalog::CatalogChapter;

// Gives the book one 60-second chapter for each narrator, numbered from 0. A missing value stands
// for a chapter that names nobody.
CatalogBookDetail withNarrators(const QString& author, const std::vector<std::optional<QString>>& narrators) {
  CatalogBookDetail detail;
  detail.sourceId = "tales_1";
  detail.providerId = "librivox";
  detail.title = "Tales";
  detail.author = author;
  for (const auto& narrator : narrators) {
    detail.chapters.push_back({static_cast<qint64>(detail.chapters.size()), "c", "https://h/c.mp3", 60, narrator});
  }
  return detail;
}

TEST(StoreTextRulesTest, NarratorsByCountWithoutTheAuthor) {
  // Reader Two is counted twice, once alone and once in a pair joined by "and", and so comes
  // first. The other two have one chapter each and stay in the order they were met. Blank, missing
  // and "unknown" names are not counted.
  EXPECT_EQ(narratorsOf(withNarrators("Ann Writer", {"Reader One", "Reader Two and Reader Three", "Reader Two",
                                                     "unknown", "  ", "UNKNOWN", std::nullopt})),
            (QStringList{"Reader Two", "Reader One", "Reader Three"}));
  // A name goes when all its words belong to the author, in any order or case. "Ann Reader" shares
  // one word only and stays. "And" with a capital does not separate names.
  EXPECT_EQ(narratorsOf(withNarrators("Ann Writer", {"writer ANN", "Ann Reader", "Reader One And Reader Two"})),
            (QStringList{"Ann Reader", "Reader One And Reader Two"}));
  // Semicolon, ampersand and comma separate too. "Zoë" alone is dropped, being part of the
  // author's name.
  EXPECT_EQ(narratorsOf(withNarrators("Zoë Ámos", {"Zoë; Bo & Cy, Di"})), (QStringList{"Bo", "Cy", "Di"}));
  // Words are runs of letters in lower case, so the hyphen splits and the digit of "2nd" falls
  // away.
  EXPECT_EQ(nameWords("Zoë-Ámos 2nd"), (std::set<QString>{"zoë", "ámos", "nd"}));
}

TEST(StoreTextRulesTest, GenresHtmlLanguagesAndSeeds) {
  // The second "fiction" differs in case only and is dropped, as is the empty part between the two
  // commas. The first spelling is kept.
  EXPECT_EQ(splitGenres("Fiction; fiction, Poetry,,Drama"), (QStringList{"Fiction", "Poetry", "Drama"}));
  // Eight parts are cut to the limit of six.
  EXPECT_EQ(splitGenres("a,b,c,d,e,f,g,h").size(), 6);
  EXPECT_TRUE(splitGenres(std::nullopt).isEmpty());
  // A paragraph change becomes a blank line and a line break a single new line, with tags matched
  // in any case.
  EXPECT_EQ(plainTextFromHtml("<p>One</p><P>Two<BR/>Three</p>"), "One\n\nTwo\nThree");
  // Entities are decoded once: escaped markup comes out as the text it was,
  // never as a tag, and what a decoded "&amp;" gives is not read again.
  const std::vector<std::pair<QString, QString>> entities{
      {"&amp;lt;", "&lt;"},
      {"&lt;img src=&quot;file:///home/ann/.ssh/id.png&quot;&gt;", "<img src=\"file:///home/ann/.ssh/id.png\">"},
      {"<b>&amp;lt;img src=x&amp;gt;</b>", "&lt;img src=x&gt;"},
      {"Tom &amp; Jerry &#39;s &apos;tale&apos; &amp;amp;", "Tom & Jerry 's 'tale' &amp;"},
      {"&ampx &lt &", "&ampx &lt &"},
  };
  for (const auto& [html, text] : entities) EXPECT_EQ(plainTextFromHtml(html), text) << html.toStdString();
  // Runs of blanks shrink to one space and any number of line breaks to one blank line. The ends
  // are trimmed, the non-breaking space included.
  EXPECT_EQ(plainTextFromHtml("  a \t  b <br> \n\n\n\n c &nbsp;"), "a b\n\nc");
  // Two- and three-letter codes both work, and a list gives its first language. An unknown code is
  // shown in capitals, an unknown word unchanged. When the first part is empty the text stays
  // whole, and empty text has no label.
  const std::vector<std::pair<std::optional<QString>, std::optional<QString>>> languages{
      {"eng", "English"}, {"de", "German"}, {"French, English", "French"}, {"xx", "XX"},
      {"Esperanto", "Esperanto"}, {", English", ", English"}, {"", std::nullopt}, {std::nullopt, std::nullopt}};
  for (const auto& [text, label] : languages) EXPECT_EQ(languageLabel(text), label) << text.value_or("-").toStdString();
  EXPECT_EQ(stableSeed(""), 0);
  EXPECT_EQ(stableSeed("a"), 97);
  EXPECT_EQ(stableSeed("librivox/tales_1"), stableSeed("librivox/tales_1"));
  // A long text of the highest code units drives the running value up hard; the seed still has to
  // stay under 1000.
  EXPECT_LT(stableSeed(QString(200, QChar(0xFFFF))), 1000);
}

TEST(StoreRecordsTest, QueriesCompareBySearchTextIgnoringCaseAndSpacing) {
  // Outer blanks go and inner runs become one space, but search() keeps the capitals. Only the
  // comparison ignores case.
  const StoreQuery a(" Moby   DICK ", StoreProviderFilter::all, {}, StoreLength::any);
  const StoreQuery b("moby dick", StoreProviderFilter::all, {}, StoreLength::any);
  EXPECT_EQ(a.search(), "Moby DICK");
  EXPECT_EQ(a, b);
  // Equal queries must hash alike, or a lookup in a hash table would miss them.
  EXPECT_EQ(qHash(a), qHash(b));
  EXPECT_NE(a, b.withLength(StoreLength::h1to5));
  EXPECT_EQ(a.cacheKey(), "all|Moby DICK|sort:popular|any");
  EXPECT_EQ(a.toString(), "StoreQuery(all|Moby DICK|sort:popular|any)");

  const StoreQuery plain;
  // Applies one setter to an empty change, so each check below differs from the default query in a
  // single filter.
  auto changed = [&plain](auto set) {
    catalog::CatalogFiltersChange change;
    set(change);
    return plain.withFilters(plain.filters().copyWith(change));
  };
  EXPECT_EQ(plain.provider(), StoreProviderFilter::librivox);
  // Sort order and provider only rearrange or swap the list and do not count as narrowing. Text,
  // length, genre and language do.
  EXPECT_FALSE(plain.narrows());
  EXPECT_FALSE(changed([](auto& c) { c.sort = catalog::CatalogSort::recent; }).narrows());
  EXPECT_FALSE(plain.withProvider(StoreProviderFilter::all).narrows());
  EXPECT_TRUE(plain.withText("x").narrows());
  EXPECT_TRUE(plain.withLength(StoreLength::over10h).narrows());
  EXPECT_TRUE(changed([](auto& c) { c.genre = catalog::LibraryGenre::poetry; }).narrows());
  EXPECT_TRUE(changed([](auto& c) { c.language = catalog::LibraryLanguage::italian; }).narrows());
}

TEST(StoreRecordsTest, LengthsItemsAndReports) {
  // The lower end belongs to a range and the upper does not: exactly 1 h is in 1 to 5, exactly 5 h
  // is out. An unknown length passes "any" but not a bounded range.
  EXPECT_TRUE(lengthMatches(StoreLength::h1to5, 1h));
  EXPECT_FALSE(lengthMatches(StoreLength::h1to5, 5h));
  EXPECT_FALSE(lengthMatches(StoreLength::over10h, std::nullopt));
  EXPECT_TRUE(lengthMatches(StoreLength::any, std::nullopt));
  EXPECT_TRUE(lengthMatches(StoreLength::under1h, 3599s));

  catalog::StoreCatalogBook book;
  book.sourceId = "tales_1";
  book.providerId = "librivox";
  book.title = "Tales";
  book.author = "Ann";
  // Zero seconds in the catalogue means the length is not known, so the item carries none.
  book.durationSecs = 0;
  book.genre = "Poetry; Drama";
  book.language = "eng";
  EXPECT_FALSE(StoreItem::fromCatalog(book).duration.has_value());
  book.durationSecs = 61;
  const StoreItem item = StoreItem::fromCatalog(book);
  EXPECT_EQ(item.duration, 61s);
  EXPECT_EQ(item.key(), "librivox/tales_1");
  EXPECT_EQ(item.genres, (QStringList{"Poetry", "Drama"}));
  EXPECT_EQ(item.language(), "English");
  // The seed comes from the item's key, so a book keeps its cover from one run to the next.
  EXPECT_EQ(item.coverSeed(), stableSeed("librivox/tales_1"));
  EXPECT_EQ(item.toString(), "StoreItem(librivox/tales_1 \"Tales\")");
  EXPECT_EQ(item.ref.toString(), "StoreItemRef(librivox/tales_1)");

  EXPECT_EQ(providerDisplayName("librivox"), "LibriVox");
  EXPECT_EQ(providerDisplayName("internet_archive"), "Internet Archive");
  // A provider without a display name is shown by its id.
  EXPECT_EQ((StoreProviderReport{"other", StoreFreshness::live, std::nullopt}).displayName(), "other");
}

TEST(StoreDetailTest, FactsInOrderWithTheirWording) {
  // Ten chapters of 60 s, but the book's own total is set to 3600 s below. The size estimate
  // follows that total, not the 600 s of the chapters.
  CatalogBookDetail detail = withNarrators("Ann Writer", std::vector<std::optional<QString>>(10, std::nullopt));
  detail.durationSecs = 3600;
  detail.releaseYear = 1923;
  detail.language = "eng";
  StoreDetail page = StoreDetail::from(detail);
  const std::vector<StoreFact> expected{{"Read by", "Not listed"},
                                        {"Language", "English"},
                                        {"Source", "LibriVox, added 1923"},
                                        {"Files", "10 audio files, about 27 MB"},
                                        {"Rights", "Public domain"}};
  EXPECT_EQ(page.facts(), expected);
  // 3600 s at 8000 bytes a second. The fact above says 27 MB because it divides by 1024 twice:
  // 28,800,000 / 1,048,576 is about 27.5.
  EXPECT_EQ(page.estimatedBytes(), 28'800'000);
  EXPECT_EQ(page.readerKind(), StoreReaderKind::unknown);
  EXPECT_TRUE(page.downloadable());

  // Up to three readers are named; from the fourth on only their number is shown.
  const std::vector<std::pair<std::vector<std::optional<QString>>, QString>> readers{
      {{"Reader One"}, "Reader One"},
      {{"A", "B"}, "A, B"},
      {{"A", "B", "C"}, "A, B, C"},
      {{"A", "B", "C", "D"}, "4 readers"}};
  for (const auto& [names, readBy] : readers) {
    EXPECT_EQ(StoreDetail::from(withNarrators("Ann Writer", names)).facts().front().value, readBy);
  }

  CatalogBookDetail other;
  other.sourceId = "x";
  other.providerId = "other_source";
  other.title = "Other";
  page = StoreDetail::from(other);
  // Facts with no value are left out, except "Read by", which then says "Not listed". An unknown
  // provider gets no statement about rights.
  EXPECT_EQ(page.facts(), (std::vector<StoreFact>{{"Read by", "Not listed"}, {"Source", "other_source"}}));
  EXPECT_FALSE(page.downloadable());
  EXPECT_FALSE(page.sample().has_value());
  EXPECT_FALSE(page.estimatedBytes().has_value());
  other.providerId = "internet_archive";
  // A chapter without an address still counts as a file. No size follows it, because the book has
  // no total duration.
  other.chapters = {{0, "c", "", 10, std::nullopt}};
  EXPECT_EQ(StoreDetail::from(other).facts().back(), (StoreFact{"Rights", "Open access / mixed"}));
  EXPECT_EQ(StoreDetail::from(other).facts()[2], (StoreFact{"Files", "1 audio files"}));
}

TEST(StoreDetailTest, SampleComesFromTheFirstChapterWithAnAddress) {
  CatalogBookDetail detail = withNarrators("A", {std::nullopt, std::nullopt});
  // The first chapter has no address, so the sample must skip to the second.
  detail.chapters[0].mp3Url.clear();
  // Shorter than the 30 s limit, so the sample is the whole chapter. A longer one, or one of
  // unknown length, gives 30 s.
  detail.chapters[1].durationSecs = 12;
  EXPECT_EQ(StoreDetail::from(detail).sample(), (StoreSample{detail.chapters[1].mp3Url, 0s, 12s}));
  detail.chapters[1].durationSecs = 180;
  EXPECT_EQ(StoreDetail::from(detail).sample()->length, 30s);
  detail.chapters[1].durationSecs = std::nullopt;
  EXPECT_EQ(StoreDetail::from(detail).sample()->length, 30s);
  // Markup around nothing but blanks counts as no description, so the page shows no empty section.
  detail.synopsis = "<p>  </p>";
  EXPECT_FALSE(StoreDetail::from(detail).description.has_value());
}

}  // namespace
}  // namespace vn::store
