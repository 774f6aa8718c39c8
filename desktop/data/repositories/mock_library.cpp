// The demo catalogue, its chapters, and the demo library, player and
// transcription jobs.
#include "desktop/data/repositories/mock_library.h"

#include "desktop/platform/environment_switches.h"
#include "shared/core/audio_ingest/audio_file_names.h"
#include "shared/core/storage/path_name.h"
#include "shared/features/library/import_errors/unsupported_file_exception.h"

#include <QCoro/QCoroSignal>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vn::repositories {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

namespace {

// One book of the demo catalogue as plain literals, which bookOf turns into a Book. Length and
// position are split into hours and minutes, and the two ages are in days counted back from
// mockNow, fractions allowed.
struct CatalogueRow {
  const char* id;
  const char* title;
  const char* author;
  const char* narrator;
  const char* genre;
  int lengthH, lengthM;
  int positionH, positionM;
  double addedDaysAgo;
  double playedDaysAgo;  // below 0: never played
  TranscriptStatus transcript;
  EbookStatus ebook;
  const char* fileName;
  qint64 sizeBytes;
  const char* format;
  const char* fingerprint;
  int chapters;
};

constexpr const char* kM4b = "M4B, AAC 64 kbps";
constexpr const char* kMp3 = "MP3, 64 kbps";
using TS = TranscriptStatus;
using ES = EbookStatus;

// Row order matters. A row's index becomes its cover seed, which also shapes its chapter lengths
// in buildMockChapters, and the seeded player opens row 0 with rows 1 and 2 as its queue.
// Inserting a row at the top would change all of these.
const CatalogueRow kCatalogue[] = {
    {"pride-and-prejudice", "Pride and Prejudice", "Jane Austen", "Clara Whitfield", "Romance", 11, 35, 4, 24, 23, 0.1,
     TS::synced, ES::synced, "pride_and_prejudice_jane_austen.m4b", 352'743'424, kM4b, "7c1e 94a2 03bf 5d18", 61},
    {"sherlock-holmes", "The Adventures of Sherlock Holmes", "Arthur Conan Doyle", "Thomas Ashdown", "Mystery", 10, 22,
     6, 38, 41, 1.3, TS::running, ES::none, "adventures_of_sherlock_holmes.m4b", 315'711'488, kM4b,
     "a40d 6f19 c27e 0b83", 12},
    {"anne-of-green-gables", "Anne of Green Gables", "L. M. Montgomery", "Margaret Lindqvist", "Classics", 10, 6, 1, 43,
     9, 2.6, TS::synced, ES::none, "anne_of_green_gables_librivox.mp3", 305'135'616, kMp3, "19bb e704 4c2a 9d51", 38},
    {"time-machine", "The Time Machine", "H. G. Wells", "Edwin Hartley", "Science fiction", 3, 22, 2, 44, 14, 4.2,
     TS::synced, ES::none, "the_time_machine.mp3", 101'711'872, kMp3, "e2f0 3a7c 81d4 6b09", 12},
    {"little-women", "Little Women", "Louisa May Alcott", "Harriet Pemberton", "Classics", 18, 51, 1, 37, 31, 6.5,
     TS::none, ES::none, "little_women_louisa_may_alcott.m4b", 569'376'768, kM4b, "5d77 0e9b f312 a8c6", 47},
    {"frankenstein", "Frankenstein", "Mary Shelley", "Julian Marsh", "Gothic", 8, 34, 0, 52, 18, 8.1, TS::none,
     ES::none, "frankenstein_1818.mp3", 258'998'272, kMp3, "0c4e 8a21 7f6d b3e5", 28},
    {"moby-dick", "Moby-Dick", "Herman Melville", "Samuel Okafor", "Adventure", 24, 49, 0, 0, 0.4, -1, TS::none,
     ES::none, "moby_dick_or_the_whale.m4b", 748'683'264, kM4b, "3b92 d01f 6e48 c7a0", 136},
    {"secret-garden", "The Secret Garden", "Frances Hodgson Burnett", "Clara Whitfield", "Classics", 8, 4, 0, 0, 1.2,
     -1, TS::none, ES::none, "the_secret_garden.mp3", 243'269'632, kMp3, "8f15 a6c3 2d90 e471", 27},
    {"dracula", "Dracula", "Bram Stoker", "Thomas Ashdown", "Gothic", 15, 31, 0, 0, 2.7, -1, TS::none, ES::none,
     "dracula_bram_stoker.m4b", 468'713'472, kM4b, "c6a0 17e9 b54f 2d38", 27},
    {"room-with-a-view", "A Room with a View", "E. M. Forster", "Margaret Lindqvist", "Romance", 7, 43, 0, 0, 3.9, -1,
     TS::none, ES::none, "a_room_with_a_view.mp3", 232'783'872, kMp3, "4e2d 90b7 a1c5 f86e", 20},
    {"dorian-gray", "The Picture of Dorian Gray", "Oscar Wilde", "Edwin Hartley", "Gothic", 8, 9, 0, 0, 5.5, -1,
     TS::none, ES::none, "picture_of_dorian_gray.m4b", 246'415'360, kM4b, "b7e3 5c08 d24a 91f6", 20},
    {"persuasion", "Persuasion", "Jane Austen", "Harriet Pemberton", "Romance", 8, 27, 0, 0, 6.8, -1, TS::none,
     ES::none, "persuasion_jane_austen.mp3", 254'803'968, kMp3, "62f8 ab31 0e7d c5b4", 24},
};

// Twelve titles, as many as the chapter count in this book's catalogue row; buildMockChapters
// reads the list only for indices below 12, so the list must not get shorter than that.
const char* const kSherlockChapters[] = {
    "A Scandal in Bohemia",          "The Red-Headed League",
    "A Case of Identity",            "The Boscombe Valley Mystery",
    "The Five Orange Pips",          "The Man with the Twisted Lip",
    "The Adventure of the Blue Carbuncle", "The Adventure of the Speckled Band",
    "The Adventure of the Engineer's Thumb", "The Adventure of the Noble Bachelor",
    "The Adventure of the Beryl Coronet", "The Adventure of the Copper Beeches"};
const char* const kTimeMachineChapters[] = {
    "The Inventor",      "The Machine",         "The Time Traveller Returns", "Time Travelling",
    "In the Golden Age", "The Sunset of Mankind", "A Sudden Shock",           "Explanation",
    "The Morlocks",      "When Night Came",     "The Palace of Green Porcelain", "In the Darkness"};

// The seeded book's place: chapter index 33, 292 s into it.
constexpr int kSeededChapter = 33;
// The index is used without a bounds check, so the first catalogue book needs at least 34
// chapters; it has 61.
constexpr milliseconds kSeededOffset = 292s;

// Rounds to whole minutes before subtracting. For example, 0.1 days is 144 minutes, which puts the
// time at 17:16 on the demo day.
QDateTime daysAgo(double days) {
  const qint64 minutes = std::llround(days * 1440.0);
  return mockNow().addSecs(-minutes * 60);
}

milliseconds hoursMinutes(int h, int m) { return std::chrono::hours(h) + std::chrono::minutes(m); }

// Ids, file names, formats and fingerprints are read as Latin-1 and must stay plain ASCII; titles
// and names go through UTF-8 and may hold accents.
Book bookOf(const CatalogueRow& row, int seed) {
  Book b;
  b.id = QString::fromLatin1(row.id);
  b.title = QString::fromUtf8(row.title);
  b.author = QString::fromUtf8(row.author);
  b.narrator = QString::fromUtf8(row.narrator);
  b.genre = QString::fromUtf8(row.genre);
  b.duration = hoursMinutes(row.lengthH, row.lengthM);
  b.position = hoursMinutes(row.positionH, row.positionM);
  b.addedAt = daysAgo(row.addedDaysAgo);
  // The -1 in the table leaves lastPlayedAt empty, while 0 would mean played right at mockNow.
  if (row.playedDaysAgo >= 0) b.lastPlayedAt = daysAgo(row.playedDaysAgo);
  b.transcript = row.transcript;
  b.ebook = row.ebook;
  b.coverSeed = seed;
  b.fileName = QString::fromLatin1(row.fileName);
  b.fileSizeBytes = row.sizeBytes;
  b.formatLabel = QString::fromLatin1(row.format);
  b.fingerprint = QString::fromLatin1(row.fingerprint);
  b.chapterCount = row.chapters;
  return b;
}

// Resumes after `delay`; at once for zero. A call still waiting when its library is destroyed
// ends with an error instead of resuming into the destroyed library.
QCoro::Task<void> simulatedDelay(milliseconds delay, std::weak_ptr<const bool> alive) {
  if (delay <= 0ms) co_return;
  // The timer lives in the coroutine frame, so it survives the suspension and is destroyed when
  // the coroutine ends.
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(delay);
  co_await qCoro(&timer, &QTimer::timeout);
  // Checked right after resuming. The exception passes through the caller's co_await, so the
  // caller never reaches its own use of books_.
  if (alive.expired()) throw std::logic_error("The demo library was closed");
}

// Runs `deliver` after `delay`, or at once for zero, while `stream` lives.
template <class S, class F>
void afterDelay(const std::shared_ptr<S>& stream, milliseconds delay, F deliver) {
  // With no delay the value is already in the stream when the caller gets it back.
  if (delay <= 0ms) {
    deliver(*stream);
    return;
  }
  // The stream is the timer's context object and is captured weakly: a pending delivery neither
  // keeps a dropped stream alive nor runs on one that is gone.
  QTimer::singleShot(delay, stream.get(), [weak = std::weak_ptr<S>(stream), deliver]() mutable {
    if (auto s = weak.lock()) deliver(*s);
  });
}

}  // namespace

