// The count of transient routes (dialogs, menus and other pop-ups) open over
// the main navigator, kept for a review prompt that must never appear over
// one of them. The desktop has no such prompt; nothing here reads the count.
#pragma once

#include "shared/core/services/registry.h"

#include <set>

namespace vn::reviews {

// An observable count, 0 at first and never outside 0..kMax.
class TransientRouteCount final : public services::Notifier<int> {
 public:
  static constexpr int kMax = 1'048'576;
  TransientRouteCount() : Notifier(0) {}
  void add(int delta);
};

// A route the navigator shows: its identity and whether it is a pop-up.
struct ObservedRoute {
  const void* id = nullptr;
  bool popup = false;
};

// Counts the pop-up routes it saw pushed until they go; routes that were
// open before it was attached, and routes that are not pop-ups, never count.
class ReviewPromptNavigatorObserver {
 public:
  explicit ReviewPromptNavigatorObserver(std::shared_ptr<TransientRouteCount> count) : count_(std::move(count)) {}
  void didPush(const ObservedRoute& route);
  void didPop(const ObservedRoute& route);
  void didRemove(const ObservedRoute& route) { didPop(route); }
  void didReplace(const ObservedRoute& old, const ObservedRoute& next);

 private:
  std::shared_ptr<TransientRouteCount> count_;
  std::set<const void*> counted_;
};

extern const services::NotifierProvider<TransientRouteCount> reviewTransientRouteCountProvider;

}  // namespace vn::reviews
