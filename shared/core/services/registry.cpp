// The provider registry's cells: creation, dependencies, invalidation, watches.
#include "shared/core/services/registry.h"

#include "shared/core/services/watch_failure.h"

#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <stdexcept>

namespace vn::services {

namespace detail {

// Counting starts at 1, so the default ProviderKey id of 0 belongs to no provider. Relaxed
// ordering is enough because callers need unique numbers, not ordering with other memory.
std::uint64_t nextProviderId() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

namespace {
// Providers are defined at namespace scope, so this fills before main.
struct ProviderNames {
  std::mutex lock;
  std::unordered_map<std::uint64_t, std::string> byId;
};
ProviderNames& providerNames() {
  static ProviderNames names;
  return names;
}
}  // namespace

void recordProviderName(std::uint64_t id, const std::string& name) {
  ProviderNames& names = providerNames();
  const std::lock_guard<std::mutex> hold(names.lock);
  // emplace keeps the first name given to an id. A family member whose argument key is empty
  // records itself under the family's id as well, and the family's own name must stand.
  names.byId.emplace(id, name);
}

std::string providerName(std::uint64_t id) {
  ProviderNames& names = providerNames();
  const std::lock_guard<std::mutex> hold(names.lock);
  const auto it = names.byId.find(id);
  return it == names.byId.end() ? std::string() : it->second;
}

enum class Status { empty, building, ready, failed };

// One provider's slot in a registry. Disposing empties a cell but leaves it in `cells_`, so the
// raw Cell pointers in edges, subscriptions, signal handlers and queued timers stay valid as long
// as the registry does.
struct Cell {
  ProviderKey key;
  std::string name;
  Lifetime lifetime = Lifetime::keepAlive;
  Equals equals = nullptr;
  Factory factory;

  Status status = Status::empty;
  Built built;
  // The value before a rebuild, kept only to tell watchers whether it changed.
  std::shared_ptr<void> previous;
  std::exception_ptr error;
  std::vector<std::function<void()>> disposers;
  // The two edge maps mirror each other: obtain() writes both sides and dispose() removes this
  // cell from each dependency's `dependents`.
  std::map<Cell*, Dependency> dependencies;
  std::map<Cell*, Dependency> dependents;
  std::vector<std::shared_ptr<Subscription::State>> subscriptions;
  QMetaObject::Connection notifierConnection;
  std::uint64_t builtAt = 0;
  bool disposeCheckQueued = false;

