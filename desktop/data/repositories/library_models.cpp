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

namespace {

// The most books a Home shelf holds: a row shows a handful at a time and
// "See all" opens the library for the rest, so a library of thousands never
// builds, compares or draws thousands of cards (on every saved position).
constexpr std::size_t kHomeShelfLength = 20;

// The first kHomeShelfLength of `books` by `newer`, in that order; ties keep
// the books' own order.
template <class Newer>
std::vector<Book> newestOnShelf(std::vector<const Book*> books, Newer newer) {
  const auto ordered = [&](const Book* a, const Book* b) { return newer(*a, *b); };
  std::stable_sort(books.begin(), books.end(), ordered);
  if (books.size() > kHomeShelfLength) books.resize(kHomeShelfLength);
  std::vector<Book> shelf;
  shelf.reserve(books.size());
  for (const Book* book : books) shelf.push_back(*book);
  return shelf;
}

}  // namespace

HomeFeed buildHomeFeed(const std::vector<Book>& books, std::vector<Book> freeAudiobooks) {
  std::vector<const Book*> listening;
  std::vector<const Book*> unstarted;
  for (const Book& book : books) {
    if (book.inProgress()) {
      listening.push_back(&book);
    } else if (book.position.count() == 0) {
      unstarted.push_back(&book);
    }
  }
  const auto played = [](const Book& b) { return b.lastPlayedAt.value_or(b.addedAt); };
  HomeFeed feed;
  feed.continueListening = newestOnShelf(std::move(listening), [&](const Book& a, const Book& b) { return played(a) > played(b); });
  feed.recentlyAdded = newestOnShelf(std::move(unstarted), [](const Book& a, const Book& b) { return a.addedAt > b.addedAt; });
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