// The match is exact and case-sensitive; an unset or unknown value gives the normal scenario.
MockScenario mockScenarioFromEnvironment() {
  const QString value = desktopplatform::vnEnv("VN_SCENARIO", QStringLiteral("normal"));
  if (value == QLatin1String("empty")) return MockScenario::empty;
  if (value == QLatin1String("error")) return MockScenario::error;
  if (value == QLatin1String("loading")) return MockScenario::loading;
  return MockScenario::normal;
}

// A fixed moment instead of the clock, so the catalogue's ages and dates come out the same on
// every run.
QDateTime mockNow() { return QDateTime(QDate(2026, 10, 12), QTime(19, 40)); }

std::vector<Book> mockCatalogue() {
  std::vector<Book> books;
  int seed = 0;
  for (const CatalogueRow& row : kCatalogue) books.push_back(bookOf(row, seed++));
  return books;
}

// Only the empty scenario starts without books. The error and loading scenarios hold the full
// catalogue too and differ in watchHomeFeed alone.
std::vector<Book> demoBooks(MockScenario scenario) {
  if (scenario == MockScenario::empty) return {};
  return mockCatalogue();
}

// Splits the book's duration by weights computed from its cover seed and the chapter index.
// Nothing is random, so the library and the player get identical chapters for the same book.
std::vector<Chapter> buildMockChapters(const Book& book) {
  // A count of zero or less still yields one chapter, which also keeps the weight sum above zero
  // for the division below.
  const int n = std::max(book.chapterCount, 1);
  std::vector<double> weights;
  double sum = 0;
  for (int j = 0; j < n; ++j) {
    // Computed in 64 bits so that a large seed cannot overflow. The remainder takes the sign of
    // the dividend, so 97 is added before the second modulo to bring it into 0 to 96. Weights thus
    // run from 0.7 to just under 1.3: seed 0 and index 1 give 7919 % 97 = 62, a weight of about
    // 1.08.
    const qint64 raw = (qint64(book.coverSeed) * 104729 + qint64(j) * 7919) % 97;
    const double w = double((raw + 97) % 97) / 97.0 * 0.6 + 0.7;
    weights.push_back(w);
    sum += w;
  }
  const qint64 total = book.duration.count();
  std::vector<Chapter> chapters;
  qint64 used = 0;
  qint64 start = 0;
  for (int j = 0; j < n; ++j) {
    // The last chapter takes whatever the rounded shares before it left over, so the exact shares
    // add up to the duration.
    const qint64 exact = j + 1 < n ? std::llround(double(total) * weights[j] / sum) : total - used;
    used += exact;
    // Cut down to whole seconds, 61500 ms becoming 61000. Starts add up the cut lengths, so
    // chapters touch without gaps but may end a little before the book does; chapterAt covers that
    // tail with the last chapter.
    const qint64 length = std::max<qint64>(exact / 1000 * 1000, 0);
    QString title;
    if (book.id == QLatin1String("sherlock-holmes") && j < 12) {
      title = QString::fromUtf8(kSherlockChapters[j]);
    } else if (book.id == QLatin1String("time-machine") && j < 12) {
      title = QString::fromUtf8(kTimeMachineChapters[j]);
    } else {
      title = QStringLiteral("Chapter %1").arg(j + 1);
    }
    chapters.push_back({j, title, milliseconds(start), milliseconds(length)});
    start += length;
  }
  return chapters;
}

