// What a library without book operations answers.
#include "desktop/data/repositories/library_models.h"

#include <stdexcept>

namespace vn::repositories {

namespace {
std::logic_error noBook(const QString& bookId) { return std::logic_error(("No book with id " + bookId).toStdString()); }
}  // namespace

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
