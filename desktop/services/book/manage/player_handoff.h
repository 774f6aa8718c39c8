// Takes a book out of the player while an operation changes it, and puts it
// back afterwards at the place the operation left saved.
#pragma once

#include "desktop/services/book/manage/chapter_editor.h"
#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace vn::bookmanage {

class PlayerHandoff {
 public:
  // The longest wait for the book to load again.
  static constexpr std::chrono::seconds kReloadLimit{20};

  explicit PlayerHandoff(services::Registry& registry) : registry_(registry) {}

  // When the player holds the book: pauses and unloads it (a playing book
  // first tells the listening record to ignore that pause), runs `action`
  // with the place as an anchor, then loads the book again without a
  // chapter. It plays again when it was playing and, after a success,
  // `resumePlaying` of the result allows it (always after a failure). Any
  // other book runs `action` without an anchor and the player is not
  // touched. The action's error reaches the caller after the reload.
  template <class T>
  QCoro::Task<T> run(QString bookId, std::function<QCoro::Task<T>(std::optional<ChapterAnchor>)> action,
                     std::function<bool(const T&)> resumePlaying = {}) {
    QCoro::Task<std::optional<Held>> taking = takeOut(bookId);
    const std::optional<Held> held = co_await std::move(taking);
    if (!held) {
      QCoro::Task<T> acting = action(std::nullopt);
      T result = co_await std::move(acting);
      co_return result;
    }
    std::optional<T> result;
    std::exception_ptr failure;
    try {
      QCoro::Task<T> acting = action(held->anchor);
      result.emplace(co_await std::move(acting));
    } catch (...) {
      failure = std::current_exception();
    }
    bool autoplay = held->playing;
    if (autoplay && !failure && resumePlaying) autoplay = resumePlaying(*result);
    QCoro::Task<void> putting = putBack(bookId, autoplay);
    co_await std::move(putting);
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*result);
  }

 private:
  struct Held {
    bool playing = false;
    std::optional<ChapterAnchor> anchor;
  };
  // None when the player does not hold the book.
  QCoro::Task<std::optional<Held>> takeOut(QString bookId);
  // Never fails: a book that cannot be read is not loaded, and a load that
  // fails or outlasts the limit is let go.
  QCoro::Task<void> putBack(QString bookId, bool autoplay);

  services::Registry& registry_;
};

extern const services::Provider<std::shared_ptr<PlayerHandoff>> playerHandoffProvider;

}  // namespace vn::bookmanage