// The failure flag is set for the error scenario only and is used up by the first watchHomeFeed
// call.
MockLibraryRepository::MockLibraryRepository(MockScenario scenario, milliseconds delay)
    : scenario_(scenario), delay_(delay), books_(demoBooks(scenario)), failureLeft_(scenario == MockScenario::error) {}

template <class T>
void MockLibraryRepository::deliverLater(const std::shared_ptr<services::ValueStream<T>>& stream, T value) const {
  // The value is captured by copy because delivery may come after the caller's own object is gone.
  afterDelay(stream, delay_, [value](services::ValueStream<T>& s) { s.add(value); });
}

// The pointer leads into books_, so adding or erasing a book can invalidate it. Callers look the
// book up after their wait and copy what they need before giving up control.
const Book* MockLibraryRepository::find(const QString& bookId) const {
  const auto it = std::find_if(books_.begin(), books_.end(), [&](const Book& b) { return b.id == bookId; });
  return it == books_.end() ? nullptr : &*it;
}

// In the loading scenario the stream is returned with no value and none scheduled, so its listener
// stays waiting.
std::shared_ptr<services::ValueStream<HomeFeed>> MockLibraryRepository::watchHomeFeed() {
  auto stream = std::make_shared<services::ValueStream<HomeFeed>>();
  if (scenario_ == MockScenario::loading) return stream;
  if (failureLeft_) {
    // Cleared before the error is even scheduled, so the next call, such as a retry, gets the
    // feed.
    failureLeft_ = false;
    afterDelay(stream, delay_, [](services::ValueStream<HomeFeed>& s) {
      s.addError(std::make_exception_ptr(std::logic_error(kOpenFailure)));
    });
    return stream;
  }
  // The feed is built now and delivered later. The repository keeps no hold on the stream, so
  // books added or changed afterwards show up only in a new watch.
  deliverLater(stream, buildHomeFeed(books_, demoFreeAudiobooks()));
  return stream;
}