  int listeners() const {
    return static_cast<int>(subscriptions.size());
  }
};

}  // namespace detail

using detail::Cell;
using detail::Dependency;
using detail::Status;

NotifierBase::~NotifierBase() = default;

struct Subscription::State {
  Registry* registry = nullptr;
  Cell* cell = nullptr;
  QPointer<QObject> context;
  std::function<void(const detail::Built&)> deliver;
  std::function<void(std::exception_ptr)> onError;
  QMetaObject::Connection contextConnection;
  bool active = true;
};

void Subscription::cancel() {
  // The registry's destructor clears `active`, so a handle that outlives the registry returns here
  // before touching its raw `registry` and `cell` pointers.
  if (!state_ || !state_->active) return;
  // Cleared before the erase because notify() may be walking a copy of the list, and it checks
  // this flag before each call.
  state_->active = false;
  QObject::disconnect(state_->contextConnection);
  Cell* cell = state_->cell;
  auto& subs = cell->subscriptions;
  subs.erase(std::remove(subs.begin(), subs.end(), state_), subs.end());
  if (cell->lifetime == Lifetime::autoDispose) state_->registry->scheduleDisposeCheck(*cell);
}

bool Subscription::active() const { return state_ && state_->active; }

void Ref::onDispose(std::function<void()> callback) {
  // Callbacks registered before a create function throws stay with the failed cell and run when
  // that cell is disposed.
  cell_->disposers.push_back(std::move(callback));
}

Registry::Registry(std::vector<Override> overrides, QObject* parent) : QObject(parent) {
  // A later override of the same provider wins, so lists appended at start-up
  // can replace earlier entries.
  for (auto& o : overrides) {
    if (o.wholeFamily()) {
      familyOverrides_[o.key().id] = o.familyCreate();
    } else {
      overrides_[o.key()] = o.factory();
    }
  }
}

Registry::~Registry() {
  destroying_ = true;
  std::vector<Cell*> order;
  for (auto& [key, cell] : cells_) {
    // Watches end before any cell is disposed, so clean-up code that publishes a state reaches no
    // watcher, and dispose() keeps no previous value.
    for (auto& sub : cell->subscriptions) {
      sub->active = false;
      QObject::disconnect(sub->contextConnection);
    }
    cell->subscriptions.clear();
    order.push_back(cell.get());
  }
  std::sort(order.begin(), order.end(),
            [](const Cell* a, const Cell* b) { return a->builtAt > b->builtAt; });
  for (Cell* cell : order) dispose(*cell);
}

void Registry::checkThread() const {
  if (QThread::currentThread() != thread()) {
    throw std::logic_error("the provider registry is used from another thread");
  }
}

detail::Factory Registry::factoryFor(const detail::ProviderBase& provider) const {
  // An override for one exact key beats a family-wide one, whatever their order in the
  // constructor's list.
  if (auto it = overrides_.find(provider.key()); it != overrides_.end()) return it->second;
  if (provider.familyBinder()) {
    if (auto it = familyOverrides_.find(provider.key().id); it != familyOverrides_.end()) {
      return provider.familyBinder()(it->second.get());
    }
  }
  return provider.factory();
}

Cell& Registry::cellFor(const detail::ProviderBase& provider) {
  auto it = cells_.find(provider.key());
  if (it != cells_.end()) return *it->second;
  auto cell = std::make_unique<Cell>();
  cell->key = provider.key();
  cell->name = provider.name();
  cell->lifetime = provider.lifetime();
  cell->equals = provider.equals();
  // The cell copies all it needs from the provider, since `family(arg)` makes a fresh provider
  // object on each call. Later calls find the same cell by key, and its factory stays the one
  // chosen here.
  cell->factory = factoryFor(provider);
  return *cells_.emplace(provider.key(), std::move(cell)).first->second;
}

const detail::Built& Registry::obtain(const detail::ProviderBase& provider, Cell* watcher,
                                      Dependency dependency) {
  checkThread();
  Cell& cell = cellFor(provider);
  // The edge is recorded before the build, so a watcher that fails because this cell failed is
  // still reached when this cell is invalidated.
  if (watcher && dependency != Dependency::none) {
    auto& edge = watcher->dependencies[&cell];
    // Keeps the stronger kind when a create function asks twice: watchNotifier() and then watch()
    // on one cell gives onEveryChange, and so does the reverse order.
    edge = std::max(edge, dependency);
    cell.dependents[watcher] = edge;
  }
  if (cell.status == Status::building) {
    throw std::logic_error("provider cycle: " + cell.name + " depends on itself");
  }
  if (cell.status == Status::empty) build(cell);
  // A bare read does not keep an auto-dispose cell, so the check is queued here. It comes before
  // the rethrow so that failed cells are dropped too.
  if (cell.lifetime == Lifetime::autoDispose) scheduleDisposeCheck(cell);
  if (cell.status == Status::failed) std::rethrow_exception(cell.error);
  return cell.built;
}

void Registry::build(Cell& cell) {
  cell.status = Status::building;
  Ref ref(this, &cell);
  try {
    cell.built = cell.factory(ref);
    cell.status = Status::ready;
  } catch (...) {
    cell.error = std::current_exception();
    cell.status = Status::failed;
  }
  // Numbered after the factory returns, so cells built during that call get lower numbers. If a
  // service reads an unbuilt clock, the clock gets 1 and the service 2, and the destructor
  // releases the service first.
  cell.builtAt = ++buildCounter_;
  if (cell.status == Status::ready && cell.built.notifier) {
    cell.notifierConnection = connect(cell.built.notifier, &NotifierBase::changed, this,
                                      [this, &cell] { notifierChanged(cell); });
  }
}

void Registry::dispose(Cell& cell) {
  if (cell.status == Status::empty) return;
  QObject::disconnect(cell.notifierConnection);
  auto disposers = std::move(cell.disposers);
  cell.disposers.clear();
  // Clean-up runs in reverse order of registration, while the cell's value and its dependency
  // edges are still in place.
  for (auto it = disposers.rbegin(); it != disposers.rend(); ++it) {
    try {
      (*it)();
    } catch (...) {
      // A failing clean-up must not keep the other cells from being released.
    }
  }
  for (auto& [dependency, kind] : cell.dependencies) {
    dependency->dependents.erase(&cell);
    scheduleDisposeCheck(*dependency);
  }
  cell.dependencies.clear();
  // This shares ownership of the old value, so a watched cell's value can outlive its disposal
  // until the rebuild has been compared with it.
  cell.previous = cell.listeners() > 0 ? cell.built.value : nullptr;
  cell.built = {};
  cell.error = nullptr;
  cell.status = Status::empty;
}

void Registry::invalidate(const detail::ProviderBase& provider) {
  checkThread();
  auto it = cells_.find(provider.key());
  if (it == cells_.end() || it->second->status == Status::empty) return;
  invalidateCells({it->second.get()});
}

void Registry::invalidateFamily(std::uint64_t familyId) {
  checkThread();
  std::vector<Cell*> members;
  // An empty argument sorts first, so lower_bound lands on the family's first member. With keys
  // (7,a), (7,b), (8,a), family 7 takes two cells and stops at the third.
  for (auto it = cells_.lower_bound({familyId, {}}); it != cells_.end() && it->first.id == familyId; ++it) {
    if (it->second->status != Status::empty) members.push_back(it->second.get());
  }
  if (!members.empty()) invalidateCells(members);
}

bool Registry::exists(const detail::ProviderBase& provider) const {
  auto it = cells_.find(provider.key());
  return it != cells_.end() && it->second->status != Status::empty &&
         it->second->status != Status::building;
}

void Registry::invalidateCells(const std::vector<Cell*>& roots) {
  // Every cell downstream of the roots, in breadth-first order, so a cell comes
  // after the cells it was built on.
  std::vector<Cell*> affected;
  std::set<Cell*> seen;
  std::deque<Cell*> queue(roots.begin(), roots.end());
  while (!queue.empty()) {
    Cell* cell = queue.front();
    queue.pop_front();
    // A cell reached by two paths is queued twice but handled once.
    if (!seen.insert(cell).second) continue;
    affected.push_back(cell);
    // Both kinds of edge are followed, because a rebuild replaces the notifier object that
    // onRebuild dependents hold.
    for (auto& [dependent, kind] : cell->dependents) queue.push_back(dependent);
  }
  // Everything affected is emptied before anything is rebuilt; otherwise a create function could
  // read a stale value from a cell still waiting its turn.
  for (auto it = affected.rbegin(); it != affected.rend(); ++it) dispose(**it);
  for (Cell* cell : affected) {
    // Unwatched cells stay empty until a read, or the create function of a watched cell, asks for
    // them.
    if (cell->listeners() == 0 || cell->status != Status::empty) {
      cell->previous.reset();
      continue;
    }
    build(*cell);
    // A watched value rebuilt from 3 to 3 stays silent, and from 3 to 4 is reported. A failed
    // rebuild, a new notifier, a type without equality or a missing previous value all count as a
    // change.
    bool same = cell->status == Status::ready && cell->equals && cell->previous &&
                !cell->built.notifier && cell->equals(cell->previous.get(), cell->built.value.get());
    cell->previous.reset();
    if (!same) notify(*cell);
  }
}

namespace {

std::atomic<WatchFailureReport> gWatchFailureReport{nullptr};

void reportWatchFailure(const std::string& provider, std::exception_ptr error) noexcept {
  try {
    if (WatchFailureReport report = gWatchFailureReport.load()) {
      report(provider, error);
      return;
    }
    std::string text = "unknown error";
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      text = e.what();
    } catch (...) {
    }
    std::fprintf(stderr, "a watch of %s failed: %s\n", provider.c_str(), text.c_str());
  } catch (...) {
    // A report that fails itself has nowhere left to go.
  }
}

}  // namespace

