// The change feeds: watchDeduped, the missing-files count, the "new" badge
// and narrator indexes with their stored forms, and the hooks that mark
// books opened.
#include "tests/desktop/data/library/library_fixture.h"
#include "tests/support/playback/hand_playback.h"
#include "desktop/data/library/library_prefs_indexes.h"
#include "desktop/data/library/library_providers.h"
#include "desktop/data/library/watch_deduped.h"
#include "desktop/data/repositories/app_providers.h"
#include "desktop/state/navigation.h"
#include "shared/core/prefs/preference_store.h"
#include "tests/support/wait_until.h"

#include <QCoro/QCoroSignal>
#include <QTimer>
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <nlohmann/json.hpp>

namespace vn::desktoplibrary {
namespace {

using namespace std::chrono_literals;
using test::await;
using test::waitUntil;

// A trigger source the test fires by hand.
struct HandTriggers {
  // Listeners and the count of holds are shared, so a hold that is released late still has a live
  // counter to change.
  std::shared_ptr<std::vector<std::function<void()>>> listeners = std::make_shared<std::vector<std::function<void()>>>();
  std::shared_ptr<int> holds = std::make_shared<int>(0);
  Triggers triggers() {
    // The returned function refers to this object, which must therefore still exist when the
    // stream subscribes.
    return [this](std::function<void()> onEvent) -> TriggerHold {
      // Listeners are never taken out again, not even when their hold ends. Only the count in
      // `holds` shows that a subscription is over.
      listeners->push_back(std::move(onEvent));
      ++*holds;
      auto counter = holds;
      // The hold owns no object. A shared pointer made from nullptr with a deleter still runs that
      // deleter when its last owner goes, which lowers the count.
      return TriggerHold(nullptr, [counter](void*) { --*counter; });
    };
  }
  // The calls follow each other without a turn of the event loop, so no timer can fire between
  // them and they form one burst.
  void fire(int times = 1) {
    for (int i = 0; i < times; ++i) {
      for (const auto& l : *listeners) l();
    }
  }
};

// Every value the stream hands on, and its errors.
struct Seen {
  // Only what arrives after construction is recorded. A value the stream already holds at that
  // moment is not in the list.
  std::vector<int> values;
  int errors = 0;
  // As the last member this object is destroyed first, which ends the connection before the values
  // and the error count go away.
  QObject context;
  explicit Seen(const std::shared_ptr<services::ValueStream<int>>& stream) {
    // The slot holds the stream weakly. A strong pointer kept in the stream's own connection would
    // keep the stream alive for as long as the connection lasts.
    QObject::connect(stream.get(), &services::StreamSignals::updated, &context, [this, weak = std::weak_ptr(stream)] {
      const auto& latest = weak.lock()->latest();
      if (latest.hasError()) {
        ++errors;
      } else {
        values.push_back(*latest.value);
      }
    });
  }
};

TEST(WatchDeduped, BurstOfTriggersComputesOnceAfterSettling) {
  HandTriggers source;
  int runs = 0;
  std::vector<int> answers{0, 0, 7};
  // The first two runs answer 0 and every later one 7, as the index is capped at 2.
  auto stream = watchDeduped<int>([&]() -> QCoro::Task<int> { co_return answers[std::min<size_t>(runs++, 2)]; },
                                  200ms, source.triggers());
  ASSERT_EQ(runs, 1) << "the first computation runs at once";
  ASSERT_TRUE(stream->latest().hasValue());
  EXPECT_EQ(*stream->latest().value, 0) << "the first value is handed on even when it is 0";
  // The first value came before this line, so `seen` starts out empty.
  Seen seen(stream);

  source.fire(10);
  // Ten triggers within the 200 ms settle time lead to a single further run, from 1 to 2.
  ASSERT_TRUE(waitUntil([&] { return runs == 2; }));
  EXPECT_TRUE(seen.values.empty()) << "a value equal to the last is not handed on again";
  source.fire(3);
  ASSERT_TRUE(waitUntil([&] { return runs == 3; }));
  // The second run's 0 equalled the first value and was dropped, so 7 is the only entry.
  EXPECT_EQ(seen.values, std::vector<int>{7});
}

TEST(WatchDeduped, TriggersDuringARunCauseExactlyOneMoreRun) {
  HandTriggers source;
  QTimer gate;
  gate.setSingleShot(true);
  int runs = 0;
  auto stream = watchDeduped<int>(
      [&]() -> QCoro::Task<int> {
        // The number is copied before the wait, so the answer belongs to this run whatever happens
        // to the counter in the meantime.
        const int run = ++runs;
        // Only the first run stops at the gate; later ones finish at once.
        if (run == 1) co_await qCoro(&gate, &QTimer::timeout);
        co_return run;
      },
      0ms, source.triggers());
  Seen seen(stream);
  for (int i = 0; i < 4; ++i) {
    source.fire();
    // Turning the loop after each trigger makes every one of them settle by itself while run 1 is
    // still held. Fired in one go, they would be merged by the settle time and show nothing about
    // overlap.
    QCoreApplication::processEvents();  // the settle timer of 0 ms fires
  }
  EXPECT_EQ(runs, 1) << "computations never overlap";
  gate.start(0);
  ASSERT_TRUE(waitUntil([&] { return seen.values.size() == 2; }));
  // Four settled triggers during run 1 are remembered as one request, so a single run follows it.
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(seen.values, (std::vector<int>{1, 2}));
}

TEST(WatchDeduped, AFailureIsAStreamErrorAndTheStreamGoesOn) {
  HandTriggers source;
  int runs = 0;
  auto stream = watchDeduped<int>(
      [&]() -> QCoro::Task<int> {
        // The second run throws, and the error has to reach the stream's listeners instead of
        // ending the stream.
        if (++runs == 2) throw std::runtime_error("no answer");
        co_return runs;
      },
      0ms, source.triggers());
  Seen seen(stream);
  source.fire();
  ASSERT_TRUE(waitUntil([&] { return seen.errors == 1; }));
  source.fire();
  ASSERT_TRUE(waitUntil([&] { return !seen.values.empty(); }));
  // Run 1 answered before `seen` was connected and run 2 failed, so only the 3 is left.
  EXPECT_EQ(seen.values, std::vector<int>{3});
}

TEST(WatchDeduped, DroppingTheStreamEndsTriggersAndHandsOnNothing) {
  HandTriggers source;
  QTimer gate;
  gate.setSingleShot(true);
  int runs = 0;
  // Set behind the gate, this shows that a computation already under way still runs to its end
  // after the stream is gone.
  bool finished = false;
  auto stream = watchDeduped<int>(
      [&]() -> QCoro::Task<int> {
        ++runs;
        co_await qCoro(&gate, &QTimer::timeout);
        finished = true;
        co_return 1;
      },
      0ms, source.triggers());
  EXPECT_EQ(*source.holds, 1);
  // This is the last owner of the stream, so the hold on the triggers has to end right here and
  // not when the computation finishes.
  stream.reset();
  EXPECT_EQ(*source.holds, 0);
  gate.start(0);
  // The wait gives the late result time to arrive, with no stream left to take it. It also keeps
  // the coroutine from outliving the locals it refers to.
  ASSERT_TRUE(waitUntil([&] { return finished; }));
  EXPECT_EQ(runs, 1);
}

// A clock the test moves by hand.
struct HandClock {
  // The time is shared, so a change through `at` is seen by every clock function already handed
  // out.
  std::shared_ptr<QDateTime> at = std::make_shared<QDateTime>(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
  WallClock clock() const {
    // The lambda keeps its own share of the time and does not depend on this struct staying alive.
    return [at = at] { return *at; };
  }
};

// Text that is not JSON makes parse() throw, so a save that went wrong fails the test here.
nlohmann::json storedJson(const prefs::PreferenceStore& prefs, const QString& key) {
  return nlohmann::json::parse(prefs.getString(key).value_or(QString()).toStdString());
}

TEST(NewBooksIndex, MarksOpeningsSavesAndChangeEvents) {
  auto prefs = prefs::PreferenceStore::inMemory();
  HandClock clock;
  PrefsNewBooksIndex index(prefs, clock.clock());
  int changes = 0;
  QObject::connect(&index, &NewBooksIndex::changed, [&] { ++changes; });
  const QDateTime now = *clock.at;
  // A time this far back earns no badge by itself, so where isNew() says true the mark must be the
  // reason.
  const QDateTime longAgo = now.addDays(-100);

  await(index.markOpened(QStringLiteral("read")));
  EXPECT_EQ(storedJson(*prefs, kNewBooksKey),
            nlohmann::json::parse(R"({"m":{},"o":{"read":)" + std::to_string(now.toMSecsSinceEpoch()) + "}}"))
      << "an opening of a book never marked is still recorded and saved";
  await(index.markNew({QStringLiteral("read"), QStringLiteral("fresh")}));
  EXPECT_FALSE(index.isNew(QStringLiteral("read"), longAgo, now, false)) << "opened earlier: no badge";
  // Six days after the mark the badge still shows; the limit is 7 days.
  EXPECT_TRUE(index.isNew(QStringLiteral("fresh"), longAgo, now.addDays(6), false));
  EXPECT_FALSE(index.isNew(QStringLiteral("fresh"), longAgo, now.addDays(6), true)) << "played";
  // "read" was opened before, so markNew() did not even store a mark for it: only "fresh" is in
  // "m".
  EXPECT_EQ(storedJson(*prefs, kNewBooksKey)["m"].size(), 1u);

  // The stored text is replaced behind the index's back. The index works from memory, so any save
  // would overwrite this text and give itself away.
  await(prefs->setString(kNewBooksKey, QStringLiteral("untouched")));
  await(index.markOpened(QStringLiteral("read")));
  EXPECT_EQ(prefs->getString(kNewBooksKey), "untouched") << "a second opening saves nothing";
  // Two calls of markOpened() and one of markNew() make 3, including the opening that saved
  // nothing.
  EXPECT_EQ(changes, 3) << "but every call announces a change";
}

TEST(NewBooksIndex, LoadDropsEntriesOfThirtyDaysAndIgnoresBrokenText) {
  HandClock clock;
  const QDateTime now = *clock.at;
  // A negative number of days gives a time in the future: ms(-2) lies two days ahead.
  const auto ms = [&](int daysAgo) { return std::to_string(now.addDays(-daysAgo).toMSecsSinceEpoch()); };
  // "m" holds the marks and "o" the openings. Besides the ages on both sides of 30 days there is a
  // text where a number belongs, and a number with a fraction made by putting .5 behind the
  // milliseconds.
  auto prefs = prefs::PreferenceStore::inMemory(
      {{kNewBooksKey, QString::fromStdString(R"({"m":{"old":)" + ms(31) + R"(,"kept":)" + ms(29) + R"(,"soon":)" +
                                              ms(-2) + R"(,"odd":"x","real":)" + ms(3) + R"(.5},"o":{"seen":)" + ms(1) +
                                              "}}")}});
  PrefsNewBooksIndex index(prefs, clock.clock());
  const QDateTime longAgo = now.addDays(-100);
  // The question is asked for a day before the mark was made. A mark still in memory would count
  // as one in the future and give a badge, as "soon" shows, so false means that it was dropped.
  EXPECT_FALSE(index.isNew(QStringLiteral("old"), longAgo, now.addDays(-32), false)) << "dropped at load";
  // Seen from 25 days ago, the 29 day old mark is 4 days old and still gives a badge.
  EXPECT_TRUE(index.isNew(QStringLiteral("kept"), longAgo, now.addDays(-25), false)) << "kept while young";
  EXPECT_FALSE(index.isNew(QStringLiteral("kept"), longAgo, now, false)) << "marked more than 7 days ago";
  EXPECT_TRUE(index.isNew(QStringLiteral("soon"), longAgo, now, false)) << "a time in the future is kept";
  EXPECT_TRUE(index.isNew(QStringLiteral("real"), longAgo, now, false)) << "a real number is whole milliseconds";
  EXPECT_FALSE(index.isNew(QStringLiteral("seen"), now, now, false));
  // Loading alone is not what is tested here: this call makes the index save, and the saved text
  // then shows which entries it kept.
  await(index.markNew({QStringLiteral("n")}));
  const nlohmann::json saved = storedJson(*prefs, kNewBooksKey);
  EXPECT_FALSE(saved["m"].contains("old"));
  EXPECT_FALSE(saved["m"].contains("odd"));
  EXPECT_TRUE(saved["m"].contains("kept"));

  auto broken = prefs::PreferenceStore::inMemory({{kNewBooksKey, QStringLiteral("{not json")}});
  PrefsNewBooksIndex fresh(broken, clock.clock());
  EXPECT_FALSE(fresh.isNew(QStringLiteral("x"), longAgo, now, false));
  await(fresh.markNew({QStringLiteral("x")}));
  EXPECT_TRUE(storedJson(*broken, kNewBooksKey)["m"].contains("x")) << "the broken text is overwritten";
}

TEST(NarratorIndex, TrimsRemovesAndKeepsOnlyTextEntries) {
  auto prefs = prefs::PreferenceStore::inMemory(
      {{kNarratorsKey, QStringLiteral(R"({"a":"Ada Reed","n":5,"b":"Bo Lind"})")}});
  // Reading the stored text is a separate static step whose result is handed to the constructor,
  // so the loop at the end can test it without an index.
  PrefsNarratorIndex index(prefs, PrefsNarratorIndex::readStored(*prefs));
  EXPECT_EQ(index.narratorOf(QStringLiteral("a")), "Ada Reed");
  EXPECT_FALSE(index.narratorOf(QStringLiteral("n"))) << "a number is dropped, the rest kept";
  // The blanks around the name are cut off before it is stored.
  await(index.put(QStringLiteral("c"), QStringLiteral("  Cy Moss  ")));
  // A name of blanks only is nothing after trimming, so this put() works as a removal.
  await(index.put(QStringLiteral("a"), QStringLiteral("   ")));
  await(index.remove(QStringLiteral("b")));
  EXPECT_EQ(index.narratorOf(QStringLiteral("c")), "Cy Moss");
  EXPECT_FALSE(index.narratorOf(QStringLiteral("a"))) << "blanks only remove the narrator";
  // The whole entry is written anew from memory, so the number under "n" that was dropped on
  // reading is gone from the stored text as well.
  EXPECT_EQ(storedJson(*prefs, kNarratorsKey), nlohmann::json::parse(R"({"c":"Cy Moss"})"));

  // No text, JSON of the wrong shape and broken JSON all have to give an empty result without an
  // exception.
  for (const char* text : {"", "[1,2]", "{broken"}) {
    auto other = prefs::PreferenceStore::inMemory({{kNarratorsKey, QString::fromLatin1(text)}});
    EXPECT_TRUE(PrefsNarratorIndex::readStored(*other).empty()) << text;
  }
}

class MissingCountTest : public LibraryFixture {};

TEST_F(MissingCountTest, CountsLiveMissingBooksAndFollowsChanges) {
  // A deleted book keeps its row, so the count has to leave it out by its deletion time.
  auto deleted = book("gone", "Gone");
  deleted.deletedAt = now();
  seed({book("a", "A"), book("b", "B"), book("c", "C"), deleted});
  // This probe finds every file, so the problems in this test are only those published by hand.
  health = std::make_shared<FileHealthIndex>(database.get(), [](QString) -> QCoro::Task<bool> { co_return true; },
                                             FileHealthIndex::resolveIn(paths));
  auto browser = makeBrowser();
  EXPECT_EQ(await(browser->missingCount()), 0);

  const FileProblem missing{"x.mp3", FileProblemKind::missing};
  health->publishProblems({"a", "gone"}, {{"a", {missing}}, {"gone", {missing}}});
  // Both "a" and the deleted book have a missing file, but only "a" is counted.
  EXPECT_EQ(await(browser->missingCount()), 1) << "only live books count";

  auto stream = browser->watchMissingCount();
  ASSERT_TRUE(waitUntil([&] { return stream->latest().hasValue(); }));
  EXPECT_EQ(*stream->latest().value, 1);
  Seen seen(stream);
  health->publishProblems({"b"}, {{"b", {missing}}});
  ASSERT_TRUE(waitUntil([&] { return !seen.values.empty(); }));
  // Publishing for "b" leaves the problems of "a" in place, so the count goes from 1 to 2 and the
  // stream passes it on.
  EXPECT_EQ(seen.values, std::vector<int>{2});
}

// It writes down every call in order, repeats included, and does not call the base class, so the
// list shows exactly what the hooks asked for.
class OpenedLog : public MemoryNewBooksIndex {
 public:
  QStringList opened;
  QCoro::Task<void> markOpened(QString id) override {
    opened << id;
    co_return;
  }
};

TEST(LibraryHooks, MarkTheBookThatStartsPlayingOrWhosePageIsOnTop) {
  auto player = std::make_shared<test::HandPlayback>();
  // The book plays and the page is open before the hooks exist, so no later signal would tell the
  // hooks about either of them.
  player->showBook("already", true);
  auto index = std::make_shared<OpenedLog>();
  services::Registry registry(
      {repositories::nowPlayingControllerProvider.overrideWithValue(std::shared_ptr<repositories::NowPlayingController>(player)),
       libraryNewBooksProvider.overrideWithValue(std::shared_ptr<NewBooksIndex>(index))});
  registry.notifier(state::navigationProvider)->push(state::BookRoute{"page"});
  // Reading the provider is what sets up the hooks; the value itself is not needed.
  registry.read(libraryHooksProvider);
  EXPECT_EQ(index->opened, (QStringList{"already", "page"})) << "what plays or is open at the start";

  player->showBook("already", false);  // paused
  player->showBook("already", true);   // and resumed: marked again
  player->showBook("next", true);
  registry.notifier(state::navigationProvider)->push(state::BookRoute{"other"});
  registry.notifier(state::navigationProvider)->pop();
  registry.notifier(state::navigationProvider)->go(state::Destination::library);
  // Pausing adds nothing, resuming adds "already" again, and then "next" starts. Pushing "other"
  // marks it, popping it puts "page" back on top and marks that once more, and going to the
  // library marks no book.
  EXPECT_EQ(index->opened, (QStringList{"already", "page", "already", "next", "other", "page"}));
}

class FailedPlayTest : public LibraryFixture {
 protected:
  // A registry over the test's files whose library hooks follow `player`.
  std::unique_ptr<services::Registry> hooked(const std::shared_ptr<test::HandPlayback>& player) {
    auto registry = std::make_unique<services::Registry>(std::vector<services::Override>{
        repositories::nowPlayingControllerProvider.overrideWithValue(std::shared_ptr<repositories::NowPlayingController>(player)),
        libraryNewBooksProvider.overrideWithValue(std::shared_ptr<NewBooksIndex>(std::make_shared<OpenedLog>())),
        fileHealthProvider.overrideWithValue(health)});
    registry->read(libraryHooksProvider);
    return registry;
  }
};

// A book that fails to play has its files checked again at once: its files
// went after the last scan, and its card then says so.
TEST_F(FailedPlayTest, ABookThatFailsToPlayHasItsFilesCheckedAgain) {
  seed({book("b", "Gone Book")});
  // The chapter names its file directly, without a source row, and the file is never created.
  db::SqlArgs args{QStringLiteral("b"), dir.filePath("gone.mp3")};
  await(database->customStatement("INSERT INTO book_chapters (book_id, chapter_index, title, audio_path, duration_ms) "
                                  "VALUES (?, 0, 't', ?, 1000)",
                                  args));
  health = std::make_shared<FileHealthIndex>(database.get(), FileHealthIndex::ExistsProbe{}, [](const QString& s) { return s; });
  auto player = std::make_shared<test::HandPlayback>();
  const auto registry = hooked(player);
  player->showBook("b", false);
  // One turn of the loop gives the hooks a chance to act on the paused book, so the ok that
  // follows means that showing it started no check.
  QCoreApplication::processEvents();
  EXPECT_EQ(health->stateOf("b"), FileState::ok) << "no scan ran, and nothing failed";
  player->snapshot.problem = QStringLiteral("The audio couldn't be played. Press Play to try again.");
  // The problem is put into the snapshot first and then announced by hand, as the hooks learn of
  // it only through this signal.
  emit player->changes(player->snapshot);
  // The check runs in the background, so its result has to be waited for.
  EXPECT_TRUE(waitUntil([&] { return health->stateOf("b") == FileState::missing; }));
}

// A book last seen missing that then plays has its files back (restored, or
// a drive plugged in): it is checked again as it starts, so the Missing files
// count and its grey card go without leaving the library.
TEST_F(FailedPlayTest, ABookSeenMissingThatPlaysHasItsFilesCheckedAgain) {
  seed({book("b", "Back Book")});
  const QString audio = dir.filePath("back.mp3");
  db::SqlArgs args{QStringLiteral("b"), audio};
  await(database->customStatement("INSERT INTO book_chapters (book_id, chapter_index, title, audio_path, duration_ms) "
                                  "VALUES (?, 0, 't', ?, 1000)",
                                  args));
  // Stored names are found in the test's folder, as the books folder re-roots them.
  health = std::make_shared<FileHealthIndex>(database.get(), FileHealthIndex::ExistsProbe{},
                                             [this](const QString& s) { return dir.filePath(QFileInfo(s).fileName()); });
  // This check puts the missing verdict into the index before the hooks start. The files are
  // written only afterwards, so the index holds an outdated answer.
  await(health->checkIds({"b"}));
  ASSERT_EQ(health->stateOf("b"), FileState::missing) << "no file yet";
  // The book turns ok only when none of the files it refers to is missing, so b.mp3 is written
  // beside the chapter's file.
  for (const QString& path : {audio, dir.filePath("b.mp3")}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The chapter has no source and so no recorded size: a few bytes are enough, and nothing here
    // decodes them.
    file.write("ID3");
  }
  auto player = std::make_shared<test::HandPlayback>();
  const auto registry = hooked(player);
  // The book starts playing and reports no problem, so the new check can come only from its
  // earlier missing verdict.
  player->showBook("b", true);
  EXPECT_TRUE(waitUntil([&] { return health->stateOf("b") == FileState::ok; }));
}

}  // namespace
}  // namespace vn::desktoplibrary