// Delivers one copy of the book as it is at the time of the call; an unknown id arrives as a
// stream error, not as an exception from this method.
std::shared_ptr<services::ValueStream<Book>> MockLibraryRepository::watchBook(const QString& bookId) {
  auto stream = std::make_shared<services::ValueStream<Book>>();
  if (const Book* book = find(bookId)) {
    deliverLater(stream, *book);
  } else {
    afterDelay(stream, delay_, [bookId](services::ValueStream<Book>& s) {
      s.addError(std::make_exception_ptr(std::logic_error(("No book with id " + bookId).toStdString())));
    });
  }
  return stream;
}

// The id is taken by value because the coroutine still needs it after suspending. The lookup
// follows the wait, since the book may be changed or deleted meanwhile. An unknown id gives an
// empty list, whereas bookById throws.
QCoro::Task<std::vector<Chapter>> MockLibraryRepository::chapters(QString bookId) {
  auto wait = simulatedDelay(delay_, alive_);
  co_await wait;
  const Book* book = find(bookId);
  co_return book ? buildMockChapters(*book) : std::vector<Chapter>{};
}

QCoro::Task<Book> MockLibraryRepository::bookById(QString bookId) {
  auto wait = simulatedDelay(delay_, alive_);
  co_await wait;
  const Book* book = find(bookId);
  if (!book) throw std::logic_error(("No book with id " + bookId).toStdString());
  co_return *book;
}

// Turns "the_time_machine.mp3" into "The Time Machine". A dot at the very start does not count as
// an extension, and letters after the first of each word keep their case.
QString demoTitleFromFileName(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  QString stem = dot > 0 ? fileName.left(dot) : fileName;
  static const QRegularExpression separators(QStringLiteral("[_-]+"));
  stem.replace(separators, QStringLiteral(" "));
  QStringList words;
  for (const QString& word : stem.split(QLatin1Char(' '), Qt::SkipEmptyParts))
    words << word.left(1).toUpper() + word.mid(1);
  return words.join(QLatin1Char(' '));
}

