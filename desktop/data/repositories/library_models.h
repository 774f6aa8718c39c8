// The screens' view of books, chapters, the home feed, playback and
// transcription jobs, and the interfaces that serve them: what the window
// and its providers read. The library, playback and transcription services
// serve these records.
#pragma once

#include "shared/core/services/async_value.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QDateTime>
#include <QString>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace vn::repositories {

// A book's transcript as the screens show it, in this order.
enum class TranscriptStatus { none, queued, running, paused, partial, synced, failed };
// Whether an e-book is attached and aligned.
enum class EbookStatus { none, attached, syncing, synced };
// Where a book came from: the user's files or one of the two catalogues, in this order.
enum class BookSource { added, librivox, internetArchive };

// The screens' book; a different type from the books table's row.
struct Book {
  QString id{};
  QString title{};
  QString author{};  // never empty
  // No author is stored: `author` is the placeholder text.
  bool authorUnknown = false;
  std::optional<QString> narrator = std::nullopt;
  std::optional<QString> genre = std::nullopt;
  std::chrono::milliseconds duration{0};
  std::chrono::milliseconds position{0};
  QDateTime addedAt = {};
  std::optional<QDateTime> lastPlayedAt = std::nullopt;
  TranscriptStatus transcript = TranscriptStatus::none;
  EbookStatus ebook = EbookStatus::none;
  BookSource source = BookSource::added;
  std::optional<QString> coverPath = std::nullopt;
  std::optional<QString> coverTemplateId = std::nullopt;
  int coverSeed = 0;  // non-negative
  std::optional<QString> fileName = std::nullopt;
  std::optional<qint64> fileSizeBytes = std::nullopt;
  std::optional<QString> formatLabel = std::nullopt;
  std::optional<QString> fingerprint = std::nullopt;
  int chapterCount = 0;
  // The audio still being copied into the library (0..1); none once it is ready.
  std::optional<double> importProgress = std::nullopt;
  // Present only when the copy failed.
  std::optional<QString> importError = std::nullopt;
  std::optional<int> releaseYear = std::nullopt;
  std::optional<QDateTime> finishedAt = std::nullopt;

  // The listened share of the book, 0..1.
  double fraction() const {
    if (duration.count() <= 0) return 0;
    return std::clamp(double(position.count()) / double(duration.count()), 0.0, 1.0);
  }
  std::chrono::milliseconds remaining() const { return duration - position; }
  // Started and not finished.
  bool inProgress() const { return position.count() > 0 && !finishedAt; }
  Book withPosition(std::chrono::milliseconds next) const {
    Book copy = *this;
    copy.position = next;
    return copy;
  }
  bool operator==(const Book&) const = default;
};

// One chapter on the book's single timeline.
struct Chapter {
  int index = 0;
  QString title{};
  std::chrono::milliseconds start{0};
  std::chrono::milliseconds duration{0};
  std::chrono::milliseconds end() const { return start + duration; }
  bool contains(std::chrono::milliseconds position) const { return position >= start && position < end(); }
  bool operator==(const Chapter&) const = default;
};

// The first character (code point) of `text`, a whole surrogate pair
// included; empty for an empty text. Covers use it for their monogram.
QString firstGlyph(const QString& text);

// Continue listening, recently added, free catalogue books.
struct HomeFeed {
  std::vector<Book> continueListening{};
  std::vector<Book> recentlyAdded{};
  std::vector<Book> freeAudiobooks{};
  bool operator==(const HomeFeed&) const = default;
};

// The home feed of `books`: the started, unfinished ones by last played time
// (their added time when never played), then the unstarted ones by added
// time, both newest first; a finished book with a position is in neither.
HomeFeed buildHomeFeed(const std::vector<Book>& books, std::vector<Book> freeAudiobooks = {});

struct PlaybackSnapshot {
  std::optional<Book> book{};
  // The chapter that holds `position`, when one is known.
  std::optional<Chapter> chapter = std::nullopt;
  // On the whole book's timeline.
  std::chrono::milliseconds position{0};
  bool playing = false;
  double speed = 1.0;
  double volume = 1.0;
  // Time left on a fixed-length sleep timer.
  std::optional<std::chrono::milliseconds> sleepTimer = std::nullopt;
  std::vector<Book> queue = {};
  // Why the book stopped or could not start, in the listener's words; empty
  // while nothing went wrong.
  QString problem = {};

  // The position inside the chapter (the position itself without one).
  std::chrono::milliseconds chapterElapsed() const { return chapter ? position - chapter->start : position; }
  // What is left of the chapter, or of the book without one; never below zero.
  std::chrono::milliseconds chapterRemaining() const {
    const std::chrono::milliseconds length = chapter ? chapter->duration : book ? book->duration : std::chrono::milliseconds(0);
    return std::max(length - chapterElapsed(), std::chrono::milliseconds(0));
  }

