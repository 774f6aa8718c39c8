// The demo data behind the screens' interfaces: the scenario chosen by
// VN_SCENARIO, the fixed catalogue of twelve books and their chapters, and
// the demo library, playback controller and transcription service that the
// registry serves by default (and with VN_DATA=mock).
#pragma once

#include "desktop/data/repositories/library_models.h"

#include <QDateTime>

#include <map>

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
};

// Seeded, it holds the first catalogue book paused in chapter 34, with the
// next two books queued; unseeded, the empty snapshot.
class MockNowPlayingController : public NowPlayingController {
 public:
  explicit MockNowPlayingController(bool seeded);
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

 private:
  void publish(PlaybackSnapshot next);
  // The chapter of the loaded book that holds `position`.
  std::optional<Chapter> chapterAt(std::chrono::milliseconds position) const;
  PlaybackSnapshot snapshot_;
  std::vector<Chapter> chapters_;
};

// One job per catalogue book, whatever the scenario, with the book's
// transcript state; the running book's job is the active one.
class MockTranscriptionService : public TranscriptionService {
 public:
  MockTranscriptionService();
  bool available() const override { return true; }
  std::optional<QString> unavailableReason() const override { return std::nullopt; }
  std::shared_ptr<services::ValueStream<std::optional<TranscriptionJob>>> watchActive() override;
  std::shared_ptr<services::ValueStream<std::optional<TranscriptionJob>>> watch(const QString& bookId) override;

 private:
  std::map<QString, TranscriptionJob> jobs_;
};

}  // namespace vn::repositories