QCoro::Task<Book> MockLibraryRepository::addAudiobook(QString path) {
  const QString name = storage::lastPathComponent(path);
  // An unsupported name is refused before the simulated delay, and the library stays unchanged.
  if (!audioingest::isSupportedAudioFileName(name)) throw importerrors::UnsupportedFileException(name);
  auto wait = simulatedDelay(delay_, alive_);
  co_await wait;
  Book book;
  book.id = QStringLiteral("added-%1").arg(QDateTime::currentMSecsSinceEpoch() * 1000);
  book.title = demoTitleFromFileName(name);
  book.author = QStringLiteral("Unknown author");
  book.duration = kAddedDuration;
  book.addedAt = QDateTime::currentDateTime();
  // Based on the number of books already held: 15 for the first addition to the full catalogue of
  // 12, and 3 for the first one in an empty library.
  book.coverSeed = int(books_.size()) + 3;
  book.fileName = name;
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  book.formatLabel = name.mid(dot + 1).toUpper();
  book.chapterCount = 1;
  books_.push_back(book);
  if (scenario_ == MockScenario::empty) scenario_ = MockScenario::normal;
  co_return book;
}

// Unset fields keep their old value. The changes are made on a copy, which then replaces the
// stored book in one step.
QCoro::Task<Book> MockLibraryRepository::updateBook(QString bookId, BookUpdate update) {
  auto it = std::find_if(books_.begin(), books_.end(), [&](const Book& b) { return b.id == bookId; });
  if (it == books_.end()) throw std::logic_error(("No book with id " + bookId).toStdString());
  Book next = *it;
  if (update.title) next.title = *update.title;
  if (update.author) next.author = *update.author;
  if (update.genre) next.genre = *update.genre;
  // The clear flag wins over a new path given in the same update; the year below follows the same
  // rule.
  if (update.clearCover) {
    next.coverPath.reset();
  } else if (update.coverImagePath) {
    next.coverPath = *update.coverImagePath;
  }
  if (update.clearYear) {
    next.releaseYear.reset();
  } else if (update.year) {
    next.releaseYear = *update.year;
  }
  // These are dropped on every update, even one that changes only the title.
  next.coverTemplateId.reset();
  next.importProgress.reset();
  next.importError.reset();
  *it = next;
  co_return next;  // a copy: the catalogue keeps its book
}

QCoro::Task<void> MockLibraryRepository::deleteBook(QString bookId) {
  auto wait = simulatedDelay(delay_, alive_);
  co_await wait;
  // An unknown id erases nothing and raises no error, unlike in updateBook.
  std::erase_if(books_, [&](const Book& b) { return b.id == bookId; });
  co_return;
}

// These books are shown in the home feed but are not part of books_, so looking up one of their
// ids in the repository finds nothing.
std::vector<Book> demoFreeAudiobooks() {
  struct Row {
    const char* id;
    const char* title;
    const char* author;
    int hours, minutes;
    BookSource source;
  };
  static const Row rows[] = {
      {"lv-emma", "Emma", "Jane Austen", 16, 52, BookSource::librivox},
      {"lv-treasure-island", "Treasure Island", "Robert Louis Stevenson", 6, 53, BookSource::librivox},
      {"lv-jane-eyre", "Jane Eyre", "Charlotte Brontë", 18, 58, BookSource::librivox},
      {"lv-wuthering-heights", "Wuthering Heights", "Emily Brontë", 11, 34, BookSource::librivox},
      {"ia-odyssey", "The Odyssey", "Homer", 11, 49, BookSource::internetArchive},
      {"ia-walden", "Walden", "Henry David Thoreau", 12, 10, BookSource::internetArchive},
  };
  std::vector<Book> books;
  // Starts above the catalogue's seeds, 0 to 11, so the free books do not share a cover seed with
  // it.
  int seed = 20;
  for (const Row& row : rows) {
    Book b;
    b.id = QString::fromLatin1(row.id);
    b.title = QString::fromUtf8(row.title);
    b.author = QString::fromUtf8(row.author);
    b.duration = hoursMinutes(row.hours, row.minutes);
    b.addedAt = mockNow();
    b.source = row.source;
    b.coverSeed = seed++;
    books.push_back(b);
  }
  return books;
}

// ---- demo player

MockNowPlayingController::MockNowPlayingController(bool seeded) {
  // Without seeding there is no book, and play does nothing until load supplies one.
  if (!seeded) return;
  const auto books = mockCatalogue();
  chapters_ = buildMockChapters(books[0]);
  snapshot_.book = books[0];
  // Written straight into the snapshot instead of through emitSnapshot, as nothing can be
  // connected to the signal during construction.
  snapshot_.chapter = chapters_[kSeededChapter];
  snapshot_.position = chapters_[kSeededChapter].start + kSeededOffset;
  snapshot_.queue = {books[1], books[2]};
}

