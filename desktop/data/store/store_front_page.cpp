// The front page's rows, their contents, the featured book and the offline test.
#include "desktop/data/store/store_front_page.h"

#include "desktop/data/repositories/app_providers.h"
#include "desktop/data/store/store_environment.h"
#include "shared/core/diagnostics/ignored_failure.h"

#include <QSet>

#include <algorithm>

#include <array>

namespace vn::desktopstore {

using catalog::CatalogFilters;
using catalog::CatalogSort;
using catalog::LibraryGenre;
using catalog::LibraryLanguage;
using store::StoreFreshness;
using store::StoreItem;
using store::StoreLength;
using store::StoreProviderFilter;
using store::StoreQuery;

namespace {

// Turns a date into a list of row descriptions, fills each row from the catalogue, and derives the
// featured book and two page-wide flags from the filled rows. A row's queries run through the
// shared request gate, fetchQuery collects their pages, and mergeRow interleaves them into one
// list without duplicates. The seasonal row stands in the page's list and also on its own, with
// the same family key, because the featured book is picked from its content. A failure while
// filling a row becomes an unavailable row, so the flags can judge the page from row contents
// alone.
StoreQuery librivox(CatalogFilters filters = {}) { return StoreQuery({}, StoreProviderFilter::librivox, filters, StoreLength::any); }

StoreQuery librivoxSorted(CatalogSort sort) {
  CatalogFilters f;
  f.sort = sort;
  return librivox(f);
}

StoreQuery librivoxGenre(LibraryGenre genre) {
  CatalogFilters f;
  f.genre = genre;
  return librivox(f);
}

StoreQuery librivoxLanguage(LibraryLanguage language) {
  CatalogFilters f;
  f.language = language;
  return librivox(f);
}

// One month's row: the key becomes part of the row's id, and each genre becomes one query. Both
// strings are converted as Latin-1, so they must stay within that character set.
struct Season {
  const char* key;
  const char* title;
  std::vector<LibraryGenre> genres;
};

// The entries must stay in calendar order, because seasonal() picks one by month number minus one.
const std::array<Season, 12>& seasons() {
  static const std::array<Season, 12> table{{
      {"january", "For January evenings", {LibraryGenre::philosophy}},
      {"february", "For February evenings", {LibraryGenre::romance, LibraryGenre::poetry}},
      {"march", "For March evenings", {LibraryGenre::shortStories}},
      {"april", "For April evenings", {LibraryGenre::poetry}},
      {"may", "For May evenings", {LibraryGenre::adventure}},
      {"june", "For June evenings", {LibraryGenre::humor}},
      {"july", "For July evenings", {LibraryGenre::adventure, LibraryGenre::fantasy}},
      {"august", "For August evenings", {LibraryGenre::scienceFiction}},
      {"september", "For September evenings", {LibraryGenre::classics}},
      {"october", "For October evenings", {LibraryGenre::horror, LibraryGenre::mystery}},
      {"november", "For November evenings", {LibraryGenre::history}},
      {"december", "For December evenings", {LibraryGenre::children, LibraryGenre::fantasy}},
  }};
  return table;
}

// One query's items and last page; a short row keeps fetching while too few
// of its items are short listens.
QCoro::Task<StoreRowFetch> fetchQuery(std::shared_ptr<StoreCatalog> catalog, StoreQuery query, bool shortRow, int limit) {
  auto first = catalog->page(query, 1);
  StoreRowFetch out;
  out.last = co_await std::move(first);
  out.items = out.last.items;
  auto shortCount = [&] {
    int n = 0;
    for (const StoreItem& item : out.items) n += isShortListen(item) ? 1 : 0;
    return n;
  };
  // Stops at enough short listens, the last page or the page allowance, whichever comes first.
  // With a limit of 10, a first page with 4 short listens and a second with 3 give 7, so a third
  // is fetched if the source has more and the allowance permits. Other rows never enter the loop.
  for (int extra = 0; shortRow && shortCount() < limit && out.last.hasMore && extra < StoreCuration::kShortTopUpPages;
       ++extra) {
    auto more = catalog->page(query, out.last.page + 1);
    // Only the newest page is kept as last, so mergeRow takes total, freshness and source reports
    // from it, while items holds every page. Repeats between pages are left for mergeRow to
    // remove.
    out.last = co_await std::move(more);
    out.items.insert(out.items.end(), out.last.items.begin(), out.last.items.end());
  }
  co_return out;
}

QCoro::Task<StoreRowFetch> gated(std::shared_ptr<StoreRequestGate> gate, std::shared_ptr<StoreCatalog> catalog,
                                 StoreQuery query, bool shortRow, int limit) {
  // The gate receives a function, not a task, because a QCoro task starts when it is created:
  // calling fetchQuery here directly would send the request before the gate had let it through.
  auto running = gate->run<StoreRowFetch>([catalog, query, shortRow, limit] {
    return fetchQuery(catalog, query, shortRow, limit);
  });
  co_return co_await std::move(running);
}

QCoro::Task<StoreRowContent> fillRow(std::shared_ptr<StoreRequestGate> gate, std::shared_ptr<StoreCatalog> catalog,
                                     StoreRowSpec spec) {
  std::optional<StoreRowContent> content;
  try {
    // Every query's task starts at once; the gate decides how many run.
    std::vector<QCoro::Task<StoreRowFetch>> tasks;
    for (const StoreQuery& query : spec.queries) {
      tasks.push_back(gated(gate, catalog, query, spec.maxDuration.has_value(), spec.limit));
    }
    std::vector<StoreRowFetch> fetched;
    // Results are awaited in the order of the queries, not of their arrival, so the merged order
    // does not depend on network speed. If one query throws, the whole row is given up, including
    // results already fetched.
    for (QCoro::Task<StoreRowFetch>& task : tasks) fetched.push_back(co_await std::move(task));
    content = mergeRow(spec, fetched);
  } catch (...) {
    // A row that cannot be filled shows as unavailable; the row never fails.
    diagnostics::ignoreFailure("store.row");
  }
  co_return content.value_or(StoreRowContent::failed());
}

QCoro::Task<std::optional<StoreFeatured>> featuredOf(std::shared_ptr<StoreCatalog> catalog, StoreRowSpec seasonal,
                                                     StoreRowContent row, StoreOwnedBooks owned) {
  if (row.items.empty()) co_return std::nullopt;
  // Falls back to the first item when every book in the row is owned. The pointer stays valid
  // across the wait below because row is a by-value parameter held in the coroutine's frame.
  const StoreItem* chosen = &row.items.front();
  for (const StoreItem& item : row.items) {
    if (!owned.count(item.key())) {
      chosen = &item;
      break;
    }
  }
  StoreFeatured featured{seasonal, *chosen, std::nullopt};
  auto looking = catalog->detail(chosen->ref);
  const StoreDetailResult result = co_await std::move(looking);
  featured.detail = result.detail;
  co_return featured;
}

}  // namespace

StoreRowContent StoreRowContent::failed() {
  StoreRowContent c;
  c.freshness = StoreFreshness::unavailable;
  c.unavailable = true;
  return c;
}

// A book of unknown length is not short, and neither is one of exactly three hours. mergeRow
// applies this test whenever a row has a maxDuration, whatever its value, so the limit here and
// the one in the "short" row must change together.
bool isShortListen(const StoreItem& item) { return item.duration && *item.duration < std::chrono::hours(3); }

StoreRowSpec StoreCuration::genre(LibraryGenre genre, std::optional<QString> title) {
  return {QStringLiteral("genre-") + catalog::valueName(genre), title.value_or(catalog::genreLabel(genre)), std::nullopt,
          {librivoxGenre(genre)}, std::nullopt, kLimit};
}

// Each of these rows has exactly one query; frontPage relies on that when it compares
// queries.front() with the season's queries.
const std::vector<StoreRowSpec>& StoreCuration::genreRows() {
  static const std::vector<StoreRowSpec> rows{
      genre(LibraryGenre::mystery),
      genre(LibraryGenre::classics),
      genre(LibraryGenre::scienceFiction, QStringLiteral("Science fiction")),
      genre(LibraryGenre::children, QStringLiteral("For children")),
      genre(LibraryGenre::history),
      genre(LibraryGenre::philosophy),
      genre(LibraryGenre::poetry),
  };
  return rows;
}

StoreRowSpec StoreCuration::seasonal(const QDate& date) {
  // An invalid QDate has month 0, which the clamp turns into January. October gives index 9, hence
  // two queries, horror and mystery, which mergeRow interleaves.
  const Season& season = seasons()[size_t(std::clamp(date.month(), 1, 12) - 1)];
  StoreRowSpec spec{QStringLiteral("seasonal-") + QString::fromLatin1(season.key), QString::fromLatin1(season.title),
                    std::nullopt, {}, std::nullopt, kLimit};
  for (LibraryGenre g : season.genres) spec.queries.push_back(librivoxGenre(g));
  return spec;
}

std::vector<StoreRowSpec> StoreCuration::frontPage(const QDate& date) {
  const StoreRowSpec season = seasonal(date);
  std::vector<StoreRowSpec> rows{season};
  rows.push_back({QStringLiteral("popular"), QStringLiteral("Popular on LibriVox"), std::nullopt,
                  {librivoxSorted(CatalogSort::popular)}, std::nullopt, kLimit});
  rows.push_back({QStringLiteral("new"), QStringLiteral("New recordings"), std::nullopt,
                  {librivoxSorted(CatalogSort::recent)}, std::nullopt, kLimit});
  // Uses the same query as the popular row; the maxDuration is what makes fetchQuery load extra
  // pages and mergeRow drop long books.
  rows.push_back({QStringLiteral("short"), QStringLiteral("Short listens under 3 hours"), std::nullopt,
                  {librivoxSorted(CatalogSort::popular)}, std::chrono::hours(3), kLimit});
  for (const StoreRowSpec& row : genreRows()) {
    // Leaves out a genre row whose query the seasonal row already shows. In October mystery is
    // dropped, leaving six genre rows and 12 rows in all; in July neither adventure nor fantasy
    // has a genre row, so all seven stay and the page has 13.
    const bool inSeason = std::find(season.queries.begin(), season.queries.end(), row.queries.front()) != season.queries.end();
    if (!inSeason) rows.push_back(row);
  }
  rows.push_back({QStringLiteral("languages"), QStringLiteral("In other languages"), std::nullopt,
                  {librivoxLanguage(LibraryLanguage::german), librivoxLanguage(LibraryLanguage::french),
                   librivoxLanguage(LibraryLanguage::spanish)},
                  std::nullopt, kLimit});
  rows.push_back({QStringLiteral("internet-archive"), QStringLiteral("From Internet Archive"),
                  QStringLiteral("Community uploads. Reader names and chapter titles are sometimes missing."),
                  {StoreQuery({}, StoreProviderFilter::internetArchive, {}, StoreLength::any)}, std::nullopt, kLimit});
  return rows;
}

StoreRowContent mergeRow(const StoreRowSpec& spec, const std::vector<StoreRowFetch>& fetched) {
  StoreRowContent content;
  std::vector<std::vector<StoreItem>> candidates;
  for (const StoreRowFetch& f : fetched) {
    std::vector<StoreItem> list;
    for (const StoreItem& item : f.items) {
      if (!spec.maxDuration || isShortListen(item)) list.push_back(item);
    }
    candidates.push_back(std::move(list));
  }
  QSet<QString> taken;
  // Takes the first item of every list, then the second of every list, and so on, so no query
  // crowds out the others. Lists a, b, c and d, b give a, d, b, c: the second b is skipped and its
  // turn is not made up.
  for (size_t position = 0; int(content.items.size()) < spec.limit; ++position) {
    bool any = false;
    for (const std::vector<StoreItem>& list : candidates) {
      if (position >= list.size()) continue;
      // Set before the duplicate test, so a round made up only of duplicates does not end the
      // merge; it ends when every list is exhausted.
      any = true;
      if (taken.contains(list[position].key())) continue;
      taken.insert(list[position].key());
      content.items.push_back(list[position]);
      // The limit is tested inside the round as well, since a round can add one item per list and
      // would otherwise overshoot.
      if (int(content.items.size()) >= spec.limit) break;
    }
    if (!any) break;
  }
  std::optional<qint64> total;
  // The totals count whole queries, before the length filter, so a row with a maxDuration can only
  // state an approximate one.
  bool approximate = spec.maxDuration.has_value();
  std::optional<StoreFreshness> freshest;
  // Starts false when nothing was fetched, so a row without queries is not marked unavailable,
  // although its freshness is.
  bool allUnavailable = !fetched.empty();
  for (const StoreRowFetch& f : fetched) {
    // Queries without a total are passed over: 120, none and 30 give 150, and the total stays
    // empty if none reports one. A book found by two queries is counted twice.
    if (const auto t = f.last.total()) total = total.value_or(0) + *t;
    approximate = approximate || f.last.totalApproximate;
    // The smallest enum value wins, so the declaration order of StoreFreshness decides which
    // query's freshness the row shows.
    if (!freshest || int(f.last.freshness) < int(*freshest)) freshest = f.last.freshness;
    allUnavailable = allUnavailable && f.last.unavailable();
    for (const auto& [key, report] : f.last.providers) content.sourceAnswered = content.sourceAnswered || report.reached;
  }
  content.total = total;
  content.totalApproximate = approximate;
  content.freshness = freshest.value_or(StoreFreshness::unavailable);
  content.unavailable = allUnavailable;
  return content;
}

// Title and subtitle take no part, so rows that differ only in wording share a key. A row without
// a maxDuration leaves that field empty but keeps its separators.
std::string familyKey(const StoreRowSpec& spec) {
  QString key = spec.id + QLatin1Char('|') + QString::number(spec.limit) + QLatin1Char('|') +
                (spec.maxDuration ? QString::number(spec.maxDuration->count()) : QString());
  for (const StoreQuery& q : spec.queries) key += QLatin1Char('|') + q.cacheKey();
  return key.toStdString();
}

const services::Provider<StoreFrontPage> storeFrontPageProvider{
    "storeFrontPageProvider", [](services::Ref& ref) {
      // The date is taken once for both calls, so the separate seasonal row matches the one in the
      // list even if midnight passes in between.
      const QDate today = ref.read(repositories::clockProvider)().date();
      return StoreFrontPage{StoreCuration::frontPage(today), StoreCuration::seasonal(today)};
    }};

const services::NotifierProviderFamily<services::FutureNotifier<StoreRowContent>, StoreRowSpec> storeRowProvider{
    "storeRowProvider", [](services::Ref& ref, const StoreRowSpec& spec) {
      return std::make_shared<services::FutureNotifier<StoreRowContent>>(
          fillRow(ref.watch(storeRequestGateProvider), ref.watch(storeCatalogProvider), spec));
    }};

const services::NotifierProvider<services::FutureNotifier<std::optional<StoreFeatured>>> storeFeaturedProvider{
    "storeFeaturedProvider", [](services::Ref& ref) {
      const StoreFrontPage front = ref.watch(storeFrontPageProvider);
      std::shared_ptr<StoreCatalog> catalog = ref.watch(storeCatalogProvider);
      const services::AsyncValue<StoreRowContent> row = ref.watch(storeRowProvider(front.seasonal));
      const services::AsyncValue<StoreOwnedBooks> owned = ref.watch(storeOwnedBooksProvider);
      // Until the owned books are known an empty map stands in, so the row's first book is chosen
      // even if it is already in the library.
      const StoreOwnedBooks map = owned.value.value_or(StoreOwnedBooks{});
      return services::futureAfter<std::optional<StoreFeatured>>(
          row, [catalog, front, map](const StoreRowContent& content) { return featuredOf(catalog, front.seasonal, content, map); });
    }};

const services::Provider<bool> storeFrontOfflineProvider{
    "storeFrontOfflineProvider", [](services::Ref& ref) {
      const StoreFrontPage front = ref.watch(storeFrontPageProvider);
      if (front.rows.empty()) return false;
      bool offline = true;
      for (const StoreRowSpec& spec : front.rows) {
        // The watch stands apart from the condition, so every row is watched even after offline
        // has become false. One row still loading is enough to keep the page from counting as
        // offline, and the kind test guards the access to the row's value.
        const services::AsyncValue<StoreRowContent> row = ref.watch(storeRowProvider(spec));
        offline = offline && row.kind == services::AsyncValue<StoreRowContent>::Kind::data && row.value->unavailable;
      }
      return offline;
    }};

const services::Provider<bool> storeFrontAnsweredProvider{
    "storeFrontAnsweredProvider", [](services::Ref& ref) {
      const StoreFrontPage front = ref.watch(storeFrontPageProvider);
      bool answered = false;
      for (const StoreRowSpec& spec : front.rows) {
        const services::AsyncValue<StoreRowContent> row = ref.watch(storeRowProvider(spec));
        // One filled row whose source was reached is enough. This is not the opposite of the
        // offline flag: rows with content but no reached source leave both false.
        answered = answered || (row.kind == services::AsyncValue<StoreRowContent>::Kind::data && row.value->sourceAnswered);
      }
      return answered;
    }};

}  // namespace vn::desktopstore
