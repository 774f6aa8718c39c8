// The demo catalogue's generated books, its windows and details.
#include "shared/core/store/mock_catalog_source.h"

#include "shared/core/catalog/catalog_errors.h"
#include "shared/core/catalog/content_filter.h"
#include "shared/core/store/store_records.h"
#include "shared/core/store/store_text_rules.h"
#include "shared/core/util/clock/clock_delay.h"

#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace vn::store {

namespace {

using catalog::StoreCatalogBook;

// Generates a demo catalogue and serves it through the same calls as a real source: browse, search
// and detail. mockSeeds and build make the book list, with generated fields worked out from a seed
// of provider and number. browse and search log the call, wait out the latency and let window
// filter, sort and cut one page. detail looks up one book and has mockDetailFor derive its
// chapters. The sizes of these word lists are repeated as plain numbers in the modulo expressions
// further down, so a list and its modulus must change together.
const std::array<const char*, 14> kAdjectives{"Silent", "Golden", "Hidden",    "Last",   "Lonely", "Crimson", "Distant",
                                              "Forgotten", "Wandering", "Secret", "Broken", "Gentle", "Hollow", "Pale"};
const std::array<const char*, 14> kNouns{"Garden", "River",   "Kingdom", "Letter",   "Voyage",  "Mirror",  "Harvest",
                                         "Compass", "Lighthouse", "Orchard", "Fortress", "Lantern", "Meadow", "Atlas"};
const std::array<const char*, 12> kAuthors{"Ada Penrose",   "Milo Hartwell", "Iris Calloway", "Jonas Fairweather",
                                           "Clara Whitlock", "Felix Ashdown", "Nora Bellamy",  "Hugo Marchetti",
                                           "Edith Lowell",  "Arthur Quill",  "Maren Holt",    "Silas Wren"};
// The repeated entries weight the choice: remainders 0 to 2 out of six all give "eng".
const std::array<const char*, 6> kLanguages{"eng", "eng", "eng", "deu", "fre", "spa"};
const std::array<const char*, 10> kGenres{"Fiction", "Classics", "Mystery",         "Philosophy", "History",
                                          "Children", "Poetry",  "Science Fiction", "Adventure",  "Short Stories"};
const std::array<const char*, 5> kReaders{"June Harlow", "Peter Vance", "Lena Morrow", "Owen Price", "Tess Aldridge"};

QString demoUrl(const QString& path) { return QStringLiteral("https://") + QLatin1String(kDemoHost) + path; }

struct SeedEntry {
  const char* id;
  const char* title;
  const char* author;
  qint64 durationSecs;
};
// The id prefix is what mockSeeds selects by. The position counts too, since year and rating count
// derive from it, so a new entry belongs at the end.
const std::array<SeedEntry, 6> kSeeds{{
    {"lv-pride-and-prejudice", "Pride and Prejudice", "Jane Austen", 42'600},
    {"lv-moby-dick", "Moby Dick", "Herman Melville", 76'800},
    {"lv-time-machine", "The Time Machine", "H. G. Wells", 12'300},
    {"lv-dracula", "Dracula", "Bram Stoker", 55'200},
    {"ia-art-of-war", "The Art of War", "Sun Tzu", 4'500},
    {"ia-leaves-of-grass", "Leaves of Grass", "Walt Whitman", 33'000},
}};

int seedOf(const QString& text) { return stableSeed(text); }

// The words must already be in lower case, as window passes them; an empty list matches every book
// the filters allow. Each filter that is set must accept the book.
bool matches(const StoreCatalogBook& book, const QStringList& words, const catalog::CatalogFilters& filters,
             const QString& providerId) {
  // Tested before anything else, so blocked books appear neither in the pages nor in the recorded
  // total. A book without a genre passes a null Json.
  if (catalog::isBlockedContent(book.sourceId, book.genre ? catalog::Json(book.genre->toStdString()) : catalog::Json(),
                                book.title)) {
    return false;
  }
  // Title and author are searched as one text, so "austen pride" finds "Pride and Prejudice" by
  // Jane Austen. The space keeps a word from matching across the end of the title and the start of
  // the author.
  const QString haystack = (book.title + QLatin1Char(' ') + book.author).toLower();
  for (const QString& word : words) {
    if (!haystack.contains(word)) return false;
  }
  if (filters.language) {
    const QString language = book.language.value_or(QString()).toLower();
    bool any = false;
    // A language must equal one of the terms, so a book without one is compared as an empty text.
    for (const QString& term : catalog::queryTermsFor(*filters.language, providerId)) any = any || term.toLower() == language;
    if (!any) return false;
  }
  if (filters.genre) {
    const QString genre = book.genre.value_or(QString()).toLower();
    const QStringList subjects = providerId == QLatin1String("librivox") ? catalog::librivoxSubjects(*filters.genre)
                                                                          : catalog::archiveSubjects(*filters.genre);
    bool any = false;
    // Genres match by substring, because a book's genre is a list in one text: "classics" is found
    // in "Fiction, Classics".
    for (const QString& subject : subjects) any = any || genre.contains(subject.toLower());
    if (!any) return false;
  }
  // A book of unknown length fails every duration filter.
  if (filters.duration && !(book.durationSecs && filters.duration->contains(*book.durationSecs))) return false;
  return true;
}

// The sorts are stable, so books with equal keys keep their catalogue order and pages stay
// consistent between calls. A missing rating count or year counts as 0 and lands at the end of its
// descending order.
void sortBooks(std::vector<StoreCatalogBook>& books, catalog::CatalogSort sort) {
  switch (sort) {
    case catalog::CatalogSort::popular:
      std::stable_sort(books.begin(), books.end(), [](const auto& a, const auto& b) {
        return a.ratingCount.value_or(0) > b.ratingCount.value_or(0);
      });
      break;
    case catalog::CatalogSort::recent:
      std::stable_sort(books.begin(), books.end(), [](const auto& a, const auto& b) {
        return a.releaseYear.value_or(0) > b.releaseYear.value_or(0);
      });
      break;
    case catalog::CatalogSort::titleAz:
      std::stable_sort(books.begin(), books.end(),
                       [](const auto& a, const auto& b) { return a.title.toLower() < b.title.toLower(); });
      break;
    case catalog::CatalogSort::durationAsc:
      std::stable_sort(books.begin(), books.end(), [](const auto& a, const auto& b) {
        // Books of unknown length go last. Two of them compare as equal, which keeps the ordering
        // valid for stable_sort.
        if (!a.durationSecs || !b.durationSecs) return a.durationSecs.has_value() && !b.durationSecs.has_value();
        return *a.durationSecs < *b.durationSecs;
      });
      break;
  }
}

// The demo latency on `clock`; raises when the source went while it waited.
QCoro::Task<void> latency(std::shared_ptr<clock::Clock> clock, std::weak_ptr<const bool> alive) {
  auto waiting = clock::sleepFor(std::move(clock), MockOpenLibraryProvider::kLatency);
  co_await std::move(waiting);
  // Runs after the wait and before browse, search or detail touch their members again, so a source
  // destroyed meanwhile ends in this exception and not in a read of freed memory.
  if (alive.expired()) throw std::logic_error("The demo catalogue was closed");
}

}  // namespace

namespace mockcatalogs {

std::vector<StoreCatalogBook> mockSeeds(const QString& prefix) {
  std::vector<StoreCatalogBook> out;
  int n = 12;
  for (const SeedEntry& entry : kSeeds) {
    const QString id = QString::fromLatin1(entry.id);
    // Counted before the prefix test, so a book's numbers do not depend on which prefix was asked
    // for. The fifth entry always has ordinal 16, giving year 1916 and 4984 ratings.
    const int ordinal = n++;
    if (!id.startsWith(prefix)) continue;
    StoreCatalogBook book;
    book.sourceId = id;
    book.providerId = prefix == QLatin1String("lv-") ? QStringLiteral("librivox") : QStringLiteral("internet_archive");
    book.title = QString::fromUtf8(entry.title);
    book.author = QString::fromUtf8(entry.author);
    book.coverUrl = demoUrl(QStringLiteral("/cover/") + id + QStringLiteral(".jpg"));
    book.sourceUrl = demoUrl(QStringLiteral("/details/") + id);
    book.durationSecs = entry.durationSecs;
    book.releaseYear = 1900 + ordinal;
    book.language = QStringLiteral("eng");
    book.genre = QStringLiteral("Fiction, Classics");
    book.rating = 4.5;
    book.ratingCount = 5000 - ordinal;
    out.push_back(std::move(book));
  }
  return out;
}

// The seeds come first and keep that lead among equal sort keys. After them come 70 generated
// books and two fixed ones.
std::vector<StoreCatalogBook> build(const QString& providerId, const std::vector<StoreCatalogBook>& seeds) {
  std::vector<StoreCatalogBook> out = seeds;
  for (int n = 0; n < 70; ++n) {
    const int seed = seedOf(providerId + QLatin1Char('/') + QString::number(n));
    StoreCatalogBook book;
    book.sourceId = (providerId == QLatin1String("librivox") ? QStringLiteral("lv") : QStringLiteral("ia")) +
                    QStringLiteral("-gen-") + QString::number(n);
    book.providerId = providerId;
    // The indexes need a seed that is not negative. With seed 100 and n 5 the adjective is 100 %
    // 14 = 2 and the noun (5 + 33) % 14 = 10, giving "The Hidden Fortress".
    book.title = QStringLiteral("The %1 %2").arg(QLatin1String(kAdjectives[seed % 14]),
                                                 QLatin1String(kNouns[(n + seed / 3) % 14]));
    // From the 29th book on the number is part of the title, so repeated word pairs stay apart: n
    // 28 adds " 29".
    if (n >= 28) book.title += QLatin1Char(' ') + QString::number(n + 1);
    book.author = QString::fromUtf8(kAuthors[(n + seed) % 12]);
    book.coverUrl = demoUrl(QStringLiteral("/cover/") + book.sourceId + QStringLiteral(".jpg"));
    book.sourceUrl = demoUrl(QStringLiteral("/details/") + book.sourceId);
    // Gives 1,800 to 52,199 seconds; seed 100 and n 5 make 3700 + 4555 + 1800 = 10,055. The sum is
    // computed in int, so the seed must stay below about 58 million.
    book.durationSecs = (37 * seed + 911 * n) % 50400 + 1800;
    book.releaseYear = (7 * n + seed) % 170 + 1850;
    book.language = QString::fromLatin1(kLanguages[(n + seed) % 6]);
    // The second genre uses three times the seed to vary the pairs: seed 101 and n 5 pick 6 and 8,
    // "Poetry, Adventure".
    book.genre = QString::fromLatin1(kGenres[(n + seed) % 10]) + QStringLiteral(", ") +
                 QString::fromLatin1(kGenres[(n + 3 * seed) % 10]);
    // Runs from 3.0 to 4.9 in tenths; dividing by 10.0 keeps the fraction that an integer division
    // would lose.
    book.rating = (seed % 20) / 10.0 + 3;
    book.ratingCount = 3 * seed + n + 5;
    out.push_back(std::move(book));
  }
  // Two fixed books added to either provider's list. Whether they show is decided by the content
  // checks in matches and detail, not here; this one has no genre, so only its id and title can be
  // judged.
  StoreCatalogBook hill;
  hill.sourceId = QStringLiteral("fanny_hill_librivox");
  hill.providerId = providerId;
  hill.title = QStringLiteral("Fanny Hill");
  hill.author = QStringLiteral("John Cleland");
  hill.durationSecs = 20000;
  hill.ratingCount = 99999;
  hill.language = QStringLiteral("eng");
  out.push_back(hill);
  StoreCatalogBook poems;
  poems.sourceId = providerId + QStringLiteral("_untitled_1");
  poems.providerId = providerId;
  poems.title = QStringLiteral("Poems of the Heart");
  poems.author = QStringLiteral("Unknown");
  poems.durationSecs = 3600;
  poems.genre = QStringLiteral("Poetry, Erotica");
  poems.ratingCount = 99998;
  poems.language = QStringLiteral("eng");
  out.push_back(poems);
  return out;
}

}  // namespace mockcatalogs

catalog::CatalogBookDetail mockDetailFor(const StoreCatalogBook& book) {
  const int seed = seedOf(book.providerId + QLatin1Char('/') + book.sourceId);
  // Between 3 and 11 parts; seed 100 gives 100 % 9 + 3 = 4. The seed comes from the source id
  // here, so it is not the one build used for the same book.
  const int parts = seed % 9 + 3;
  // A book of unknown length gets half an hour per part.
  const qint64 total = book.durationSecs.value_or(parts * 1800);
  catalog::CatalogBookDetail detail;
  detail.sourceId = book.sourceId;
  detail.providerId = book.providerId;
  detail.title = book.title;
  detail.author = book.author;
  detail.coverUrl = book.coverUrl;
  detail.sourceUrl = book.sourceUrl;
  detail.releaseYear = book.releaseYear;
  detail.language = book.language;
  detail.genre = book.genre;
  detail.durationSecs = total;
  detail.synopsis = QStringLiteral("<p>%1 by %2.</p><p>A free recording from %3, read in %4 parts.</p>")
                        .arg(book.title, book.author, providerDisplayName(book.providerId), QString::number(parts));
  for (int i = 0; i < parts; ++i) {
    catalog::CatalogChapter chapter;
    chapter.index = i;
    chapter.title = QStringLiteral("Chapter ") + QString::number(i + 1);
    // File numbers start at 1 while the chapter index starts at 0.
    chapter.mp3Url = demoUrl(QStringLiteral("/%1/%2.mp3").arg(book.sourceId, QString::number(i + 1)));
    // Integer division drops the remainder: 10,055 seconds in 4 parts make 2,513 each, 3 seconds
    // short of the total.
    chapter.durationSecs = total / parts;
    // The reader changes after every four chapters and wraps around the list of five.
    chapter.narrator = QString::fromUtf8(kReaders[(seed + i / 4) % 5]);
    detail.chapters.push_back(std::move(chapter));
  }
  return detail;
}

MockOpenLibraryProvider::MockOpenLibraryProvider(QString id, std::vector<StoreCatalogBook> books,
                                                 std::shared_ptr<clock::Clock> clock)
    : id_(std::move(id)), books_(std::move(books)), clock_(std::move(clock)) {}

catalog::CatalogPage MockOpenLibraryProvider::window(const std::optional<QString>& query, int page,
                                                     const catalog::CatalogFilters& filters,
                                                     const catalog::RequestScope& scope) const {
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  // browse passes no query and so filters by no words. Blank runs are skipped, so a query of
  // spaces acts the same way.
  const QStringList words = query ? query->toLower().split(blanks, Qt::SkipEmptyParts) : QStringList();
  std::vector<StoreCatalogBook> found;
  for (const StoreCatalogBook& book : books_) {
    if (matches(book, words, filters, id_)) found.push_back(book);
  }
  sortBooks(found, filters.sort);
  // Recorded before the page is cut, so the total covers all matches.
  if (scope.totals) scope.totals->record(id_, static_cast<qint64>(found.size()));
  catalog::CatalogPage result;
  result.page = page;
  // Page 0 or below is cut like page 1, though result.page keeps the number given. Past the last
  // page start exceeds end, the loop adds nothing and hasMore is false.
  const size_t start = static_cast<size_t>(std::max(page - 1, 0)) * kPageSize;
  const size_t end = std::min(found.size(), start + kPageSize);
  for (size_t i = start; i < end; ++i) result.items.push_back(found[i]);
  result.hasMore = start + kPageSize < found.size();
  return result;
}

QCoro::Task<catalog::CatalogPage> MockOpenLibraryProvider::browse(catalog::CatalogFilters filters, int page,
                                                                  catalog::RequestScope scope) {
  // Logged before the wait, so the log shows calls in the order they were made, including those
  // that later fail.
  callLog_ << QStringLiteral("browse %1 %2").arg(page).arg(filters.cacheKey());
  auto waiting = latency(clock_, alive_);
  co_await std::move(waiting);
  co_return window(std::nullopt, page, filters, scope);
}

QCoro::Task<catalog::CatalogPage> MockOpenLibraryProvider::search(catalog::CatalogFilters filters, int page,
                                                                  QString query, catalog::RequestScope scope) {
  callLog_ << QStringLiteral("search \"%1\" %2 %3").arg(query, QString::number(page), filters.cacheKey());
  auto waiting = latency(clock_, alive_);
  co_await std::move(waiting);
  co_return window(query, page, filters, scope);
}

QCoro::Task<catalog::CatalogBookDetail> MockOpenLibraryProvider::detail(QString sourceId, catalog::RequestScope) {
  callLog_ << QStringLiteral("detail ") + sourceId;
  auto waiting = latency(clock_, alive_);
  co_await std::move(waiting);
  // Tested before the lookup, so a blocked id is reported as unavailable even when no such book is
  // in the list; other unknown ids get the 404 below.
  if (catalog::isBlockedIdentifier(sourceId)) throw catalog::StoreContentUnavailableException();
  const auto it = std::find_if(books_.begin(), books_.end(),
                               [&sourceId](const StoreCatalogBook& book) { return book.sourceId == sourceId; });
  if (it == books_.end()) {
    throw catalog::CatalogStatusError(QStringLiteral("IA metadata 404 for ") + sourceId, 404);
  }
  // The genre and title are known only once the book is found, hence this second test.
  if (catalog::isBlockedContent(it->sourceId, it->genre ? catalog::Json(it->genre->toStdString()) : catalog::Json(),
                                it->title)) {
    throw catalog::StoreContentUnavailableException();
  }
  co_return mockDetailFor(*it);
}

}  // namespace vn::store