void setWatchFailureReport(WatchFailureReport report) { gWatchFailureReport.store(report); }

void Registry::notify(Cell& cell) {
  // Works on a copy, since a callback may cancel or add watches. A watch added during the round is
  // not called in it.
  auto subs = cell.subscriptions;
  for (auto& sub : subs) {
    if (!sub->active || !sub->context) continue;
    // A callback's failure stays its own: it must not reach the notifier's
    // signal or the invalidation under way, nor keep the next watcher from
    // hearing of the change.
    try {
      if (cell.status == Status::ready) {
        sub->deliver(cell.built);
      } else if (cell.status == Status::failed && sub->onError) {
        sub->onError(cell.error);
      }
    } catch (...) {
      reportWatchFailure(cell.name, std::current_exception());
    }
  }
}

void Registry::notifierChanged(Cell& cell) {
  if (cell.status != Status::ready) return;
  notify(cell);
  // Roots are copied out first because invalidateCells() edits `dependents` as it disposes. This
  // cell is not a root: its notifier stays and only the cells derived from its state are rebuilt.
  std::vector<Cell*> roots;
  for (auto& [dependent, kind] : cell.dependents) {
    if (kind == Dependency::onEveryChange) roots.push_back(dependent);
  }
  if (!roots.empty()) invalidateCells(roots);
}

