// What a library without book operations answers, and the models' helpers.
#include "desktop/data/repositories/library_models.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vn::repositories {

namespace {
std::logic_error noBook(const QString& bookId) { return std::logic_error(("No book with id " + bookId).toStdString()); }
}  // namespace

QString firstGlyph(const QString& text) {
  if (text.isEmpty()) return {};
  const bool pair = text.size() > 1 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate();
  return text.left(pair ? 2 : 1);
}

HomeFeed buildHomeFeed(const std::vector<Book>& books, std::vector<Book> freeAudiobooks) {
  HomeFeed feed;
  for (const Book& book : books) {
    if (book.inProgress()) {
      feed.continueListening.push_back(book);
    } else if (book.position.count() == 0) {
      feed.recentlyAdded.push_back(book);
    }
  }
  const auto played = [](const Book& b) { return b.lastPlayedAt.value_or(b.addedAt); };
  std::stable_sort(feed.continueListening.begin(), feed.continueListening.end(),
                   [&](const Book& a, const Book& b) { return played(a) > played(b); });
  std::stable_sort(feed.recentlyAdded.begin(), feed.recentlyAdded.end(),
                   [](const Book& a, const Book& b) { return a.addedAt > b.addedAt; });
  feed.freeAudiobooks = std::move(freeAudiobooks);
  return feed;
}

QCoro::Task<Book> LibraryRepository::bookById(QString bookId) {
  throw noBook(bookId);
  co_return Book{};
}

QCoro::Task<Book> LibraryRepository::addAudiobook(QString path) {
  throw std::logic_error(("This library cannot add " + path).toStdString());
  co_return Book{};
}

QCoro::Task<Book> LibraryRepository::updateBook(QString bookId, BookUpdate) {
  throw noBook(bookId);
  co_return Book{};
}

QCoro::Task<void> LibraryRepository::deleteBook(QString bookId) {
  throw noBook(bookId);
  co_return;
}

}  // namespace vn::repositories

namespace vn::repositories {

std::optional<std::chrono::seconds> TranscriptionJob::liveEta() const {
  // Comparisons written so that a value that is not a number falls through
  // to the finiteness test below.
  if (!rate || *rate <= 0 || progress >= 1) return std::nullopt;
  const double seconds = (1 - progress) / *rate;
  if (!std::isfinite(seconds)) return std::nullopt;
  return std::chrono::seconds{std::llround(seconds)};
}

}  // namespace vn::repositories
