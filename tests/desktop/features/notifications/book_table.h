// A library that answers bookById from a table; a missing id fails as the
// real library does.
#pragma once

#include "desktop/data/repositories/library_models.h"

#include <map>
#include <stdexcept>

namespace vn::notifications {

class BookTable final : public repositories::LibraryRepository {
 public:
  std::map<QString, repositories::Book> books;
  std::shared_ptr<services::ValueStream<repositories::HomeFeed>> watchHomeFeed() override {
    return std::make_shared<services::ValueStream<repositories::HomeFeed>>();
  }
  std::shared_ptr<services::ValueStream<repositories::Book>> watchBook(const QString&) override {
    return std::make_shared<services::ValueStream<repositories::Book>>();
  }
  QCoro::Task<std::vector<repositories::Chapter>> chapters(QString) override { co_return {}; }
  QCoro::Task<repositories::Book> bookById(QString id) override {
    const auto it = books.find(id);
    if (it == books.end()) throw std::runtime_error("No book with id " + id.toStdString());
    const repositories::Book book = it->second;  // a copy: co_return moves what it is given
    co_return book;
  }
};

}  // namespace vn::notifications