MockNowPlayingController::~MockNowPlayingController() { stopTick(); }

milliseconds MockNowPlayingController::clamped(milliseconds position) const {
  const milliseconds length = snapshot_.book ? snapshot_.book->duration : 0ms;
  // The inner max keeps the upper bound from falling below zero, which std::clamp requires.
  // Without a book every position becomes 0.
  return std::clamp(position, 0ms, std::max(length, 0ms));
}

std::optional<Chapter> MockNowPlayingController::chapterAt(milliseconds position) const {
  for (const Chapter& c : chapters_) {
    if (c.contains(position)) return c;
  }
  // Reached at the end of the book or in the tail left by cutting chapter lengths to whole
  // seconds; the last chapter then counts as current. No chapters give no result.
  return chapters_.empty() ? std::nullopt : std::optional(chapters_.back());
}

// Stores the snapshot before signalling, so a slot that asks the controller for its state sees the
// new one.
void MockNowPlayingController::emitSnapshot(PlaybackSnapshot next) {
  snapshot_ = std::move(next);
  emit changes(snapshot_);
}

void MockNowPlayingController::stopTick() {
  // With no timer this does nothing, so callers need not check whether playback is running.
  if (!ticker_) return;
  ticker_->stop();
  delete ticker_;
  ticker_ = nullptr;
}

void MockNowPlayingController::play() {
  // Also prevents a second ticker when play is called twice.
  if (!snapshot_.book || snapshot_.playing) return;
  emitSnapshot(snapshot_.copyWith({.playing = true}));
  stopTick();
  ticker_ = new QTimer(this);
  ticker_->setInterval(kTick);
  connect(ticker_, &QTimer::timeout, this, &MockNowPlayingController::tick);
  ticker_->start();
}

void MockNowPlayingController::tick() {
  // Playback moves at the chosen speed, while the sleep timer below counts down by the plain tick:
  // at speed 2 the position advances two ticks' worth for each tick of sleep time.
  const milliseconds step(std::llround(snapshot_.speed * double(kTick.count())));
  const milliseconds position = clamped(clamped(snapshot_.position) + step);
  const milliseconds length = snapshot_.book ? snapshot_.book->duration : 0ms;
  // A reference into snapshot_, so the remaining time has to be worked out before emitSnapshot
  // replaces the snapshot.
  const auto& sleep = snapshot_.sleepTimer;
  if (!sleep || *sleep - kTick > 0ms) {
    std::optional<milliseconds> left;
    if (sleep) left = *sleep - kTick;
    PlaybackSnapshot next = snapshot_.copyWith({.chapter = chapterAt(position), .position = position});
    next.sleepTimer = left;
    emitSnapshot(std::move(next));
    // The final position goes out first, then pause sends a second snapshot with playing off.
    if (position >= length) pause();
    return;
  }
  // The sleep time has run out: the last step and the cleared timer go out together, followed by
  // the pause.
  emitSnapshot(snapshot_.copyWith({.chapter = chapterAt(position), .position = position, .clearSleepTimer = true}));
  pause();
}

void MockNowPlayingController::pause() {
  stopTick();
  // Pausing while already paused sends no signal.
  if (snapshot_.playing) emitSnapshot(snapshot_.copyWith({.playing = false}));
}

void MockNowPlayingController::toggle() { snapshot_.playing ? pause() : play(); }

// Clamps first, so that the chapter is looked up for the position actually stored. The playing
// flag is untouched, and a seek during playback carries on from the new place.
void MockNowPlayingController::moveTo(milliseconds position) {
  const milliseconds at = clamped(position);
  emitSnapshot(snapshot_.copyWith({.chapter = chapterAt(at), .position = at}));
}

// The current position is clamped before the delta is added, since load may have stored one past
// the end. In a 10 s book with a stored 12 s, going back 5 s lands on 5 s and not 7 s.
void MockNowPlayingController::seekBy(milliseconds delta) { moveTo(clamped(snapshot_.position) + delta); }

// The offset counts from the current chapter's start, or from 0 without one. It is limited by the
// book and not by the chapter, so a large offset runs into later chapters.
void MockNowPlayingController::seekInChapter(milliseconds offset) {
  moveTo((snapshot_.chapter ? snapshot_.chapter->start : 0ms) + offset);
}