  struct Changes {
    std::optional<std::optional<Book>> book{};
    std::optional<std::optional<Chapter>> chapter{};
    std::optional<std::chrono::milliseconds> position{};
    std::optional<bool> playing{};
    std::optional<double> speed{};
    std::optional<double> volume{};
    std::optional<std::chrono::milliseconds> sleepTimer{};
    bool clearSleepTimer = false;
  };
  // Keeps the queue.
  PlaybackSnapshot copyWith(const Changes& c) const {
    PlaybackSnapshot next = *this;
    if (c.book) next.book = *c.book;
    if (c.chapter) next.chapter = *c.chapter;
    if (c.position) next.position = *c.position;
    if (c.playing) next.playing = *c.playing;
    if (c.speed) next.speed = *c.speed;
    if (c.volume) next.volume = *c.volume;
    if (c.sleepTimer) next.sleepTimer = c.sleepTimer;
    if (c.clearSleepTimer) next.sleepTimer.reset();
    return next;
  }
  bool operator==(const PlaybackSnapshot&) const = default;
};

// The book fields updateBook may change.
struct BookUpdate {
  std::optional<QString> title{};
  std::optional<QString> author{};
  std::optional<QString> genre{};
  std::optional<int> year{};
  bool clearYear = false;
  std::optional<QString> coverImagePath{};
  bool clearCover = false;
};

class LibraryRepository {
 public:
  virtual ~LibraryRepository() = default;
  virtual std::shared_ptr<services::ValueStream<HomeFeed>> watchHomeFeed() = 0;
  virtual std::shared_ptr<services::ValueStream<Book>> watchBook(const QString& bookId) = 0;
  virtual QCoro::Task<std::vector<Chapter>> chapters(QString bookId) = 0;
  // Fails with "No book with id " and the id when there is none (a library
  // without these operations knows no book).
  virtual QCoro::Task<Book> bookById(QString bookId);
  // The new book; fails when the path is not a supported audio file or cannot be imported.
  virtual QCoro::Task<Book> addAudiobook(QString path);
  virtual QCoro::Task<Book> updateBook(QString bookId, BookUpdate update);
  virtual QCoro::Task<void> deleteBook(QString bookId);
};

// Playback as the screens drive it; `changes` fires with every snapshot.
class NowPlayingController : public QObject {
  Q_OBJECT
 public:
  virtual PlaybackSnapshot current() const = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual void toggle() = 0;
  virtual void seekBy(std::chrono::milliseconds delta) = 0;
  virtual void setVolume(double volume) = 0;
  virtual void setSpeed(double speed) = 0;
  // Opens `book` at the start of `chapter`, or at its saved position, and
  // plays it when `autoplay`.
  virtual void load(const Book& book, const std::optional<Chapter>& chapter = std::nullopt, bool autoplay = true) {
    (void)book;
    (void)chapter;
    (void)autoplay;
  }
  // Opens `book` at the very start of `chapter`, whatever place the chapter
  // was left at, and plays it: a move to the previous or next chapter.
  virtual void loadChapterStart(const Book& book, const Chapter& chapter) { load(book, chapter); }
  // Moves to that offset inside the current chapter.
  virtual void seekInChapter(std::chrono::milliseconds offset) { (void)offset; }
  // Moves there and plays from exactly there: no smart rewind for the pause
  // before, since the listener chose the place.
  virtual void playFromInChapter(std::chrono::milliseconds offset) {
    seekInChapter(offset);
    play();
  }
  // Starts a sleep timer of that length, or removes it.
  virtual void setSleepTimer(std::optional<std::chrono::milliseconds> length) { (void)length; }
  // Stops and reports the empty snapshot.
  virtual void unload() {}

 signals:
  void changes(const vn::repositories::PlaybackSnapshot& snapshot);
};

enum class TranscriptionPhase { none, preparing, downloadingModel, transcribing, waitingOtherWindow };

struct ModelDownloadProgress {
  double fraction = 0;  // 0..1
  bool operator==(const ModelDownloadProgress&) const = default;
};

struct TranscriptionJob {
  QString bookId{};
  double progress = 0;  // 0..1
  TranscriptStatus status = TranscriptStatus::running;
  TranscriptionPhase phase = TranscriptionPhase::none;
  // None before the model download starts.
  std::optional<ModelDownloadProgress> modelDownload = std::nullopt;
  std::optional<QString> error = std::nullopt;
  // The chapter being worked on.
  std::optional<int> activeChapterIdx = std::nullopt;
  // The job's chapter scope; none: the whole book.
  std::optional<std::set<int>> chapterIdxs = std::nullopt;
  // Progress per second, while running.
  std::optional<double> rate = std::nullopt;
  bool operator==(const TranscriptionJob&) const = default;

  // The remaining time at the measured rate, to whole seconds; none without
  // a rate above 0 (or with progress at 1 or above).
  std::optional<std::chrono::seconds> liveEta() const;
};

class TranscriptionService {
 public:
  virtual ~TranscriptionService() = default;
  virtual bool available() const = 0;
  virtual std::optional<QString> unavailableReason() const = 0;
  // The job that runs now, or none.
  virtual std::shared_ptr<services::ValueStream<std::optional<TranscriptionJob>>> watchActive() = 0;
  virtual std::shared_ptr<services::ValueStream<std::optional<TranscriptionJob>>> watch(const QString& bookId) = 0;
  // The book's job; each completes when the request is accepted.
  virtual QCoro::Task<void> start(QString bookId) {
    (void)bookId;
    co_return;
  }
  virtual QCoro::Task<void> cancel(QString bookId) {
    (void)bookId;
    co_return;
  }
  virtual QCoro::Task<void> pause(QString bookId) {
    (void)bookId;
    co_return;
  }
  virtual QCoro::Task<void> resume(QString bookId) {
    (void)bookId;
    co_return;
  }
};

}  // namespace vn::repositories
