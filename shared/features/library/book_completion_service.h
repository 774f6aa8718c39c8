// BookCompletionService: marks a book finished, on request or when the
// player reaches the end of its last chapter, and announces it.
#pragma once

#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace vn::db {
class BookDao;
}
namespace vn::events {
class AppEventBus;
}
namespace vn::player {
struct PlayerSessionHooks;
}

namespace vn::library {

class BookCompletionService {
 public:
  // `events` is the bus BookCompleted goes out on; without one nothing is
  // announced.
  BookCompletionService(std::shared_ptr<db::BookDao> books, std::shared_ptr<events::AppEventBus> events,
                        std::function<void()> onCompleted = {})
      : books_(std::move(books)), events_(std::move(events)), onCompleted_(std::move(onCompleted)) {}

  // Sets the live book finished now (again when it already was), calls the
  // completion callback and publishes BookCompleted; nothing for a book
  // that is not live. Errors reach the caller.
  QCoro::Task<void> complete(QString bookId, QString title);
  // complete, for a live book that is not finished yet.
  QCoro::Task<void> maybeAutoComplete(QString bookId, QString title);

 private:
  std::shared_ptr<db::BookDao> books_;
  std::shared_ptr<events::AppEventBus> events_;
  std::function<void()> onCompleted_;
};

// On the book data access object and the app's event bus; completing bumps
// the insights refresh tick.
extern const services::Provider<std::shared_ptr<BookCompletionService>> bookCompletionServiceProvider;

// The player session's hooks: its automatic completion goes to the
// completion service of the moment (maybeAutoComplete), and each saved place
// to the Audiobookshelf progress sync (queueUpload).
player::PlayerSessionHooks playerCompletionHooks(services::Ref& ref);

}  // namespace vn::library