void MockNowPlayingController::setVolume(double volume) {
  emitSnapshot(snapshot_.copyWith({.volume = std::clamp(volume, 0.0, 2.0)}));
}

void MockNowPlayingController::setSpeed(double speed) { emitSnapshot(snapshot_.copyWith({.speed = speed})); }

void MockNowPlayingController::setSleepTimer(std::optional<milliseconds> length) {
  // An empty length raises the clear flag, which turns the timer off.
  emitSnapshot(snapshot_.copyWith({.sleepTimer = length, .clearSleepTimer = !length}));
}

void MockNowPlayingController::load(const Book& book, const std::optional<Chapter>& chapter, bool autoplay) {
  // Must come before chapterAt below, which searches chapters_ and would otherwise use the
  // previous book's.
  chapters_ = buildMockChapters(book);
  // Starting from the current snapshot keeps volume, speed, queue, sleep timer and the playing
  // flag. A player that is already running therefore goes on with the new book, even when autoplay
  // is false.
  PlaybackSnapshot next = snapshot_;
  next.book = book;
  next.position = chapter ? chapter->start : book.position;
  next.chapter = chapter ? chapter : chapterAt(next.position);
  emitSnapshot(std::move(next));
  if (autoplay) play();
}

// Sends a default snapshot, so volume, speed and queue are reset along with the book.
void MockNowPlayingController::unload() {
  stopTick();
  chapters_.clear();
  emitSnapshot(PlaybackSnapshot{});
}

// ---- demo transcription jobs

MockTranscriptionService::MockTranscriptionService() = default;

MockTranscriptionService::~MockTranscriptionService() {
  for (auto& [id, book] : books_) delete book.timer;
}

std::optional<TranscriptionJob> MockTranscriptionService::job(const QString& bookId) const {
  for (const TranscriptionJob& j : jobs_)
    if (j.bookId == bookId) return j;
  return std::nullopt;
}

// Picks by status first and list order second: a running job beats a paused one that was added
// earlier. Finished and cancelled jobs never count, so the result may be empty.
std::optional<TranscriptionJob> MockTranscriptionService::active() const {
  const TranscriptStatus order[] = {TranscriptStatus::running, TranscriptStatus::queued, TranscriptStatus::paused,
                                    TranscriptStatus::failed};
  for (TranscriptStatus status : order)
    for (const TranscriptionJob& j : jobs_)
      if (j.status == status) return j;
  return std::nullopt;
}

// Keeps at most one job per book by replacing or appending. The list is updated before anyone is
// told, because active() reads it for the shared stream, and that stream may go on showing another
// book's job.
void MockTranscriptionService::setJob(TranscriptionJob next) {
  auto it = std::find_if(jobs_.begin(), jobs_.end(), [&](const TranscriptionJob& j) { return j.bookId == next.bookId; });
  if (it == jobs_.end()) {
    jobs_.push_back(next);
  } else {
    *it = next;
  }
  if (auto b = books_.find(next.bookId); b != books_.end()) {
    for (const auto& weak : b->second.watchers)
      if (auto stream = weak.lock()) stream->add(next);
  }
  if (activeStream_) activeStream_->add(active());
}

// Only streams still held by someone count; expired entries may linger in the list until
// watcherGone clears them.
bool MockTranscriptionService::watched(const QString& bookId) const {
  const auto it = books_.find(bookId);
  if (it == books_.end()) return false;
  return std::any_of(it->second.watchers.begin(), it->second.watchers.end(),
                     [](const std::weak_ptr<JobStream>& w) { return !w.expired(); });
}

// Called from a watch stream's deleter, when its weak entry has already expired and can be erased.
// After the last watcher leaves, the job keeps its running status, but its progress stands still
// until someone watches again.
void MockTranscriptionService::watcherGone(const QString& bookId) {
  auto it = books_.find(bookId);
  if (it == books_.end()) return;
  std::erase_if(it->second.watchers, [](const std::weak_ptr<JobStream>& w) { return w.expired(); });
  if (it->second.watchers.empty()) stopTicking(bookId);
}

bool MockTranscriptionService::ticking(const QString& bookId) const {
  const auto it = books_.find(bookId);
  return it != books_.end() && it->second.timer != nullptr;
}

