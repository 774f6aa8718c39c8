// Keeps the last data of a stream cell on screen while the next loads: the
// first data replaces the loading (or error) view; later reloads keep the old
// view, dimmed to 0.55 only when the new data takes longer than 300 ms; an
// error after data keeps the data at full opacity.
#pragma once

#include "desktop/theme/vn_motion.h"
#include "shared/core/services/async_value.h"
#include "shared/core/services/registry.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <concepts>
#include <functional>
#include <optional>

namespace vn::insightsscreen {

class StickyFrame : public QWidget {
 public:
  static constexpr std::chrono::milliseconds kDimAfter{300};
  static constexpr std::chrono::milliseconds kFade{150};
  static constexpr double kDimmed = 0.55;

  explicit StickyFrame(QWidget* parent);
  bool refreshing() const { return refreshing_; }
  double opacity() const { return effect_->opacity(); }

 protected:
  void setChild(QWidget* child);
  // Waiting: data shown and the cell has neither new data nor an error.
  void setWaiting(bool waiting);

 private:
  void fadeTo(double opacity);
  QVBoxLayout* layout_;
  QWidget* child_ = nullptr;
  QGraphicsOpacityEffect* effect_;
  QPropertyAnimation* fade_;
  QTimer timer_;
  bool refreshing_ = false;
};

template <class T>
class StickyAsync final : public StickyFrame {
 public:
  using Provider = services::NotifierProvider<services::StreamNotifier<T>>;
  using DataBuilder = std::function<QWidget*(const T&)>;
  using LoadingBuilder = std::function<QWidget*()>;
  using ErrorBuilder = std::function<QWidget*(std::exception_ptr)>;

  StickyAsync(services::Registry& registry, const Provider& provider, DataBuilder data, LoadingBuilder loading,
              ErrorBuilder error = {}, QWidget* parent = nullptr)
      : StickyFrame(parent),
        registry_(registry),
        data_(std::move(data)),
        loading_(std::move(loading)),
        error_(std::move(error)) {
    follow(provider);
  }
  bool hasData() const { return last_.has_value(); }
  const std::optional<T>& last() const { return last_; }

  // Watches another cell (the same figure of another range), keeping the last data until it answers.
  void follow(const Provider& provider) {
    subscription_.cancel();
    subscription_ = registry_.watch(provider, this, [this](const services::AsyncValue<T>& v) { take(v); });
    try {
      take(registry_.read(provider));
    } catch (...) {
      take(services::AsyncValue<T>::failure(std::current_exception()));
    }
  }
  // Builds the data view again from the last data (a secondary source changed).
  void rebuild() {
    if (last_) setChild(data_(*last_));
  }

 private:
  void take(const services::AsyncValue<T>& v) {
    if (v.kind == services::AsyncValue<T>::Kind::data) {
      // The same figures again (a write that changed nothing they show) keep the view as it is.
      if constexpr (std::equality_comparable<T>) {
        if (last_ && *last_ == *v.value) return setWaiting(false);
      }
      last_ = v.value;
      setChild(data_(*last_));
      setWaiting(false);
      return;
    }
    if (last_) {
      setWaiting(!v.hasError());
      return;
    }
    if (!built_ || v.hasError()) setChild(v.hasError() && error_ ? error_(v.error) : loading_());
    built_ = true;
  }

  services::Registry& registry_;
  services::Subscription subscription_;
  DataBuilder data_;
  LoadingBuilder loading_;
  ErrorBuilder error_;
  std::optional<T> last_;
  bool built_ = false;
};

}  // namespace vn::insightsscreen
