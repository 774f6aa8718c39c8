// library_bench: builds a real library database file with N books (default
// 10,000) and runs every query the library page and Home issue through the
// real browser and book access code: a first page and the sections of each
// sort, a first page of each filter, the tab counts, a search, the ids of a
// select-all, and Home's featured books. Each query runs once unmeasured,
// then --runs times (default 50), each through a new browser so that no
// cached state hides a query's cost. One JSON line per query, with the
// unmeasured first run's time apart (the first name sort also writes the
// stored name keys of every book):
//   {"query":"page:sort=title","runs":50,"firstMs":..,"p50Ms":..,"p95Ms":..,"maxMs":..}
// Then Home's feed through the real library repository: "home:feed" from a
// new watch to its first value, and "home:feedAfterSave" from a saved
// listening position (what playback writes every few seconds) to the feed
// that follows, each with the main thread's longest stall meanwhile
// ("stallMaxMs": the mapping and sorting run there, the rows are read on the
// database's own thread).
// Then Home itself, drawn by the real page offscreen over the same library:
// "home:pageDrawn" from the page's creation to its first drawing with both
// shelves, and "home:pageWhilePlaying", a position saved on the book being
// listened to each run, as playback does, with the main thread's longest
// stall from the save until the page has taken the feed that follows and
// drawn it (the target: none over 50 ms).
// Then a book of many chapter marks over one file (--chapters, default
// 2,000; a phone may send one) beside one of 20 in the same library:
// "book:pageOpen", the real book page offscreen from its creation to its
// first chapter row drawn, with the widgets it made and the main thread's
// longest stall, and "phone:manifestPlan", the plan of the book's bundle that
// a phone's manifest request waits for, with the statements it sent (at
// most 5 runs).
//
//   library_bench [--books N] [--runs N] [--chapters N] [--keep FILE]
// (--keep: the library is written to FILE, which must not exist, and kept
// for a look at its query plans.)
#include "bench/bench_support.h"
#include "bench/library_fill.h"

#include "desktop/data/library/file_health_index.h"
#include "desktop/data/library/library_indexes.h"
#include "desktop/data/library/sql_library_browser.h"
#include "desktop/data/library/synthetic_library.h"
#include "desktop/data/real/real_library_repository.h"
#include "desktop/data/repositories/app_providers.h"
#include "desktop/data/repositories/library_models.h"
#include "desktop/data/store/store_home_row.h"
#include "desktop/features/book_page/book_page.h"
#include "desktop/services/bundle/desktop_bundle_exporter.h"
#include "desktop/features/home/home_page.h"
#include "desktop/state/navigation.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_theme.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/core/services/registry.h"
#include "shared/theme/display_settings.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/connection/connection.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/book_lifecycle_lock.h"
#include "shared/core/storage/path_source.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

#include <cstdio>
#include <stdexcept>

