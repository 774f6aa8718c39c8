// Sticky views of the chosen range's figures: a view that follows the range
// and keeps the last range's content until the new one arrives, and a watch
// that follows the range's member of a figure.
#pragma once

#include "desktop/features/insights/insights_state.h"
#include "desktop/features/insights/sticky_async.h"

#include <functional>
#include <memory>

namespace vn::insightsscreen {

// A sticky view of the figure `family` for the chosen range; it follows the range.
template <class T>
StickyAsync<T>* rangeSticky(services::Registry& registry, const insights::InsightsStreamFamily<T>& family,
                            typename StickyAsync<T>::DataBuilder data, typename StickyAsync<T>::LoadingBuilder loading,
                            QWidget* parent) {
  auto* sticky = new StickyAsync<T>(registry, family(registry.read(insightsRangeProvider)), std::move(data),
                                    std::move(loading), {}, parent);
  const auto* f = &family;
  registry.watch(insightsRangeProvider, sticky, [sticky, f](const insights::TimeRange& range) { sticky->follow((*f)(range)); });
  return sticky;
}

// Calls `changed` whenever the chosen range's member of `family` changes, following the range.
template <class T>
void followRangeMember(services::Registry& registry, const insights::InsightsStreamFamily<T>& family, QObject* context,
                       std::function<void()> changed) {
  auto subscription = std::make_shared<services::Subscription>();
  const auto* f = &family;
  auto attach = [&registry, subscription, f, context, changed](const insights::TimeRange& range) {
    subscription->cancel();
    *subscription = registry.watch((*f)(range), context, [changed](const auto&) { changed(); });
    // The new member may already hold data, which a watch does not hand over.
    changed();
  };
  attach(registry.read(insightsRangeProvider));
  registry.watch(insightsRangeProvider, context, attach);
}

// The latest data of a stream cell, if it has any.
template <class P>
auto latest(services::Registry& registry, const P& provider) -> decltype(registry.read(provider).value) {
  try {
    return registry.read(provider).value;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace vn::insightsscreen
