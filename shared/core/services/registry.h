// The provider registry: named, lazily created cells that screens and services
// read and watch instead of reaching for globals.
//
// Vocabulary
//   Provider<T>          a cell holding a plain value (often a std::shared_ptr to
//                        a service). Its create function runs on first read.
//   NotifierProvider<N>  a cell holding a notifier N (a Notifier<S>, a QObject
//                        with an immutable state and a `changed` signal).
//                        read() answers the state; notifier() the object.
//   ProviderFamily / NotifierProviderFamily
//                        one provider per argument: family(arg) is the provider
//                        of that argument. Arguments become keys through
//                        familyKey() (strings, QString, integers, enums, pairs;
//                        add an overload next to your own key type).
//   Ref                  what a create function receives: read() without a
//                        dependency, watch() with one (the cell is rebuilt
//                        when the watched cell changes), onDispose().
//   Override             a replacement create function chosen at start-up
//                        (the real service set versus the demo one). Built
//                        with provider.overrideWith(...) / overrideWithValue(...)
//                        or family.overrideWith(...) for every member.
//
// Semantics
//   - A cell is created on its first read and kept (Lifetime::keepAlive) or
//     dropped once nothing watches it (Lifetime::autoDispose, checked on the
//     next event-loop turn).
//   - A create function that throws leaves the cell failed: every read
//     rethrows the same error. There is no automatic retry; invalidate() is the
//     one way to try again.
//   - invalidate(p) disposes the cell (its onDispose callbacks run) and every
//     cell that watched it. Cells that someone watches through
//     Registry::watch are rebuilt at once and their watchers called; the
//     others are rebuilt on their next read. invalidate(family) does so for
//     every member of the family built so far.
//   - Registry::watch(p, context, callback) calls callback with the new value
//     whenever the cell changes: a notifier published a new state, or the cell
//     was rebuilt with a value that differs (values without operator== count as
//     always different). The watch ends when `context` is destroyed or the
//     returned Subscription is cancelled. Watching keeps an auto-dispose cell
//     alive.
//   - The registry disposes every cell when it is destroyed, most recently
//     built first, so services go before what they were built on.
//   - Everything runs on the thread that owns the registry (the main thread);
//     a call from another thread throws std::logic_error.
//
// Example
//   inline const Provider<std::shared_ptr<Clock>> clockProvider{
//       "clockProvider", [](Ref&) { return std::make_shared<WallClock>(); }};
//   class DarkMode : public Notifier<bool> { ... };
//   inline const NotifierProvider<DarkMode> darkModeProvider{
//       "darkModeProvider", [](Ref& ref) {
//         return std::make_shared<DarkMode>(ref.watch(sharedPrefsProvider)); }};
//   Registry registry({clockProvider.overrideWithValue(fixedClock)});
//   registry.watch(darkModeProvider, widget, [widget](bool dark) { ... });
//
// ProviderScope attaches a registry to a widget tree so views find it from any
// descendant: ProviderScope::find(widget).
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <concepts>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace vn::services {

class Registry;
class Ref;

enum class Lifetime { keepAlive, autoDispose };

// Base of every notifier: a QObject whose `changed` fires after its state was
// replaced. Notifier<S> holds the state; subclasses add the setters.
class NotifierBase : public QObject {
  Q_OBJECT
 public:
  ~NotifierBase() override;

 signals:
  void changed();
};

template <class S>
class Notifier : public NotifierBase {
 public:
  using State = S;

  const S& state() const { return state_; }

 protected:
  explicit Notifier(S initial) : state_(std::move(initial)) {}

  // Replaces the state and emits `changed`; an equal state emits nothing.
  void setState(S next) {
    if constexpr (std::equality_comparable<S>) {
      if (next == state_) return;
    }
    state_ = std::move(next);
    emit changed();
  }

  // Replaces the state and emits `changed` even when it equals the old one,
  // for notifiers whose every publication counts.
  void publishState(S next) {
    state_ = std::move(next);
    emit changed();
  }

 private:
  S state_;
};

// Family argument keys.
inline std::string familyKey(const std::string& s) { return s; }
inline std::string familyKey(const char* s) { return s; }
inline std::string familyKey(const QString& s) { return s.toStdString(); }
template <class T>
  requires std::is_integral_v<T>
std::string familyKey(T v) {
  return std::to_string(v);
}
template <class T>
  requires std::is_enum_v<T>
std::string familyKey(T v) {
  return std::to_string(static_cast<std::underlying_type_t<T>>(v));
}
template <class A, class B>
std::string familyKey(const std::pair<A, B>& p);

namespace detail {

template <class T>
std::string keyOf(const T& arg) {
  using vn::services::familyKey;
  return familyKey(arg);
}

struct ProviderKey {
  std::uint64_t id = 0;  // the provider's, or the family's for a member
  std::string arg;       // empty for a plain provider
  bool operator<(const ProviderKey& o) const {
    return id != o.id ? id < o.id : arg < o.arg;
  }
  bool operator==(const ProviderKey&) const = default;
};

std::uint64_t nextProviderId();
// The name a provider or family was defined with, by its id, so a list of
// overrides can be read by name; empty for an id never named.
void recordProviderName(std::uint64_t id, const std::string& name);
std::string providerName(std::uint64_t id);

// What a create function produced, type-erased: the value, and the notifier
// when the cell holds one.
struct Built {
  std::shared_ptr<void> value;
  NotifierBase* notifier = nullptr;
};
using Factory = std::function<Built(Ref&)>;
using Equals = bool (*)(const void*, const void*);

template <class T>
Equals equalsFor() {
  if constexpr (std::equality_comparable<T>) {
    return [](const void* a, const void* b) {
      return *static_cast<const T*>(a) == *static_cast<const T*>(b);
    };
  } else {
    return nullptr;
  }
}

// Identity and creation of one provider.
class ProviderBase {
 public:
  const std::string& name() const { return name_; }
  const ProviderKey& key() const { return key_; }
  Lifetime lifetime() const { return lifetime_; }
  const Factory& factory() const { return factory_; }
  Equals equals() const { return equals_; }
  // For family members: turns a family-wide override's create function
  // (type-erased) into this member's factory.
  const std::function<Factory(const void*)>& familyBinder() const { return familyBinder_; }

 protected:
  ProviderBase(ProviderKey key, std::string name, Lifetime lifetime, Factory factory,
               Equals equals, std::function<Factory(const void*)> familyBinder)
      : key_(std::move(key)),
        name_(std::move(name)),
        lifetime_(lifetime),
        factory_(std::move(factory)),
        equals_(equals),
        familyBinder_(std::move(familyBinder)) {
    if (key_.arg.empty()) recordProviderName(key_.id, name_);
  }

 private:
  ProviderKey key_;
  std::string name_;
  Lifetime lifetime_;
  Factory factory_;
  Equals equals_;
  std::function<Factory(const void*)> familyBinder_;
};

struct Cell;

// How a create function depends on a cell it asked for.
enum class Dependency { none, onRebuild, onEveryChange };

}  // namespace detail

// A replacement create function for one provider or for every member of a
// family, handed to the Registry's constructor.
class Override {
 public:
  Override(detail::ProviderKey key, detail::Factory factory)
      : key_(std::move(key)), factory_(std::move(factory)) {}
  Override(std::uint64_t familyId, std::shared_ptr<const void> familyCreate)
      : key_{familyId, {}}, familyCreate_(std::move(familyCreate)), wholeFamily_(true) {}

  const detail::ProviderKey& key() const { return key_; }
  const detail::Factory& factory() const { return factory_; }
  const std::shared_ptr<const void>& familyCreate() const { return familyCreate_; }
  bool wholeFamily() const { return wholeFamily_; }

 private:
  detail::ProviderKey key_;
  detail::Factory factory_;
  std::shared_ptr<const void> familyCreate_;
  bool wholeFamily_ = false;
};

template <class T>
class Provider : public detail::ProviderBase {
 public:
  using Value = T;
  using Result = T;
  using Create = std::function<T(Ref&)>;

  Provider(std::string name, Create create, Lifetime lifetime = Lifetime::keepAlive)
      : Provider({detail::nextProviderId(), {}}, std::move(name), std::move(create), lifetime, {}) {}

  Provider(detail::ProviderKey key, std::string name, Create create, Lifetime lifetime,
           std::function<detail::Factory(const void*)> binder)
      : ProviderBase(std::move(key), std::move(name), lifetime, wrap(std::move(create)),
                     detail::equalsFor<T>(), std::move(binder)) {}

  Override overrideWith(Create create) const { return {key(), wrap(std::move(create))}; }
  Override overrideWithValue(T value) const {
    return overrideWith([value = std::move(value)](Ref&) { return value; });
  }

  static detail::Factory wrap(Create create) {
    return [create = std::move(create)](Ref& ref) {
      return detail::Built{std::make_shared<T>(create(ref)), nullptr};
    };
  }
  static T valueOf(const detail::Built& built) { return *static_cast<const T*>(built.value.get()); }
};

template <class N>
class NotifierProvider : public detail::ProviderBase {
 public:
  using Value = typename N::State;
  using Result = std::shared_ptr<N>;
  using Create = std::function<std::shared_ptr<N>(Ref&)>;

  NotifierProvider(std::string name, Create create, Lifetime lifetime = Lifetime::keepAlive)
      : NotifierProvider({detail::nextProviderId(), {}}, std::move(name), std::move(create),
                         lifetime, {}) {}

  NotifierProvider(detail::ProviderKey key, std::string name, Create create, Lifetime lifetime,
                   std::function<detail::Factory(const void*)> binder)
      : ProviderBase(std::move(key), std::move(name), lifetime, wrap(std::move(create)),
                     nullptr, std::move(binder)) {}

  Override overrideWith(Create create) const { return {key(), wrap(std::move(create))}; }

  static detail::Factory wrap(Create create) {
    return [create = std::move(create)](Ref& ref) {
      std::shared_ptr<N> made = create(ref);
      if (!made) throw std::logic_error("a notifier provider created no notifier");
      NotifierBase* base = made.get();
      return detail::Built{std::shared_ptr<void>(std::move(made)), base};
    };
  }
  static Value valueOf(const detail::Built& built) {
    return static_cast<const N*>(built.notifier)->state();
  }
  static std::shared_ptr<N> notifierOf(const detail::Built& built) {
    return std::static_pointer_cast<N>(built.value);
  }
};

// One provider of kind P per argument.
template <class P, class Arg>
class Family {
 public:
  using Create = std::function<typename P::Result(Ref&, const Arg&)>;

  Family(std::string name, Create create, Lifetime lifetime = Lifetime::keepAlive)
      : id_(detail::nextProviderId()),
        name_(std::move(name)),
        create_(std::make_shared<Create>(std::move(create))),
        lifetime_(lifetime) {
    detail::recordProviderName(id_, name_);
  }

  P operator()(const Arg& arg) const {
    std::string argKey = detail::keyOf(arg);
    auto create = create_;
    auto bound = [create, arg](Ref& ref) { return (*create)(ref, arg); };
    auto binder = [arg](const void* familyCreate) {
      const auto& c = *static_cast<const Create*>(familyCreate);
      return P::wrap([c, arg](Ref& ref) { return c(ref, arg); });
    };
    return P({id_, argKey}, name_ + "(" + argKey + ")", std::move(bound), lifetime_,
             std::move(binder));
  }

  // Replaces the create function of every member, already asked for or not.
  Override overrideWith(Create create) const {
    return {id_, std::shared_ptr<const void>(std::make_shared<Create>(std::move(create)))};
  }

  const std::string& name() const { return name_; }
  std::uint64_t id() const { return id_; }

 private:
  std::uint64_t id_;
  std::string name_;
  std::shared_ptr<Create> create_;
  Lifetime lifetime_;
};

template <class T, class Arg>
using ProviderFamily = Family<Provider<T>, Arg>;
template <class N, class Arg>
using NotifierProviderFamily = Family<NotifierProvider<N>, Arg>;

// Ends a Registry::watch early; destroying it does not end the watch (the
// context's lifetime does), like QMetaObject::Connection.
class Subscription {
 public:
  Subscription() = default;
  void cancel();
  bool active() const;

  struct State;

 private:
  friend class Registry;
  explicit Subscription(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

// Handed to create functions; valid while the cell's value lives.
class Ref {
 public:
  template <class P>
  typename P::Value read(const P& provider);
  // Rebuilds this cell whenever the watched cell changes.
  template <class P>
  typename P::Value watch(const P& provider);
  template <class N>
  std::shared_ptr<N> notifier(const NotifierProvider<N>& provider);
  // Rebuilds this cell only when the notifier itself is replaced, not when it
  // publishes a new state.
  template <class N>
  std::shared_ptr<N> watchNotifier(const NotifierProvider<N>& provider);

  // Runs when the value this create function made is disposed.
  void onDispose(std::function<void()> callback);
  Registry& registry() { return *registry_; }

 private:
  friend class Registry;
  Ref(Registry* registry, detail::Cell* cell) : registry_(registry), cell_(cell) {}
  Registry* registry_;
  detail::Cell* cell_;
};

class Registry : public QObject {
  Q_OBJECT
 public:
  explicit Registry(std::vector<Override> overrides = {}, QObject* parent = nullptr);
  ~Registry() override;

  template <class P>
  typename P::Value read(const P& provider) {
    return P::valueOf(obtain(provider, nullptr, detail::Dependency::none));
  }
  template <class N>
  std::shared_ptr<N> notifier(const NotifierProvider<N>& provider) {
    return NotifierProvider<N>::notifierOf(obtain(provider, nullptr, detail::Dependency::none));
  }

  template <class P>
  Subscription watch(const P& provider, QObject* context,
                     std::function<void(const typename P::Value&)> onChange,
                     std::function<void(std::exception_ptr)> onError = {}) {
    return subscribe(
        provider, context,
        [onChange = std::move(onChange)](const detail::Built& built) { onChange(P::valueOf(built)); },
        std::move(onError));
  }

  // Disposes the cell and its watchers' cells; see the header comment.
  void invalidate(const detail::ProviderBase& provider);
  template <class P, class Arg>
  void invalidate(const Family<P, Arg>& family) {
    invalidateFamily(family.id());
  }
  // Whether the cell currently holds a value or an error.
  bool exists(const detail::ProviderBase& provider) const;

 private:
  friend class Ref;
  friend class Subscription;
  using Deliver = std::function<void(const detail::Built&)>;

  const detail::Built& obtain(const detail::ProviderBase& provider, detail::Cell* watcher,
                              detail::Dependency dependency);
  Subscription subscribe(const detail::ProviderBase& provider, QObject* context, Deliver deliver,
                         std::function<void(std::exception_ptr)> onError);
  detail::Cell& cellFor(const detail::ProviderBase& provider);
  detail::Factory factoryFor(const detail::ProviderBase& provider) const;
  void build(detail::Cell& cell);
  void dispose(detail::Cell& cell);
  void invalidateCells(const std::vector<detail::Cell*>& roots);
  void invalidateFamily(std::uint64_t familyId);
  void notifierChanged(detail::Cell& cell);
  void notify(detail::Cell& cell);
  void scheduleDisposeCheck(detail::Cell& cell);
  void checkThread() const;

  std::map<detail::ProviderKey, detail::Factory> overrides_;
  std::map<std::uint64_t, std::shared_ptr<const void>> familyOverrides_;
  std::map<detail::ProviderKey, std::unique_ptr<detail::Cell>> cells_;
  std::uint64_t buildCounter_ = 0;
  bool destroying_ = false;
};

// Attaches a registry to a widget (or any QObject) tree.
class ProviderScope {
 public:
  static void attach(QObject* root, Registry* registry);
  // The registry of the nearest attached ancestor (or the object itself), or
  // nullptr outside every scope.
  static Registry* find(const QObject* object);
};

// ---- implementation details of the templates above ----

template <class A, class B>
std::string familyKey(const std::pair<A, B>& p) {
  return detail::keyOf(p.first) + '\x1f' + detail::keyOf(p.second);
}

template <class P>
typename P::Value Ref::read(const P& provider) {
  return P::valueOf(registry_->obtain(provider, cell_, detail::Dependency::none));
}
template <class P>
typename P::Value Ref::watch(const P& provider) {
  return P::valueOf(registry_->obtain(provider, cell_, detail::Dependency::onEveryChange));
}
template <class N>
std::shared_ptr<N> Ref::notifier(const NotifierProvider<N>& provider) {
  return NotifierProvider<N>::notifierOf(
      registry_->obtain(provider, cell_, detail::Dependency::none));
}
template <class N>
std::shared_ptr<N> Ref::watchNotifier(const NotifierProvider<N>& provider) {
  return NotifierProvider<N>::notifierOf(
      registry_->obtain(provider, cell_, detail::Dependency::onRebuild));
}

}  // namespace vn::services