namespace vn::bench {

namespace {

using namespace desktoplibrary;

// About one book in eighty has lost a file, as real libraries have.
constexpr int kMissingEvery = 1000;  // of the files
const QString kSearch = QStringLiteral("garden");

struct Options {
  int books = 10'000;
  int runs = 50;
  int chapters = 2'000;
  QString keep;
};

Options parse(const QCoreApplication& app) {
  QCommandLineParser parser;
  parser.addOptions({{QStringLiteral("books"), QStringLiteral("Live books in the library."), QStringLiteral("N")},
                     {QStringLiteral("runs"), QStringLiteral("Measured runs of each query."), QStringLiteral("N")},
                     {QStringLiteral("chapters"), QStringLiteral("Chapters of the long book."), QStringLiteral("N")},
                     {QStringLiteral("keep"), QStringLiteral("Write the library to FILE and keep it."), QStringLiteral("FILE")}});
  parseArguments(parser, app);
  Options o{positiveOption(parser, QStringLiteral("books"), 10'000), positiveOption(parser, QStringLiteral("runs"), 50),
            positiveOption(parser, QStringLiteral("chapters"), 2'000), parser.value(QStringLiteral("keep"))};
  if (!o.keep.isEmpty() && QFileInfo::exists(o.keep)) throw std::invalid_argument("--keep names a file that exists");
  return o;
}

// The library file under a count of the statements sent to it.
class CountingConnection final : public db::Connection {
 public:
  CountingConnection(std::unique_ptr<db::Connection> inner, std::shared_ptr<int> count)
      : inner_(std::move(inner)), count_(std::move(count)) {}
  QCoro::Task<db::StatementResult> run(db::Statement st) override {
    ++*count_;
    return inner_->run(std::move(st));
  }
  QCoro::Task<db::StatementResult> runBatch(std::vector<db::Statement> statements) override {
    *count_ += int(statements.size());
    return inner_->runBatch(std::move(statements));
  }
  QCoro::Task<void> close() override { return inner_->close(); }

 private:
  std::unique_ptr<db::Connection> inner_;
  std::shared_ptr<int> count_;
};

// The pieces every browser of the run shares.
struct Library {
  std::shared_ptr<int> statements = std::make_shared<int>(0);
  std::shared_ptr<db::AppDatabase> database;
  std::shared_ptr<FileHealthIndex> health;
  std::shared_ptr<storage::AppPaths> paths;  // the run's own data folder
  std::shared_ptr<MemoryNarratorIndex> narrators = std::make_shared<MemoryNarratorIndex>();
  std::shared_ptr<MemoryNewBooksIndex> newBooks = std::make_shared<MemoryNewBooksIndex>();

  std::unique_ptr<SqlLibraryBrowser> browser() const {
    SqlLibraryBrowser::Parts parts;
    parts.database = database;
    parts.paths = paths;
    parts.fileHealth = health;
    parts.narrators = narrators;
    parts.newBooks = newBooks;
    parts.clock = [] { return SyntheticLibrary::baseTime(); };
    return std::make_unique<SqlLibraryBrowser>(std::move(parts));
  }
};

using Query = std::function<QCoro::Task<void>(SqlLibraryBrowser&, db::BookDao&)>;

struct NamedQuery {
  QString name;
  Query run;
};

LibraryQuery sortedBy(LibrarySort sort) { return LibraryQuery{}.withSort(sort); }
LibraryQuery filteredBy(LibraryFilter filter) { return LibraryQuery{}.copyWith({.filter = filter}); }
LibraryQuery searched() { return LibraryQuery{}.copyWith({.search = kSearch}); }

Query pageOf(LibraryQuery query) {
  return [query](SqlLibraryBrowser& b, db::BookDao&) -> QCoro::Task<void> {
    co_await b.page(query, LibraryBrowser::kPageSize, 0);
  };
}
Query sectionsOf(LibraryQuery query) {
  return [query](SqlLibraryBrowser& b, db::BookDao&) -> QCoro::Task<void> { co_await b.sections(query); };
}
Query countsOf(LibraryQuery query) {
  return [query](SqlLibraryBrowser& b, db::BookDao&) -> QCoro::Task<void> { co_await b.counts(query); };
}

std::vector<NamedQuery> queries() {
  std::vector<NamedQuery> out;
  for (const LibrarySort sort : kAllSorts) {
    out.push_back({QStringLiteral("page:sort=") + sortName(sort), pageOf(sortedBy(sort))});
    out.push_back({QStringLiteral("sections:sort=") + sortName(sort), sectionsOf(sortedBy(sort))});
  }
  for (const LibraryFilter filter : kAllFilters) {
    out.push_back({QStringLiteral("page:filter=") + filterName(filter), pageOf(filteredBy(filter))});
  }
  out.push_back({QStringLiteral("counts"), countsOf(LibraryQuery{})});
  out.push_back({QStringLiteral("page:search"), pageOf(searched())});
  out.push_back({QStringLiteral("sections:search"), sectionsOf(searched())});
  out.push_back({QStringLiteral("counts:search"), countsOf(searched())});
  out.push_back({QStringLiteral("ids:all"), [](SqlLibraryBrowser& b, db::BookDao&) -> QCoro::Task<void> {
                   co_await b.ids(LibraryQuery{});
                 }});
  out.push_back({QStringLiteral("home:featured"), [](SqlLibraryBrowser&, db::BookDao& dao) -> QCoro::Task<void> {
                   co_await dao.getFeatured();
                 }});
  out.push_back({QStringLiteral("home:featuredList"), [](SqlLibraryBrowser&, db::BookDao& dao) -> QCoro::Task<void> {
                   co_await dao.getFeaturedList();
                 }});
  return out;
}

QCoro::Task<double> timeOnce(const Library& library, const Query& query) {
  const std::unique_ptr<SqlLibraryBrowser> browser = library.browser();
  QElapsedTimer timer;
  timer.start();
  QCoro::Task<void> running = query(*browser, library.database->bookDao());
  co_await std::move(running);
  const double ms = double(timer.nsecsElapsed()) / 1e6;
  browser->dispose();
  co_return ms;
}

// One wait for a feed: its wall time, and the main thread's longest stall
// meanwhile (the largest gap between the turns of a 1 ms timer).
struct HomeFeedRun {
  double wallMs = 0;
  double stallMs = 0;
};

// Waits for the stream's next value after `act` (none: for its first value).
QCoro::Task<HomeFeedRun> timedFeed(std::shared_ptr<services::ValueStream<repositories::HomeFeed>> stream,
                                   std::function<QCoro::Task<void>()> act) {
  QElapsedTimer wall;
  wall.start();
  StallWatch stalls;
  const bool hadValue = stream->latest().hasValue();
  if (act) co_await act();
  if (hadValue || !stream->latest().hasValue()) co_await qCoro(stream.get(), &services::StreamSignals::updated);
  co_return HomeFeedRun{double(wall.nsecsElapsed()) / 1e6, stalls.longestMs()};
}

QCoro::Task<void> benchmarkHomeFeed(const Library& library, const Options& options) {
  using repositories::HomeFeed;
  repositories::RealLibraryServices parts;
  parts.database = library.database;
  parts.prefs = prefs::PreferenceStore::inMemory();
  parts.paths = library.paths;
  repositories::RealLibraryRepository repository(parts);
  const auto timeFeed = [&](const char* name, const std::function<QCoro::Task<HomeFeedRun>()>& once) -> QCoro::Task<void> {
    const HomeFeedRun first = co_await once();
    std::vector<double> ms;
    std::vector<double> stalls;
    for (int i = 0; i < options.runs; ++i) {
      const HomeFeedRun run = co_await once();
      ms.push_back(run.wallMs);
      stalls.push_back(run.stallMs);
    }
    const Spread spread = spreadOf(ms);
    const Spread stalled = spreadOf(stalls);
    printLine({{"query", name},
               {"books", options.books},
               {"runs", options.runs},
               {"firstMs", hundredths(first.wallMs)},
               {"p50Ms", hundredths(spread.p50)},
               {"p95Ms", hundredths(spread.p95)},
               {"maxMs", hundredths(spread.max)},
               {"stallP50Ms", hundredths(stalled.p50)},
               {"stallMaxMs", hundredths(stalled.max)}});
  };
  // A new watch each run, so nothing of the last one is reused.
  co_await timeFeed("home:feed", [&]() -> QCoro::Task<HomeFeedRun> {
    auto stream = repository.watchHomeFeed();
    co_return co_await timedFeed(stream, {});
  });
  // One watch, and a position saved on the first book of the Continue
  // listening shelf each run.
  auto stream = repository.watchHomeFeed();
  (void)co_await timedFeed(stream, {});
  if (!stream->latest().hasValue() || stream->latest().value->continueListening.empty()) co_return;
  const QString bookId = stream->latest().value->continueListening.front().id;
  qint64 positionMs = stream->latest().value->continueListening.front().position.count();
  co_await timeFeed("home:feedAfterSave", [&]() -> QCoro::Task<HomeFeedRun> {
    positionMs += 1000;
    co_return co_await timedFeed(stream, [&]() -> QCoro::Task<void> {
      co_await library.database->bookDao().updatePosition(bookId, std::chrono::milliseconds(positionMs));
    });
  });
}

// Turns of the event loop until `done` holds, at most `limitMs`; whether it held.
QCoro::Task<bool> turnUntil(std::function<bool()> done, int limitMs) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() > limitMs) co_return false;
    co_await QCoro::sleepFor(std::chrono::milliseconds(2));
  }
  co_return true;
}

bool shelfShown(const QWidget& window, const char* key) {
  const QWidget* shelf = window.findChild<QWidget*>(QString::fromLatin1(key));
  return shelf && shelf->isVisibleTo(&window);
}

// The real library repository over the bench's database, and the overrides
// that let the screens read it.
std::vector<services::Override> libraryOverrides(const Library& library) {
  repositories::RealLibraryServices parts;
  parts.database = library.database;
  parts.prefs = prefs::PreferenceStore::inMemory();
  parts.paths = library.paths;
  const auto prefs = parts.prefs;
  auto repository = std::make_shared<repositories::RealLibraryRepository>(std::move(parts));
  return {repositories::libraryRepositoryProvider.overrideWithValue(std::shared_ptr<repositories::LibraryRepository>(repository)),
          prefs::sharedPrefsProvider.overrideWithValue(prefs)};
}

QCoro::Task<void> benchmarkHomePage(const Library& library, const Options& options) {
  std::vector<services::Override> overrides = libraryOverrides(library);
  // No catalogue on the bench: the free shelf stays empty.
  overrides.push_back(desktopstore::homeFreeAudiobooksProvider.overrideWith([](services::Ref&) {
    return std::make_shared<services::FutureNotifier<desktopstore::FreeAudiobooksRow>>(
        services::AsyncValue<desktopstore::FreeAudiobooksRow>::data(desktopstore::FreeAudiobooksRow{}));
  }));
  services::Registry registry(std::move(overrides));
  QWidget window;
  services::ProviderScope::attach(&window, &registry);
  desktoptheme::installVnTheme(&window, desktoptheme::buildVnTheme(desktoptheme::VnPalette::light()));
  theme::provideDisplaySettings(&window, {});
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  window.resize(1440, 900);

  StallWatch stalls;
  QElapsedTimer drawing;
  drawing.start();
  layout->addWidget(new home::HomePage(registry));
  window.show();
  const bool shelves = co_await turnUntil(
      [&window] { return shelfShown(window, "carousel-continue") && shelfShown(window, "carousel-recent"); }, 60'000);
  window.repaint();
  const double drawnMs = double(drawing.nsecsElapsed()) / 1e6;
  printLine({{"query", "home:pageDrawn"},
             {"books", options.books},
             {"shelves", shelves},
             {"ms", hundredths(drawnMs)},
             {"stallMaxMs", hundredths(stalls.longestMs())}});
  if (!shelves) co_return;

  // The book playback saves: the first on the page's Continue listening
  // shelf, seen through the feed the page itself watches (a watch of its own
  // would map every saved row once more).
  int feeds = 0;
  QObject watching;
  registry.watch(desktopstore::homeFeedWithFreeAudiobooksProvider, &watching,
                 [&feeds](const services::AsyncValue<repositories::HomeFeed>&) { ++feeds; });
  const services::AsyncValue<repositories::HomeFeed> shown = registry.read(desktopstore::homeFeedWithFreeAudiobooksProvider);
  if (!shown.value || shown.value->continueListening.empty()) co_return;
  const QString bookId = shown.value->continueListening.front().id;
  qint64 positionMs = shown.value->continueListening.front().position.count();
  // The same wait with nothing saved: what the machine alone costs the
  // main thread (timer slack, other programs), to read the figure against.
  std::vector<double> idle;
  for (int i = 0; i < options.runs; ++i) {
    stalls.restart();
    co_await QCoro::sleepFor(std::chrono::milliseconds(150));
    idle.push_back(stalls.longestMs());
  }
  std::vector<double> stalled;
  for (int i = 0; i < options.runs; ++i) {
    positionMs += 1000;
    stalls.restart();
    const int before = feeds;
    co_await library.database->bookDao().updatePosition(bookId, std::chrono::milliseconds(positionMs));
    co_await turnUntil([&] { return feeds > before; }, 10'000);
    // The page's work on the new feed and the frame after it fall in this time.
    co_await QCoro::sleepFor(std::chrono::milliseconds(150));
    stalled.push_back(stalls.longestMs());
  }
  const Spread spread = spreadOf(stalled);
  const Spread quiet = spreadOf(idle);
  printLine({{"query", "home:pageWhilePlaying"},
             {"books", options.books},
             {"runs", options.runs},
             {"idleStallP50Ms", hundredths(quiet.p50)},
             {"idleStallMaxMs", hundredths(quiet.max)},
             {"stallP50Ms", hundredths(spread.p50)},
             {"stallP95Ms", hundredths(spread.p95)},
             {"stallMaxMs", hundredths(spread.max)},
             {"targetStallMs", 50},
             {"withinTarget", spread.max <= 50}});
}

// ---- a book of many chapters

constexpr qint64 kMarkMs = 5;

// A mono 16-bit WAV of silence: the book's one file, read by the bundle plan.
void writeSilence(const QString& path, qint64 ms) {
  constexpr quint32 kRate = 16'000;
  const quint32 bytes = quint32(ms * kRate / 1000) * 2;
  QByteArray wav;
  const auto put = [&wav](quint32 value, int size) {
    for (int i = 0; i < size; ++i) wav.append(char((value >> (8 * i)) & 0xff));
  };
  wav.append("RIFF");
  put(36 + bytes, 4);
  wav.append("WAVEfmt ");
  put(16, 4), put(1, 2), put(1, 2), put(kRate, 4), put(kRate * 2, 4), put(2, 2), put(16, 2);
  wav.append("data");
  put(bytes, 4);
  wav.append(QByteArray(int(bytes), '\0'));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(wav) != wav.size()) throw std::runtime_error("cannot write the WAV file");
}

// A ready book of `chapters` marks of kMarkMs each over one WAV file.
QCoro::Task<QString> addMarkedBook(const Library& library, int chapters) {
  const QString id = QStringLiteral("marks-") + QString::number(chapters);
  const QString books = library.paths->initBooksDir();
  const QString audio = QDir(books).filePath(id + QStringLiteral(".wav"));
  writeSilence(audio, kMarkMs * chapters);
  db::AppDatabase& database = *library.database;
  db::BooksCompanion::InsertOptions book;
  book.audioImportState = QStringLiteral("ready");
  co_await database.insert(database.books(), db::BooksCompanion::insert(id, QStringLiteral("Marks ") + QString::number(chapters),
                                                                       audio, kMarkMs * chapters,
                                                                       SyntheticLibrary::baseTime(), book));
  db::Batch rows;
  for (int i = 0; i < chapters; ++i) {
    db::BookChaptersCompanion::InsertOptions options;
    options.chapterId = id + QStringLiteral("-") + QString::number(i);
    options.startMs = kMarkMs * i;
    options.endMs = kMarkMs * (i + 1);
    rows.insert(database.bookChapters(),
                db::BookChaptersCompanion::insert(id, qint64(i), QStringLiteral("Mark %1").arg(i + 1), audio, kMarkMs, options));
  }
  co_await database.batch(std::move(rows));
  co_return id;
}

// The book page of `bookId` offscreen until its first chapter row shows.
QCoro::Task<void> timePageOpen(const Library& library, const QString& bookId, int chapters, int books) {
  services::Registry registry(libraryOverrides(library));
  QWidget window;
  services::ProviderScope::attach(&window, &registry);
  desktoptheme::installVnTheme(&window, desktoptheme::buildVnTheme(desktoptheme::VnPalette::light()));
  theme::provideDisplaySettings(&window, {true, false});
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  window.resize(1440, 900);
  StallWatch stalls;
  QElapsedTimer opening;
  opening.start();
  layout->addWidget(new bookscreen::BookPage(registry, bookId, state::BookTab::chapters));
  window.show();
  const bool shown = co_await turnUntil(
      [&window] {
        const QWidget* row = window.findChild<QWidget*>(QStringLiteral("chapter-0"));
        return row && row->isVisibleTo(&window);
      },
      600'000);
  window.repaint();
  const double ms = double(opening.nsecsElapsed()) / 1e6;
  printLine({{"query", "book:pageOpen"},
             {"books", books},
             {"chapters", chapters},
             {"shown", shown},
             {"ms", hundredths(ms)},
             {"widgets", window.findChildren<QWidget*>().size()},
             {"stallMaxMs", hundredths(stalls.longestMs())}});
}

// The bundle plan a phone's manifest request for `bookId` waits for.
QCoro::Task<void> timeManifestPlan(const Library& library, const QString& bookId, int chapters,
                                   const std::shared_ptr<int>& statements, const Options& options) {
  const int runs = std::min(options.runs, 5);
  bundle::DesktopBundleExporterServices s;
  s.dao = std::shared_ptr<db::BookDao>(library.database, &library.database->bookDao());
  s.paths = library.paths;
  s.locks = std::make_shared<storage::BookLifecycleLock>();
  s.transcriptionLanguage = [] { return QStringLiteral("en"); };
  bundle::DesktopBundleExporter exporter(s);
  std::vector<double> ms;
  int sent = 0;
  for (int i = 0; i < runs; ++i) {
    *statements = 0;
    QElapsedTimer planning;
    planning.start();
    co_await exporter.planFor(bookId, QStringLiteral("0b1d2c3e-1111-4222-8333-444455556666"));
    ms.push_back(double(planning.nsecsElapsed()) / 1e6);
    sent = *statements;
  }
  const Spread spread = spreadOf(ms);
  printLine({{"query", "phone:manifestPlan"},
             {"books", options.books},
             {"chapters", chapters},
             {"runs", runs},
             {"p50Ms", hundredths(spread.p50)},
             {"maxMs", hundredths(spread.max)},
             {"statements", sent}});
}

QCoro::Task<void> benchmarkLongBook(const Library& library, const Options& options) {
  for (const int chapters : {20, options.chapters}) {
    const QString id = co_await addMarkedBook(library, chapters);
    co_await timePageOpen(library, id, chapters, options.books);
    co_await timeManifestPlan(library, id, chapters, library.statements, options);
  }
}

QCoro::Task<int> benchmark(Options options) {
  QTemporaryDir dir;
  if (!dir.isValid()) throw std::runtime_error("cannot make a temporary folder");
  const QString path = options.keep.isEmpty() ? dir.filePath(QStringLiteral("varnolet.sqlite")) : options.keep;
  Library library;
  library.paths = std::make_shared<storage::AppPaths>(
      std::make_shared<storage::OverridingPaths>(std::make_shared<storage::PlatformPaths>(), dir.path()));
  library.database = std::shared_ptr<db::AppDatabase>(
      std::make_unique<db::AppDatabase>(std::make_unique<CountingConnection>(
          std::make_unique<db::WorkerConnection>([path] { return path; }), library.statements)));
  QElapsedTimer filling;
  filling.start();
  co_await fillLibrary(*library.database, options.books, library.narrators.get());
  library.health = std::make_shared<FileHealthIndex>(
      library.database.get(), [](QString stored) -> QCoro::Task<bool> { co_return qHash(stored) % kMissingEvery != 0; },
      [](const QString& stored) { return stored; });
  co_await library.health->refresh();
  std::fprintf(stderr, "library_bench: %d books written and checked in %lld ms; %lld missing\n", options.books,
               static_cast<long long>(filling.elapsed()), static_cast<long long>(library.health->missingIds().size()));

  for (const NamedQuery& query : queries()) {
    const double first = co_await timeOnce(library, query.run);
    std::vector<double> ms;
    for (int i = 0; i < options.runs; ++i) ms.push_back(co_await timeOnce(library, query.run));
    const Spread spread = spreadOf(ms);
    printLine({{"query", query.name.toStdString()},
               {"books", options.books},
               {"runs", options.runs},
               {"firstMs", hundredths(first)},
               {"p50Ms", hundredths(spread.p50)},
               {"p95Ms", hundredths(spread.p95)},
               {"maxMs", hundredths(spread.max)}});
  }
  co_await benchmarkHomeFeed(library, options);
  co_await benchmarkHomePage(library, options);
  co_await benchmarkLongBook(library, options);
  co_await library.database->close();
  co_return 0;
}

}  // namespace

}  // namespace vn::bench

int main(int argc, char** argv) {
  // Home is drawn offscreen unless a display is asked for.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Each page's window closes when its figure is taken; the run goes on.
  QApplication::setQuitOnLastWindowClosed(false);
  return vn::bench::runBench(app, "library_bench", [&app]() -> QCoro::Task<int> {
    const vn::bench::Options options = vn::bench::parse(app);
    co_return co_await vn::bench::benchmark(options);
  });
}
