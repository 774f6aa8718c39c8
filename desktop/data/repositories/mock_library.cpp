// The demo library: a few fixed books, and playback that only moves numbers.
#include "desktop/data/repositories/mock_library.h"

#include <algorithm>
#include <stdexcept>

namespace vn::library {

using namespace std::chrono_literals;

MockScenario mockScenarioFromEnvironment() {
  const QString value = qEnvironmentVariable("VN_SCENARIO");
  if (value == QLatin1String("empty")) return MockScenario::empty;
  if (value == QLatin1String("error")) return MockScenario::error;
  if (value == QLatin1String("loading")) return MockScenario::loading;
  return MockScenario::normal;
}

std::vector<Book> demoBooks(MockScenario scenario) {
  if (scenario == MockScenario::empty) return {};
  return {
      {"demo-1", "The Time Machine", "H. G. Wells", std::nullopt, 3h + 25min},
      {"demo-2", "Pride and Prejudice", "Jane Austen", std::nullopt, 11h + 35min},
      {"demo-3", "The Adventures of Sherlock Holmes", "Arthur Conan Doyle", std::nullopt, 12h + 21min},
      {"demo-4", "Frankenstein", "Mary Shelley", std::nullopt, 8h + 35min},
  };
}

MockLibraryRepository::MockLibraryRepository(MockScenario scenario) : scenario_(scenario) {}

std::shared_ptr<services::ValueStream<HomeFeed>> MockLibraryRepository::watchHomeFeed() {
  auto stream = std::make_shared<services::ValueStream<HomeFeed>>();
  const auto books = demoBooks(scenario_);
  switch (scenario_) {
    case MockScenario::loading: break;
    case MockScenario::error:
      stream->addError(std::make_exception_ptr(std::runtime_error("The demo library could not be read")));
      break;
    case MockScenario::empty: stream->add(HomeFeed{}); break;
    case MockScenario::normal:
      stream->add(HomeFeed{{books.begin(), books.begin() + 2}, {books.begin() + 2, books.end()}, {}});
      break;
  }
  return stream;
}

std::shared_ptr<services::ValueStream<Book>> MockLibraryRepository::watchBook(const QString& bookId) {
  auto stream = std::make_shared<services::ValueStream<Book>>();
  for (const Book& book : demoBooks(scenario_)) {
    if (book.id == bookId) stream->add(book);
  }
  return stream;
}

QCoro::Task<std::vector<Chapter>> MockLibraryRepository::chapters(QString bookId) {
  std::vector<Chapter> out;
  for (const Book& book : demoBooks(scenario_)) {
    if (book.id != bookId) continue;
    const auto part = book.length / 4;
    for (int i = 0; i < 4; ++i) out.push_back({i, QStringLiteral("Chapter %1").arg(i + 1), part * i, part});
  }
  co_return out;
}

MockNowPlayingController::MockNowPlayingController(MockScenario scenario) {
  const auto books = demoBooks(scenario);
  if (books.empty()) return;
  snapshot_.book = books.front();
  snapshot_.position = books.front().length * 3 / 5;
  snapshot_.chapterIndex = 2;  // of the four equal demo chapters
}

void MockNowPlayingController::publish(PlaybackSnapshot next) {
  if (next == snapshot_) return;
  snapshot_ = std::move(next);
  emit changes(snapshot_);
}

void MockNowPlayingController::play() {
  auto next = snapshot_;
  next.playing = next.book.has_value();
  publish(next);
}

void MockNowPlayingController::pause() {
  auto next = snapshot_;
  next.playing = false;
  publish(next);
}

void MockNowPlayingController::toggle() { snapshot_.playing ? pause() : play(); }

void MockNowPlayingController::seekBy(std::chrono::milliseconds delta) {
  auto next = snapshot_;
  const auto length = next.book ? next.book->length : 0ms;
  next.position = std::clamp(next.position + delta, 0ms, length);
  publish(next);
}

void MockNowPlayingController::setVolume(double volume) {
  auto next = snapshot_;
  next.volume = std::clamp(volume, 0.0, 2.0);
  publish(next);
}

void MockNowPlayingController::setSpeed(double speed) {
  auto next = snapshot_;
  next.speed = std::clamp(speed, 0.5, 3.0);
  publish(next);
}

void MockNowPlayingController::load(const Book& book, const Chapter& chapter) {
  auto next = snapshot_;
  next.book = book;
  next.chapterIndex = chapter.index;
  next.position = chapter.start;
  next.playing = true;
  publish(next);
}

std::shared_ptr<services::ValueStream<std::optional<TranscriptionJob>>> MockTranscriptionService::watchActive() {
  auto stream = std::make_shared<services::ValueStream<std::optional<TranscriptionJob>>>();
  stream->add(std::nullopt);
  return stream;
}

std::shared_ptr<services::ValueStream<std::optional<TranscriptionJob>>> MockTranscriptionService::watch(
    const QString&) {
  return watchActive();
}

}  // namespace vn::library