Subscription Registry::subscribe(const detail::ProviderBase& provider, QObject* context,
                                 Deliver deliver, std::function<void(std::exception_ptr)> onError) {
  checkThread();
  if (!context) throw std::logic_error("a registry watch needs a context object");
  Cell& cell = cellFor(provider);
  auto state = std::make_shared<Subscription::State>();
  state->registry = this;
  state->cell = &cell;
  state->context = context;
  state->deliver = std::move(deliver);
  state->onError = std::move(onError);
  Subscription subscription(state);
  state->contextConnection =
      connect(context, &QObject::destroyed, this, [subscription]() mutable { subscription.cancel(); });
  cell.subscriptions.push_back(state);
  // build() notifies no one, so a new watch hears only later changes; callers that need the
  // current value read it separately. A failure here is stored in the cell, not thrown to the
  // caller.
  if (cell.status == Status::empty) build(cell);
  return subscription;
}

void Registry::scheduleDisposeCheck(Cell& cell) {
  if (destroying_ || cell.lifetime != Lifetime::autoDispose || cell.disposeCheckQueued) return;
  cell.disposeCheckQueued = true;
  // The delay lets a cell that is read and then watched in the same turn survive, so the
  // conditions are tested when the timer fires. Disposing a cell queues checks for its
  // dependencies, so a chain of auto-dispose cells is released link by link over later turns.
  QTimer::singleShot(0, this, [this, &cell] {
    cell.disposeCheckQueued = false;
    if (cell.listeners() == 0 && cell.dependents.empty() && cell.status != Status::building) {
      dispose(cell);
      cell.previous.reset();
    }
  });
}

namespace {

// Child object that marks the root of a scope and points at its registry.
class ScopeTag : public QObject {
 public:
  ScopeTag(QObject* root, Registry* registry) : QObject(root), registry_(registry) {
    setObjectName(QStringLiteral("vn-provider-scope"));
  }
  Registry* registry() const { return registry_; }

 private:
  // Becomes null when the registry is destroyed, and find() then goes on to the outer scopes.
  QPointer<Registry> registry_;
};

}  // namespace

void ProviderScope::attach(QObject* root, Registry* registry) {
  for (auto* child : root->children()) {
    if (auto* old = dynamic_cast<ScopeTag*>(child)) {
      // One tag per root is the rule, so a second attach replaces the first. The loop must stop
      // after the delete, which changes the child list being walked.
      delete old;
      break;
    }
  }
  // The root owns the tag, but the registry's ownership is unchanged.
  new ScopeTag(root, registry);
}

Registry* ProviderScope::find(const QObject* object) {
  for (const QObject* o = object; o; o = o->parent()) {
    for (auto* child : o->children()) {
      if (auto* tag = dynamic_cast<ScopeTag*>(child)) {
        if (tag->registry()) return tag->registry();
      }
    }
  }
  return nullptr;
}

}  // namespace vn::services