void MockTranscriptionService::startTicking(const QString& bookId) {
  const auto current = job(bookId);
  Book& book = books_[bookId];
  // Needs a running job and no timer yet, so both start and watch may call this freely without
  // doubling the ticks.
  if (!current || current->status != TranscriptStatus::running || book.timer) return;
  book.timer = new QTimer(context_.get());
  book.timer->setInterval(kTick);
  QObject::connect(book.timer, &QTimer::timeout, context_.get(), [this, bookId] { tick(bookId); });
  book.timer->start();
}

void MockTranscriptionService::stopTicking(const QString& bookId) {
  const auto it = books_.find(bookId);
  if (it == books_.end() || !it->second.timer) return;
  // Deletion is deferred because tick calls this from the timer's own timeout signal. Stopping it
  // prevents further ticks until then, and the null pointer lets startTicking create a new one.
  it->second.timer->deleteLater();
  it->second.timer->stop();
  it->second.timer = nullptr;
}

void MockTranscriptionService::tick(const QString& bookId) {
  const auto current = job(bookId);
  if (!current) return;
  // The clamp makes the last step land on exactly 1.0: from 0.98, a step of 0.05 would give 1.0
  // and not 1.03.
  const double progress = std::clamp(current->progress + kStep, 0.0, 1.0);
  TranscriptionJob next = *current;
  next.progress = progress;
  if (progress >= 1.0) {
    // Stopped before setJob announces the finished job, so watchers hear of it when no timer is
    // left.
    stopTicking(bookId);
    // A finished run shows its whole progress.
    next.status = TranscriptStatus::synced;
  } else {
    next.status = TranscriptStatus::running;
  }
  setJob(next);
}

QCoro::Task<void> MockTranscriptionService::start(QString bookId) {
  setJob(TranscriptionJob{bookId, 0.0, TranscriptStatus::running, TranscriptionPhase::none});
  // Unwatched, the job is marked running but does not advance; the first watch starts its ticks.
  if (watched(bookId)) startTicking(bookId);
  co_return;
}

QCoro::Task<void> MockTranscriptionService::resume(QString bookId) { return start(std::move(bookId)); }

QCoro::Task<void> MockTranscriptionService::pause(QString bookId) {
  // The timer stops first, so no tick can set the job back to running. Progress and phase are
  // kept, and a book without a job gets a paused one at 0.
  stopTicking(bookId);
  const auto current = job(bookId);
  setJob(TranscriptionJob{bookId, current ? current->progress : 0.0, TranscriptStatus::paused,
                          current ? current->phase : TranscriptionPhase::none});
  co_return;
}

QCoro::Task<void> MockTranscriptionService::cancel(QString bookId) {
  stopTicking(bookId);
  // The job stays in the list with status none instead of being removed, so that watchers are told
  // and active() passes over it.
  setJob(TranscriptionJob{bookId, 0.0, TranscriptStatus::none, TranscriptionPhase::none});
  co_return;
}

std::shared_ptr<services::ValueStream<std::optional<TranscriptionJob>>> MockTranscriptionService::watchActive() {
  // All callers share one stream, created on the first call with the current value and updated by
  // setJob from then on.
  if (!activeStream_) {
    activeStream_ = std::make_shared<services::ValueStream<std::optional<TranscriptionJob>>>();
    activeStream_->add(active());
  }
  return activeStream_;
}

std::shared_ptr<services::ValueStream<std::optional<TranscriptionJob>>> MockTranscriptionService::watch(
    const QString& bookId) {
  // The deleter tells the service, while it lives, that this watch ended.
  std::weak_ptr<QObject> alive = context_;
  // The id is captured by copy, since the stream may outlive the caller's string. The weak context
  // is tested before the service is touched, as a watch can also outlast the service.
  std::shared_ptr<JobStream> stream(new JobStream(), [this, alive, bookId](JobStream* gone) {
    delete gone;
    if (alive.lock()) watcherGone(bookId);
  });
  // The first value is there at once. A book without a job gets a placeholder with status none,
  // which is not added to jobs_.
  stream->add(job(bookId).value_or(TranscriptionJob{bookId, 0.0, TranscriptStatus::none, TranscriptionPhase::none}));
  books_[bookId].watchers.push_back(stream);
  // Picks up a job that was started, or left running, while nobody watched it.
  startTicking(bookId);
  return stream;
}

}  // namespace vn::repositories
