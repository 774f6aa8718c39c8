// The screens' view of books, chapters, the home feed, playback and
// transcription jobs, and the interfaces that serve them: what the window
// and its providers read. The library, playback and transcription services
// serve these records.
#pragma once

#include "shared/core/services/async_value.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace vn::library {

// A book's transcript, in this order.
enum class TranscriptStatus { none, queued, running, paused, partial, synced, failed };

struct Book {
  QString id;
  QString title;
  QString author;
  std::optional<QString> coverPath;
  std::chrono::milliseconds length{0};
  TranscriptStatus transcriptStatus = TranscriptStatus::none;
  // The audio still being copied into the library (0..1); none once it is ready.
  std::optional<double> importProgress = std::nullopt;
  // Present only when the copy failed.
  std::optional<QString> importError = std::nullopt;
  bool operator==(const Book&) const = default;
};

struct Chapter {
  int index = 0;
  QString title;
  std::chrono::milliseconds start{0};
  std::chrono::milliseconds duration{0};
  bool operator==(const Chapter&) const = default;
};

// Continue listening, recently added, free catalogue books.
struct HomeFeed {
  std::vector<Book> continueListening;
  std::vector<Book> recentlyAdded;
  std::vector<Book> freeCatalogue;
  bool operator==(const HomeFeed&) const = default;
};

struct PlaybackSnapshot {
  std::optional<Book> book;
  // The playing chapter (counted from 0), when one is known.
  std::optional<int> chapterIndex = std::nullopt;
  std::chrono::milliseconds position{0};
  bool playing = false;
  double speed = 1.0;
  double volume = 1.0;
  bool operator==(const PlaybackSnapshot&) const = default;
};

class LibraryRepository {
 public:
  virtual ~LibraryRepository() = default;
  virtual std::shared_ptr<services::ValueStream<HomeFeed>> watchHomeFeed() = 0;
  virtual std::shared_ptr<services::ValueStream<Book>> watchBook(const QString& bookId) = 0;
  virtual QCoro::Task<std::vector<Chapter>> chapters(QString bookId) = 0;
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
  // Opens `book` at `chapter` and plays it.
  virtual void load(const Book& book, const Chapter& chapter) {
    (void)book;
    (void)chapter;
  }

 signals:
  void changes(const vn::library::PlaybackSnapshot& snapshot);
};

enum class TranscriptionPhase { none, preparing, downloadingModel, transcribing, waitingOtherWindow };

struct ModelDownloadProgress {
  double fraction = 0;  // 0..1
  bool operator==(const ModelDownloadProgress&) const = default;
};

struct TranscriptionJob {
  QString bookId;
  double progress = 0;  // 0..1
  TranscriptStatus status = TranscriptStatus::running;
  TranscriptionPhase phase = TranscriptionPhase::none;
  // None before the model download starts.
  std::optional<ModelDownloadProgress> modelDownload = std::nullopt;
  bool operator==(const TranscriptionJob&) const = default;
};

class TranscriptionService {
 public:
  virtual ~TranscriptionService() = default;
  virtual bool available() const = 0;
  virtual std::optional<QString> unavailableReason() const = 0;
  // The job that runs now, or none.
  virtual std::shared_ptr<services::ValueStream<std::optional<TranscriptionJob>>> watchActive() = 0;
  virtual std::shared_ptr<services::ValueStream<std::optional<TranscriptionJob>>> watch(const QString& bookId) = 0;
  // The book's job; callers do not wait for them.
  virtual QCoro::Task<void> pause(QString bookId) {
    (void)bookId;
    co_return;
  }
  virtual QCoro::Task<void> resume(QString bookId) {
    (void)bookId;
    co_return;
  }
};

}  // namespace vn::library
