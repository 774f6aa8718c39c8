// The demo library, playback controller and transcription service that the
// registry serves by default (and with VN_DATA=mock), shaped by VN_SCENARIO.
#pragma once

#include "desktop/data/repositories/library_models.h"

namespace vn::library {

enum class MockScenario { normal, empty, error, loading };

// VN_SCENARIO by exact name; anything else is normal.
MockScenario mockScenarioFromEnvironment();

// The demo books of a scenario (none for empty).
std::vector<Book> demoBooks(MockScenario scenario);

class MockLibraryRepository : public LibraryRepository {
 public:
  explicit MockLibraryRepository(MockScenario scenario);
  std::shared_ptr<services::ValueStream<HomeFeed>> watchHomeFeed() override;
  std::shared_ptr<services::ValueStream<Book>> watchBook(const QString& bookId) override;
  QCoro::Task<std::vector<Chapter>> chapters(QString bookId) override;

 private:
  MockScenario scenario_;
};

// Starts paused, part-way into a later chapter of the first demo book (no book
// in the empty scenario).
class MockNowPlayingController : public NowPlayingController {
 public:
  explicit MockNowPlayingController(MockScenario scenario);
  PlaybackSnapshot current() const override { return snapshot_; }
  void play() override;
  void pause() override;
  void toggle() override;
  void seekBy(std::chrono::milliseconds delta) override;
  void setVolume(double volume) override;
  void setSpeed(double speed) override;
  void load(const Book& book, const Chapter& chapter) override;

 private:
  void publish(PlaybackSnapshot next);
  PlaybackSnapshot snapshot_;
};

class MockTranscriptionService : public TranscriptionService {
 public:
  bool available() const override { return true; }
  std::optional<QString> unavailableReason() const override { return std::nullopt; }
  std::shared_ptr<services::ValueStream<std::optional<TranscriptionJob>>> watchActive() override;
  std::shared_ptr<services::ValueStream<std::optional<TranscriptionJob>>> watch(const QString& bookId) override;
};

}  // namespace vn::library
