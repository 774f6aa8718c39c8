// The provider registry: lazy cells, dependencies, families, notifiers,
// overrides, watches and disposal.
#include "shared/core/services/registry.h"

#include <QCoreApplication>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

#include <stdexcept>

namespace vn::services {
namespace {

// Counts what the providers below do, so tests can see creation and disposal.
struct Log {
  // Kept in order of arrival, because the destruction test compares positions and not just counts.
  std::vector<std::string> events;
  int count(const std::string& e) const {
    return static_cast<int>(std::count(events.begin(), events.end(), e));
  }
};
// The providers below are namespace constants without captures, so they reach the running test's
// log through this pointer. note() does not check it, so a cell may be built or disposed only
// between SetUp and TearDown. The tests keep to this by holding each registry as a local variable.
Log* gLog = nullptr;
void note(const std::string& e) { gLog->events.push_back(e); }

// Gives tests a public way to change the state through setState(), as real notifiers would do in
// their own methods.
class Counter : public Notifier<int> {
 public:
  explicit Counter(int start) : Notifier(start) {}
  void set(int v) { setState(v); }
};

// Changing this alone updates no cell; baseProvider picks it up the next time it is built, hence
// the invalidate() calls that follow each change.
int gBase = 1;
const Provider<int> baseProvider{"baseProvider", [](Ref& ref) {
                                   note("base+");
                                   ref.onDispose([] { note("base-"); });
                                   return gBase;
                                 }};
// The watch makes this cell depend on baseProvider, so invalidating the base disposes this one as
// well.
const Provider<int> doubledProvider{"doubledProvider", [](Ref& ref) {
                                      note("doubled+");
                                      ref.onDispose([] { note("doubled-"); });
                                      return ref.watch(baseProvider) * 2;
                                    }};
// read() takes the value without a dependency. Once built from a base of 1 this cell stays at 101,
// even after the base is rebuilt as 5.
const Provider<int> peekProvider{"peekProvider", [](Ref& ref) {
                                   note("peek+");
                                   return ref.read(baseProvider) + 100;
                                 }};
// Because the base is watched, a new base value produces a new Counter object instead of a new
// state in the old one.
const NotifierProvider<Counter> counterProvider{"counterProvider", [](Ref& ref) {
                                                  note("counter+");
                                                  return std::make_shared<Counter>(ref.watch(baseProvider));
                                                }};
// Watching a notifier's provider yields its state, so this label is rebuilt on each state change.
const Provider<std::string> labelProvider{"labelProvider", [](Ref& ref) {
                                            note("label+");
                                            return "n=" + std::to_string(ref.watch(counterProvider));
                                          }};
// Depends on the notifier object and not on its state. The returned 0 carries no meaning; the
// tests count how often "handle+" is logged.
const Provider<int> handleProvider{"handleProvider", [](Ref& ref) {
                                     note("handle+");
                                     ref.watchNotifier(counterProvider);
                                     return 0;
                                   }};
const ProviderFamily<std::string, std::string> greetingFamily{
    "greetingFamily", [](Ref&, const std::string& who) {
      note("greeting+" + who);
      return "hello " + who;
    }};
const NotifierProviderFamily<Counter, int> counterFamily{
    "counterFamily", [](Ref&, const int& start) { return std::make_shared<Counter>(start); }};
// Both halves of the key enter the result, so keys that share the number still differ: {"abc", 4}
// gives 7 and {"ab", 4} gives 6.
const ProviderFamily<int, std::pair<std::string, int>> pairFamily{
    "pairFamily", [](Ref&, const std::pair<std::string, int>& k) {
      return static_cast<int>(k.first.size()) + k.second;
    }};
int gFailures = 0;
// Throws on its first two runs and returns 7 on the third. The counter shows whether a read ran
// the builder or repeated a stored failure.
const Provider<int> failingProvider{"failingProvider", [](Ref&) -> int {
                                      ++gFailures;
                                      if (gFailures < 3) throw std::runtime_error("not yet");
                                      return 7;
                                    }};
// Lets the lambda of cycleA name cycleB before its definition. A const object needs extern to be
// declared without a value.
extern const Provider<int> cycleB;
const Provider<int> cycleA{"cycleA", [](Ref& ref) { return ref.watch(cycleB); }};
const Provider<int> cycleB{"cycleB", [](Ref& ref) { return ref.watch(cycleA); }};
// With this lifetime the cell is dropped once nothing watches it, but only after events have been
// processed, so tests call spin() before they check.
const Provider<int> transientProvider{"transientProvider",
                                      [](Ref& ref) {
                                        note("transient+");
                                        ref.onDispose([] { note("transient-"); });
                                        return 5;
                                      },
                                      Lifetime::autoDispose};

class RegistryTest : public ::testing::Test {
 protected:
  // These globals outlive a single test, so they are reset here to keep the tests independent of
  // their order.
  void SetUp() override {
    gLog = &log;
    gBase = 1;
    gFailures = 0;
  }
  void TearDown() override { gLog = nullptr; }
  static void spin() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  Log log;
};

TEST_F(RegistryTest, CreatesLazilyOnceAndRebuildsWatchersOnInvalidate) {
  Registry registry;
  EXPECT_FALSE(registry.exists(baseProvider));
  EXPECT_EQ(registry.read(doubledProvider), 2);
  EXPECT_EQ(registry.read(doubledProvider), 2);
  EXPECT_EQ(registry.read(peekProvider), 101);
  EXPECT_EQ(log.count("base+"), 1);
  EXPECT_EQ(log.count("doubled+"), 1);

  gBase = 5;
  registry.invalidate(baseProvider);
  // Cells nobody watches rebuild on their next read; read() made no dependency.
  EXPECT_EQ(log.count("base-"), 1);
  EXPECT_EQ(log.count("doubled-"), 1);
  EXPECT_EQ(log.count("base+"), 1);
  // This read rebuilds both cells, since the watch inside doubledProvider asks for the base again:
  // 5 * 2 = 10.
  EXPECT_EQ(registry.read(doubledProvider), 10);
  EXPECT_EQ(registry.read(peekProvider), 101);
  EXPECT_EQ(log.count("peek+"), 1);
}

TEST_F(RegistryTest, FailedCellStaysFailedUntilInvalidated) {
  Registry registry;
  EXPECT_THROW(registry.read(failingProvider), std::runtime_error);
  // The stored failure is thrown again without running the builder, which is why the count below
  // is still 1.
  EXPECT_THROW(registry.read(failingProvider), std::runtime_error);
  EXPECT_EQ(gFailures, 1) << "no automatic retry";
  registry.invalidate(failingProvider);
  EXPECT_THROW(registry.read(failingProvider), std::runtime_error);
  registry.invalidate(failingProvider);
  // The third run: gFailures reaches 3, the check for less than 3 no longer holds, and the builder
  // returns 7.
  EXPECT_EQ(registry.read(failingProvider), 7);
  EXPECT_EQ(gFailures, 3);
}

// Building cycleA asks for cycleB, which asks for cycleA while that is still being built. The
// registry has to notice this itself, or the two builders would call each other until the stack
// ran out.
TEST_F(RegistryTest, CycleIsReportedNotRecursed) {
  Registry registry;
  try {
    registry.read(cycleA);
    FAIL() << "expected a cycle error";
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("cycle"), std::string::npos);
  }
}

TEST_F(RegistryTest, FamiliesKeepOneCellPerArgument) {
  Registry registry;
  EXPECT_EQ(registry.read(greetingFamily("ann")), "hello ann");
  EXPECT_EQ(registry.read(greetingFamily("bob")), "hello bob");
  EXPECT_EQ(registry.read(greetingFamily("ann")), "hello ann");
  EXPECT_EQ(log.count("greeting+ann"), 1);
  registry.invalidate(greetingFamily("ann"));
  EXPECT_TRUE(registry.exists(greetingFamily("bob")));
  EXPECT_FALSE(registry.exists(greetingFamily("ann")));

  auto one = registry.notifier(counterFamily(1));
  EXPECT_EQ(registry.notifier(counterFamily(1)), one);
  EXPECT_NE(registry.notifier(counterFamily(2)), one);
  EXPECT_EQ(registry.read(pairFamily({"abc", 4})), 7);
  EXPECT_EQ(registry.read(pairFamily({"ab", 4})), 6);

  // The member for "ann" was dropped above. It is brought back so that invalidating the family
  // meets one unwatched member and one watched member.
  registry.read(greetingFamily("ann"));
  QObject context;
  registry.watch(greetingFamily("bob"), &context, [](const std::string&) {});
  registry.invalidate(greetingFamily);
  EXPECT_FALSE(registry.exists(greetingFamily("ann"))) << "every member of the family goes";
  EXPECT_EQ(log.count("greeting+bob"), 2) << "a watched member is rebuilt at once";
  EXPECT_TRUE(registry.exists(pairFamily({"abc", 4}))) << "other families keep their cells";
  EXPECT_TRUE(registry.exists(counterFamily(1)));
}

TEST_F(RegistryTest, OverridesReplaceProvidersAndWholeFamilies) {
  // The override for "zed" applies in place of the one for its whole family, which still serves
  // "ann". Of the two entries for baseProvider the later one counts, so doubledProvider runs its
  // own builder on 20 and gives 40.
  Registry registry({
      baseProvider.overrideWithValue(10),
      greetingFamily.overrideWith([](Ref&, const std::string& who) { return "hi " + who; }),
      greetingFamily("zed").overrideWith([](Ref&) { return std::string("yo zed"); }),
      counterProvider.overrideWith([](Ref&) { return std::make_shared<Counter>(-1); }),
      baseProvider.overrideWithValue(20),  // a later entry wins
  });
  EXPECT_EQ(registry.read(doubledProvider), 40);
  EXPECT_EQ(registry.read(greetingFamily("ann")), "hi ann");
  EXPECT_EQ(registry.read(greetingFamily("zed")), "yo zed");
  EXPECT_EQ(registry.read(counterProvider), -1);
  // An overridden provider's own builder never runs, so nothing was logged for the base.
  EXPECT_EQ(log.count("base+"), 0);
}

TEST_F(RegistryTest, NotifierStateReachesWatchersAndDependentCells) {
  Registry registry;
  QObject context;
  std::vector<int> seen;
  std::vector<std::string> labels;
  // Registering a watch does not report the current value: the state is 1 at this point, yet the
  // list below starts with 4.
  registry.watch(counterProvider, &context, [&](const int& v) { seen.push_back(v); });
  registry.watch(labelProvider, &context, [&](const std::string& v) { labels.push_back(v); });
  EXPECT_EQ(registry.read(handleProvider), 0);
  EXPECT_EQ(registry.read(labelProvider), "n=1");

  auto counter = registry.notifier(counterProvider);
  counter->set(4);
  counter->set(4);  // an equal state publishes nothing
  counter->set(6);
  // No events are processed between set() and this check, so watchers and dependent cells must be
  // updated before set() returns.
  EXPECT_EQ(seen, (std::vector<int>{4, 6}));
  EXPECT_EQ(labels, (std::vector<std::string>{"n=4", "n=6"}));
  EXPECT_EQ(log.count("handle+"), 1) << "watchNotifier rebuilds only for a new notifier";

  // Rebuilding the notifier (its dependency changed) replaces the object.
  gBase = 9;
  registry.invalidate(baseProvider);
  // The local pointer keeps the old Counter alive, so the new one cannot happen to get the same
  // address.
  EXPECT_NE(registry.notifier(counterProvider), counter);
  EXPECT_EQ(seen.back(), 9);
  EXPECT_EQ(labels.back(), "n=9");
  // Nobody watches this cell, so it is this read that rebuilds it and brings the count to 2.
  EXPECT_EQ(registry.read(handleProvider), 0);
  EXPECT_EQ(log.count("handle+"), 2);
}

TEST_F(RegistryTest, WatchersSeeOnlyRealChangesAndEndWithTheirContext) {
  Registry registry;
  std::vector<int> seen;
  // Held by pointer so that the test can destroy it midway and see the watch end with it.
  auto context = std::make_unique<QObject>();
  auto subscription =
      registry.watch(doubledProvider, context.get(), [&](const int& v) { seen.push_back(v); });
  EXPECT_TRUE(subscription.active());
  // The base gives 1 again and the doubled value is 2 as before. The cell is rebuilt, but the
  // callback is skipped because the values are equal.
  registry.invalidate(baseProvider);  // rebuilt with the same value: no call
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(log.count("doubled+"), 2) << "watched cells rebuild at once";
  gBase = 3;
  registry.invalidate(baseProvider);
  EXPECT_EQ(seen, (std::vector<int>{6}));

  context.reset();
  EXPECT_FALSE(subscription.active());
  gBase = 4;
  registry.invalidate(baseProvider);
  EXPECT_EQ(seen.size(), 1u);

  QObject other;
  // The other way to end a watch: cancel() is called while the context object is still alive.
  auto second = registry.watch(doubledProvider, &other, [&](const int& v) { seen.push_back(v); });
  second.cancel();
  gBase = 5;
  registry.invalidate(baseProvider);
  EXPECT_EQ(seen.size(), 1u);
}

TEST_F(RegistryTest, AutoDisposeCellsGoWhenNothingWatchesThem) {
  Registry registry;
  // A plain read does not hold the cell, so it is gone after the next events.
  EXPECT_EQ(registry.read(transientProvider), 5);
  spin();
  EXPECT_EQ(log.count("transient-"), 1);
  EXPECT_FALSE(registry.exists(transientProvider));

  auto context = std::make_unique<QObject>();
  registry.watch(transientProvider, context.get(), [](const int&) {});
  spin();
  EXPECT_TRUE(registry.exists(transientProvider));
  // Destroying the context ends the only watch, which makes the cell due for disposal again.
  context.reset();
  spin();
  EXPECT_FALSE(registry.exists(transientProvider));
  EXPECT_EQ(log.count("transient+"), 2);
  EXPECT_EQ(log.count("transient-"), 2);
}

TEST_F(RegistryTest, DestructionDisposesDependentsFirst) {
  {
    // The inner scope destroys the registry while the log is still in place to record the
    // disposals.
    Registry registry;
    registry.read(doubledProvider);
  }
  auto base = std::find(log.events.begin(), log.events.end(), "base-");
  auto doubled = std::find(log.events.begin(), log.events.end(), "doubled-");
  // These checks must come before the comparison. Were "base-" missing, its iterator would be the
  // end of the list and any found "doubled-" would count as earlier.
  ASSERT_NE(base, log.events.end());
  ASSERT_NE(doubled, log.events.end());
  EXPECT_LT(doubled, base);
}

TEST_F(RegistryTest, RefusesCallsFromAnotherThread) {
  Registry registry;
  bool threw = false;
  std::unique_ptr<QThread> worker(QThread::create([&] {
    // The exception has to be caught on the worker itself, since one that leaves a thread's
    // function ends the program.
    try {
      registry.read(baseProvider);
    } catch (const std::logic_error&) {
      threw = true;
    }
  }));
  worker->start();
  // The lambda refers to local variables, so the worker must have finished before they are read or
  // destroyed.
  worker->wait();
  EXPECT_TRUE(threw);
}

TEST_F(RegistryTest, ScopeIsFoundFromAnyDescendant) {
  Registry registry;
  QWidget root;
  // Each widget is deleted by its parent, so these two need no delete. The stray one has no parent
  // and so no way up to the scope.
  auto* page = new QWidget(&root);
  auto* button = new QWidget(page);
  QWidget stray;
  EXPECT_EQ(ProviderScope::find(button), nullptr);
  ProviderScope::attach(&root, &registry);
  EXPECT_EQ(ProviderScope::find(button), &registry);
  EXPECT_EQ(ProviderScope::find(&root), &registry);
  EXPECT_EQ(ProviderScope::find(&stray), nullptr);
  // The two children are the page and the marker; the button belongs to the page and is not
  // counted.
  EXPECT_EQ(root.children().size(), 2) << "attach adds one marker and keeps the children";
}

}  // namespace
}  // namespace vn::services
