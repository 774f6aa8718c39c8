// The demo data behind the screens' interfaces: the scenario chosen by
// VN_SCENARIO, the fixed catalogue of twelve books and their chapters, and
// the demo library, playback controller and transcription service that the
// registry serves by default (and with VN_DATA=mock).
#pragma once

#include "desktop/data/repositories/library_models.h"

#include <QDateTime>
#include <QTimer>

#include <map>
#include <memory>

namespace vn::repositories {

enum class MockScenario { normal, empty, error, loading };

// VN_SCENARIO by exact name ("normal", "empty", "error", "loading"); anything
// else, including another spelling, is normal.
MockScenario mockScenarioFromEnvironment();

// The demo catalogue's "now": 12 October 2026, 19:40 local time.
QDateTime mockNow();
// The twelve demo books in catalogue order.
std::vector<Book> mockCatalogue();
// The books of a scenario: none for empty, otherwise the catalogue.
std::vector<Book> demoBooks(MockScenario scenario);
// The book's chapters laid end to end over its length, by its cover seed.
std::vector<Chapter> buildMockChapters(const Book& book);

// Every call answers after a simulated delay (650 ms unless given; zero
// answers at once).
class MockLibraryRepository : public LibraryRepository {
 public:
  static constexpr char kOpenFailure[] = "The library database could not be opened.";
  // The length every added demo book gets: 6 h 17 min.
  static constexpr std::chrono::seconds kAddedDuration{22620};
  static constexpr std::chrono::milliseconds kDelay{650};

  explicit MockLibraryRepository(MockScenario scenario, std::chrono::milliseconds delay = kDelay);
  std::shared_ptr<services::ValueStream<HomeFeed>> watchHomeFeed() override;
  std::shared_ptr<services::ValueStream<Book>> watchBook(const QString& bookId) override;
  QCoro::Task<std::vector<Chapter>> chapters(QString bookId) override;
  QCoro::Task<Book> bookById(QString bookId) override;
  QCoro::Task<Book> addAudiobook(QString path) override;
  QCoro::Task<Book> updateBook(QString bookId, BookUpdate update) override;
  QCoro::Task<void> deleteBook(QString bookId) override;

 private:
  const Book* find(const QString& bookId) const;
  // Hands the value to the stream after the delay.
  template <class T>
  void deliverLater(const std::shared_ptr<services::ValueStream<T>>& stream, T value) const;

  MockScenario scenario_;
  std::chrono::milliseconds delay_;
  std::vector<Book> books_;
  bool failureLeft_;
  // Expires with the library, so a delayed call never resumes into a destroyed one.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

// The title a demo add gives a file name: the extension dropped, runs of "_"
// and "-" made spaces, each word capitalised ("my_great-book.m4b" → "My Great Book").
QString demoTitleFromFileName(const QString& fileName);
// The six free catalogue books of the demo home feed: four from LibriVox
// ("lv-" ids), two from the Internet Archive ("ia-" ids).
std::vector<Book> demoFreeAudiobooks();

// Seeded, it holds the first catalogue book paused in chapter 34, with the
// next two books queued; unseeded, the empty snapshot. While playing, a
// 250 ms tick moves the position by the speed and counts the sleep timer down.
class MockNowPlayingController : public NowPlayingController {
 public:
  static constexpr std::chrono::milliseconds kTick{250};

  explicit MockNowPlayingController(bool seeded);
  ~MockNowPlayingController() override;
  PlaybackSnapshot current() const override { return snapshot_; }
  void play() override;
  void pause() override;
  void toggle() override;
  void seekBy(std::chrono::milliseconds delta) override;
  void setVolume(double volume) override;
  void setSpeed(double speed) override;
  void load(const Book& book, const std::optional<Chapter>& chapter = std::nullopt, bool autoplay = true) override;
  void seekInChapter(std::chrono::milliseconds offset) override;
  void setSleepTimer(std::optional<std::chrono::milliseconds> length) override;
  void unload() override;
  // One step of the playing clock (the timer calls it every 250 ms).
  void tick();
  bool ticking() const { return ticker_ != nullptr; }

 private:
  void emitSnapshot(PlaybackSnapshot next);
  // Clamped to the book (0 without one).
  std::chrono::milliseconds clamped(std::chrono::milliseconds position) const;
  // The chapter of the loaded book that holds `position`, else the last one.
  std::optional<Chapter> chapterAt(std::chrono::milliseconds position) const;
  void moveTo(std::chrono::milliseconds position);
  void stopTick();

  PlaybackSnapshot snapshot_;
  std::vector<Chapter> chapters_;
  QTimer* ticker_ = nullptr;
};

// Demo transcription jobs: a started job advances by 0.0037 every 400 ms
// while someone watches its book, and ends synced.
class MockTranscriptionService : public TranscriptionService {
 public:
  static constexpr std::chrono::milliseconds kTick{400};
  static constexpr double kStep = 0.0037;

  MockTranscriptionService();
  ~MockTranscriptionService() override;
  bool available() const override { return true; }
  std::optional<QString> unavailableReason() const override { return std::nullopt; }
  std::shared_ptr<services::ValueStream<std::optional<TranscriptionJob>>> watchActive() override;
  std::shared_ptr<services::ValueStream<std::optional<TranscriptionJob>>> watch(const QString& bookId) override;
  QCoro::Task<void> start(QString bookId) override;
  QCoro::Task<void> resume(QString bookId) override;
  QCoro::Task<void> pause(QString bookId) override;
  QCoro::Task<void> cancel(QString bookId) override;
  // The job stored for the book, if any.
  std::optional<TranscriptionJob> job(const QString& bookId) const;
  // One step of the book's tick.
  void tick(const QString& bookId);
  // Whether the book's job advances now (it runs and its book is watched).
  bool ticking(const QString& bookId) const;

 private:
  using JobStream = services::ValueStream<std::optional<TranscriptionJob>>;
  // Each watch gets a stream of its own; the watch ends when its stream goes.
  struct Book {
    std::vector<std::weak_ptr<JobStream>> watchers;
    QTimer* timer = nullptr;
  };
  void setJob(TranscriptionJob job);
  std::optional<TranscriptionJob> active() const;
  bool watched(const QString& bookId) const;
  void startTicking(const QString& bookId);
  void stopTicking(const QString& bookId);
  void watcherGone(const QString& bookId);

  // In the order the jobs were first stored.
  std::vector<TranscriptionJob> jobs_;
  std::map<QString, Book> books_;
  std::shared_ptr<services::ValueStream<std::optional<TranscriptionJob>>> activeStream_;
  std::shared_ptr<QObject> context_ = std::make_shared<QObject>();
};

}  // namespace vn::repositories
