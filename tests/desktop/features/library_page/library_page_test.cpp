// The library page offscreen over a real library database file: what the
// body shows in each state, pointer and keyboard selection, bulk actions and
// their toasts, and locating moved files in real folders.
#include "desktop/features/library_page/library_page.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "desktop/data/library/db_library_bulk_actions.h"
#include "desktop/data/library/file_health_index.h"
#include "desktop/data/library/library_bulk_actions.h"
#include "desktop/data/library/library_controller.h"
#include "desktop/data/library/library_providers.h"
#include "desktop/data/library/library_seeder.h"
#include "desktop/data/library/sql_library_browser.h"
#include "desktop/services/add/import_settings/import_pickers.h"
#include "desktop/features/library/library_card.h"
#include "desktop/features/library/jump_rail.h"
#include "desktop/features/library/library_dialogs.h"
#include "desktop/features/library/library_view_prefs.h"
#include "desktop/features/library_page/library_toolbar.h"
#include "desktop/features/library/reach/folder_reach.h"
#include "desktop/features/transcription/mock_transcription_tools.h"
#include "desktop/features/transcription/start_flow.h"
#include "desktop/features/transcription/transcription_providers.h"
#include "desktop/data/repositories/app_providers.h"
#include "desktop/state/search_focus.h"
#include "desktop/state/navigation.h"
#include "desktop/ui/kit/motion/fade_toggle.h"
#include "desktop/ui/kit/controls/vn_pressable.h"
#include "desktop/ui/kit/overlays/vn_toast.h"
#include "shared/core/db/app_database.h"
#include "shared/core/storage/app_paths_provider.h"
#include "tests/desktop/features/library/screen_rig.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/new_library_file.h"
#include "tests/support/stepped_animation.h"
#include "tests/support/data_folder/app_log_lines.h"
#include "tests/support/data_folder/scoped_app_log.h"

namespace vn::libraryscreen {
namespace {

using desktoplibrary::BulkAction;
using desktoplibrary::BulkItem;
using desktoplibrary::BulkResult;
using desktoplibrary::DeletePreview;
using desktoplibrary::LibraryController;
using desktoplibrary::LibraryEntry;
using desktoplibrary::LibraryFilter;
using desktoplibrary::LibrarySort;
using desktoplibrary::SeedBook;
using test::await;
using test::waitUntil;

// Bulk actions that report every book done, or throw when told to.
class RecordingBulk final : public desktoplibrary::LibraryBulkActions {
 public:
  // One entry for each action run: the action's number, a colon and the ids joined by commas.
  // Delete previews are not listed here, so an empty list means that no action was run.
  QStringList calls;
  bool fail = false;
  int live = -1;  // books a delete preview counts; -1: every id
  int previews = 0;
  // Counts the question before answering it, so a test can wait on previews to know that the page
  // has asked.
  QCoro::Task<DeletePreview> previewDelete(QStringList ids) override {
    ++previews;
    co_return DeletePreview{live < 0 ? int(ids.size()) : live};
  }
  QCoro::Task<BulkResult> deleteBooks(QStringList ids, bool) override { return run(BulkAction::delete_, ids); }
  QCoro::Task<BulkResult> transcribe(QStringList ids) override { return run(BulkAction::transcribe, ids); }
  QCoro::Task<BulkResult> retranscribe(QStringList ids) override { return run(BulkAction::retranscribe, ids); }
  QCoro::Task<BulkResult> markFinished(QStringList ids) override { return run(BulkAction::markFinished, ids); }
  QCoro::Task<BulkResult> markUnfinished(QStringList ids) override { return run(BulkAction::markUnfinished, ids); }

 private:
  // The call is noted before the failure is thrown, so a failed action shows up in calls as well.
  // As this is a coroutine, the exception reaches whoever awaits the task.
  QCoro::Task<BulkResult> run(BulkAction action, QStringList ids) {
    calls << QString::number(int(action)) + ":" + ids.join(',');
    if (fail) throw std::runtime_error("the disk is full");
    BulkResult r{action, {}};
    for (const QString& id : ids) r.items.push_back(BulkItem{id});
    co_return r;
  }
};

// A browser over the database that fails on demand.
class FlakyBrowser final : public desktoplibrary::LibraryBrowser {
 public:
  // Passes the inner browser's change signal on as its own, since listeners connect to this
  // wrapper and would otherwise miss changes in the database.
  explicit FlakyBrowser(std::shared_ptr<desktoplibrary::LibraryBrowser> inner) : inner_(std::move(inner)) {
    QObject::connect(inner_.get(), &LibraryBrowser::changes, this, &LibraryBrowser::changes);
  }
  // Read again on each call, so a test can switch failures on and off while the page is up.
  bool fail = false;
  int pages = 0;  // pages asked for: each load of the list asks for one
  QCoro::Task<desktoplibrary::LibraryPage> page(desktoplibrary::LibraryQuery q, int limit, int offset) override {
    // Counted before the check, so a load that fails is counted too.
    ++pages;
    check();
    auto r = co_await inner_->page(q, limit, offset);
    co_return r;
  }
  QCoro::Task<desktoplibrary::LibrarySections> sections(desktoplibrary::LibraryQuery q) override {
    check();
    auto r = co_await inner_->sections(q);
    co_return r;
  }
  QCoro::Task<desktoplibrary::LibraryCounts> counts(desktoplibrary::LibraryQuery q) override {
    check();
    auto r = co_await inner_->counts(q);
    co_return r;
  }
  // Lists ids without the failure check, as do the file health refresh and the missing count
  // below: fail touches only pages, sections and counts.
  QCoro::Task<QStringList> ids(desktoplibrary::LibraryQuery q) override {
    auto r = co_await inner_->ids(q);
    co_return r;
  }
  QCoro::Task<void> refreshFileHealth() override { co_await inner_->refreshFileHealth(); }
  QCoro::Task<int> missingCount() override {
    auto r = co_await inner_->missingCount();
    co_return r;
  }

 private:
  // Called inside the coroutines before the inner browser is asked, so the error comes out of the
  // awaited task and the database is not read.
  void check() const {
    if (fail) throw std::runtime_error("the library is locked");
  }
  std::shared_ptr<desktoplibrary::LibraryBrowser> inner_;
};

// The shared fixture. A test seeds books and sets failFirstLoad, extra or pickAnswer, then calls
// build(), which makes the registry and the page, then settle(), which waits for the first load.
// After that it acts through clicks, keys or the controller and reads the result from the shown
// widgets, the controller's state and the recording fakes.
class LibraryPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    database = vn::test::openNewLibrary(dir.filePath("library.sqlite"));
  }
  // Builds a seed with an hour's length, added 30 days ago. The author comes from the title's
  // first letter, so "Apple" is by "Author A".
  static SeedBook book(const QString& id, const QString& title, bool transcribed = false) {
    SeedBook s;
    s.id = id;
    s.title = title;
    s.author = QStringLiteral("Author ") + title.left(1);
    s.durationMs = 3'600'000;
    s.addedAt = QDateTime::currentDateTime().addDays(-30);
    s.transcriptReady = transcribed;
    return s;
  }
  // Books "b00".. titled by letter: two each for A to D, one each for R and S.
  void seedShelf() {
    std::vector<SeedBook> seeds;
    const QStringList titles{"Apple", "Arrow", "Bread", "Brook", "Cedar", "Cloud", "Delta", "Dune", "River", "Stone"};
    // The titles are already in alphabetical order, so by title a book's index is the number in
    // its id: "b08" is River, at index 8. Only i == 2, "b02" or Bread, has a transcript, and the
    // transcribe tests rely on that.
    for (int i = 0; i < titles.size(); ++i) seeds.push_back(book(QString("b%1").arg(i, 2, 10, QChar('0')), titles[i], i == 2));
    seed(std::move(seeds));
  }
  // The shelf ordered by title, the first card holding the keyboard focus.
  void shelfByTitle() {
    seedShelf();
    build();
    ctl()->setSort(LibrarySort::title, false);
    settle();
    // The focus can only be set once the list has settled, because the card does not exist before.
    card("b00")->setFocus();
    QApplication::processEvents();
  }
  // Writes a file below the temporary folder and makes the folders on its way first, since opening
  // a file does not create them.
  void writeFile(const QString& relative, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(dir.filePath(relative)).path());
    QFile f(dir.filePath(relative));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // Inserts into the open database and may be called more than once before build(). It fills the
  // same narrator index that build() hands to the page.
  void seed(std::vector<SeedBook> seeds) { await(desktoplibrary::LibrarySeeder::insert(*database, std::move(seeds), narrators.get())); }
  // A book whose one chapter plays from a missing file kept in place.
  void missingBook(const QString& id, const QString& title, const QString& locator, qint64 size) {
    // The book row must come first, since the last statement updates it, and the source row comes
    // before the chapter and the book that refer to it.
    seed({book(id, title)});
    // The locator is the full path, while the display name is only its last part:
    // ".../old/Moved/01.mp3" becomes "01.mp3". For book "m1" the source id is "m1-s0", which the
    // next two statements use again.
    db::SqlArgs source{id + "-s0", locator, QFileInfo(locator).fileName(), size};
    await(database->customStatement("INSERT INTO audio_sources (id, source_kind, locator, display_name, size_bytes, "
                                    "access_state, created_at) VALUES (?, 'desktop_path', ?, ?, ?, 'missing', 0)",
                                    source));
    db::SqlArgs chapter{id, QFileInfo(locator).fileName(), id + "-s0"};
    await(database->customStatement("INSERT INTO book_chapters (book_id, chapter_index, title, audio_path, "
                                    "audio_source_id, duration_ms) VALUES (?, 0, 't', ?, ?, 1000)",
                                    chapter));
    // Points the book itself at the source its chapter uses, so both name the same file.
    db::SqlArgs first{id + "-s0", QFileInfo(locator).fileName(), id};
    await(database->customStatement("UPDATE books SET audio_source_id = ?, audio_path = ? WHERE id = ?", first));
  }

  // Puts the whole page together over the seeded database. What a test wants to replace must be in
  // extra before this call, because the registry takes its overrides when it is made.
  void build(QSize size = {1280, 900}) {
    auto env = std::make_shared<desktoplibrary::LibraryEnvironment>();
    env->database = database;
    env->narrators = narrators;
    env->newBooks = std::make_shared<desktoplibrary::MemoryNewBooksIndex>();
    // Paths are used as they are stored, so a relative name stays relative and counts as present
    // in the check below.
    env->resolvePath = [](const QString& s) { return s; };
    // Books in the managed folder (stored by name) are there; files kept in
    // place are looked for on the disk.
    env->fileExists = [](QString path) -> QCoro::Task<bool> { co_return !QFileInfo(path).isAbsolute() || QFileInfo(path).isFile(); };
    std::vector<services::Override> overrides{
        desktoplibrary::libraryEnvironmentProvider.overrideWithValue(env),
        desktoplibrary::libraryBulkActionsProvider.overrideWithValue(std::shared_ptr<desktoplibrary::LibraryBulkActions>(bulk)),
        desktoplibrary::libraryBrowserProvider.overrideWith([this](services::Ref& ref) -> std::shared_ptr<desktoplibrary::LibraryBrowser> {
          // The real SQL browser runs under the flaky one, so searches, filters and sorting go
          // through the real queries. Watching the file health and new books providers ties this
          // browser to them.
          desktoplibrary::SqlLibraryBrowser::Parts parts;
          parts.database = database;
          parts.paths = ref.read(storage::appPathsProvider);
          parts.fileHealth = ref.watch(desktoplibrary::fileHealthProvider);
          parts.narrators = narrators;
          parts.newBooks = ref.watch(desktoplibrary::libraryNewBooksProvider);
          parts.clock = [] { return QDateTime::currentDateTime(); };
          browser = std::make_shared<FlakyBrowser>(std::make_shared<desktoplibrary::SqlLibraryBrowser>(std::move(parts)));
          // Copied when the provider makes the browser, so failFirstLoad has to be set before
          // build(). Later failures are switched through browser->fail.
          browser->fail = failFirstLoad;
          return browser;
        }),
        libraryFolderPickerProvider.overrideWithValue([this]() -> QCoro::Task<std::optional<QString>> {
          // Counted before the answer is given, so a cancelled pick counts as well.
          ++picks;
          co_return pickAnswer;
        }),
    };
    overrides.insert(overrides.end(), extra.begin(), extra.end());
    rig.build(overrides, size);
    // Adding the page to the window's layout gives the window ownership of it. A test may still
    // delete it early, as Qt then takes it off its parent.
    page = rig.show(new LibraryPage(*rig.registry));
    rig.window->activateWindow();
    // Keyboard focus needs an active window: without this wait, setFocus() might not make a card
    // the application's focus widget and key() would have no target.
    ASSERT_TRUE(QTest::qWaitForWindowActive(rig.window.get()));
  }
  std::shared_ptr<LibraryController> ctl() { return rig.registry->notifier(desktoplibrary::libraryControllerProvider); }
  // Both parts are needed: the list must have loaded, and no refresh may still be on its way to
  // replace it.
  bool ready() { return ctl()->state().load == desktoplibrary::LibraryLoad::ready && !ctl()->state().refreshing; }
  // Waits for the state first, then runs the event loop twice, so that events posted while
  // handling the first round are dealt with too. A load that ends in an error does not count as
  // ready, so tests of a failing first load wait for the error view instead.
  void settle() {
    ASSERT_TRUE(waitUntil([&] { return ready(); }));
    QApplication::processEvents();
    QApplication::processEvents();
  }
  // Null when no card of that id is shown, which tests use both to wait for a card and to check
  // that it is gone.
  QWidget* card(const QString& id) { return rig.shown("library-card-" + id); }
  // Null both when nothing of that key is shown and when the widget is of another class.
  kit::VnPressable* pressable(const QString& key) { return dynamic_cast<kit::VnPressable*>(rig.shown(key)); }
  // Sends a real mouse click, so modifiers and the card's own hit areas take part. The point lies
  // in the middle, 20 pixels above the card's bleed at the bottom.
  void click(const QString& id, Qt::KeyboardModifiers mods = {}) {
    QWidget* c = card(id);
    ASSERT_NE(c, nullptr) << id.toStdString();
    // On the caption, clear of the cover's play button.
    QTest::mouseClick(c, Qt::LeftButton, mods, QPoint(c->width() / 2, c->height() - int(kCardBleed) - 20));
    QApplication::processEvents();
  }
  // Sends one key press straight to the focused widget. Qt offers a key that a widget ignores to
  // its parents in turn, so lastAccepted is false only when nothing up to the window took it.
  void key(int k, Qt::KeyboardModifiers mods = {}, bool repeat = false) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    // Letters carry their lower case text, as typing would: Key_Q comes with "q". Other keys have
    // no text. The repeat flag marks the press as coming from a held key.
    QKeyEvent press(QEvent::KeyPress, k, mods, k >= Qt::Key_A && k <= Qt::Key_Z ? QString(QChar(k)).toLower() : QString(),
                    repeat);
    QApplication::sendEvent(target, &press);
    lastAccepted = press.isAccepted();
    QApplication::processEvents();
  }
  QStringList selection() { return ctl()->state().selection; }
  // Collects the text of each label in the toasts that are still up. Entries already marked as
  // removed are skipped, so a toast on its way out cannot satisfy a later check.
  QStringList toasts() {
    QStringList out;
    for (auto* entry : test::descendants<kit::VnToastEntry>(rig.window.get())) {
      if (entry->removed()) continue;
      for (QLabel* label : entry->findChildren<QLabel*>()) out << label->text();
    }
    return out;
  }
  // Looks for the text anywhere in the joined toast texts, for up to 3 seconds, so a bare count
  // such as "2" is enough to match.
  bool toastSays(const QString& text) {
    return waitUntil([&] { return toasts().join('\n').contains(text); }, std::chrono::seconds(3));
  }
  // The dialog that is open now, if any.
  template <class D>
  D* openDialog() {
    // Looks once, without waiting, which suits checks that no dialog is open. If several are
    // shown, the last one in tree order is returned.
    D* found = nullptr;
    for (D* d : test::descendants<D>(rig.window.get())) {
      if (d->isVisibleTo(rig.window.get())) found = d;
    }
    return found;
  }
  // The dialog that is open, once it is; none within a short wait.
  template <class D>
  D* dialog() {
    D* found = nullptr;
    // The search result is assigned inside the condition, so the dialog found by the last poll is
    // returned. After a timeout it is null, and callers check for that.
    waitUntil([&] { return (found = openDialog<D>()) != nullptr; }, std::chrono::milliseconds(1500));
    return found;
  }
  // Answers the open dialog and waits until it is gone.
  template <class D, class T>
  void answer(D* d, T value) {
    // Closing may delete the dialog while this waits. The QPointer turns null then, so both a
    // deleted and a hidden dialog count as gone.
    QPointer<QWidget> gone(d);
    d->close(value);
    ASSERT_TRUE(waitUntil([&] { return gone.isNull() || !gone->isVisibleTo(rig.window.get()); }));
    QApplication::processEvents();
  }

  // Members are destroyed in reverse order, so the rig with its window and registry goes first,
  // then the fakes and the database, and the folder holding the database file last. Keep dir first
  // and rig after what it uses.
  QTemporaryDir dir;
  std::shared_ptr<db::AppDatabase> database;
  // Shared by the seeder, the library environment and the browser, so narrators of seeded books
  // are known to all three.
  std::shared_ptr<desktoplibrary::MemoryNarratorIndex> narrators = std::make_shared<desktoplibrary::MemoryNarratorIndex>();
  std::shared_ptr<RecordingBulk> bulk = std::make_shared<RecordingBulk>();
  std::shared_ptr<FlakyBrowser> browser;
  bool failFirstLoad = false;
  // What the locate picker returns. Without a value it stands for a cancelled pick, which is the
  // default.
  std::optional<QString> pickAnswer;
  int picks = 0;
  bool lastAccepted = false;
  // Overrides of a single test, appended to the fixture's own in build().
  std::vector<services::Override> extra;
  test::ScreenRig rig;
  // Owned by the rig's window. It is replaced or set to null by tests that delete the page.
  LibraryPage* page = nullptr;
};

// The page's cases in a few groups of about the same length, each a CTest test of its own: one
// process for all of them runs for a quarter of a minute, and one a case starts the page's
// program two dozen times.
class LibraryQueryTest : public LibraryPageTest {};
class LibrarySelectionTest : public LibraryPageTest {};
class LibraryBulkTest : public LibraryPageTest {};
class LibraryMissingTest : public LibraryPageTest {};

TEST_F(LibraryPageTest, ShowsTheWallUnderAPinnedToolbar) {
  seedShelf();
  // The window is kept low so that ten books are more than it can show and the scroll bar has a
  // range.
  build({1280, 500});
  settle();
  EXPECT_EQ(page->pinnedHeight(), 113);
  ASSERT_NE(card("b00"), nullptr);
  ASSERT_NE(rig.shown("browse-bar"), nullptr);
  // The page registers its search field as the place where the search focus goes.
  EXPECT_EQ(rig.registry->read(state::searchFocusProvider)->target(), page->searchField());
  // Scrolling keeps the toolbar pinned to the top of the view.
  auto* bar = page->scrollArea()->verticalScrollBar();
  bar->setValue(bar->maximum());
  QApplication::processEvents();
  EXPECT_EQ(page->toolbar()->geometry().top(), page->scrollArea()->viewport()->geometry().top());
  const QImage shot = page->grab().toImage();
  // The share is 1.0 only if every counted pixel is grey, so any coloured one among those sampled
  // is enough.
  EXPECT_LT(test::greyShare(shot), 1.0) << "the covers bring colour";
}

TEST_F(LibraryPageTest, APageBuiltAndShownInOneGoPinsTheToolbarAcrossTheView) {
  // As the shell opens a page: made inside a shown widget, given its size, shown.
  seedShelf();
  build({1280, 700});
  settle();
  auto* host = new QWidget;
  // The host shares the window's layout with the first page, which is hidden next so that the host
  // gets the room.
  rig.window->layout()->addWidget(host);
  page->hide();
  QApplication::processEvents();
  // The second round builds a page when the library has already loaded, where the first load can
  // no longer trigger a late layout that would hide a wrong width.
  for (int visit = 0; visit < 2; ++visit) {
    auto* again = new LibraryPage(*rig.registry, host);
    // The size is set before show() and no event runs in between, so the toolbar must take its
    // width from the page as it is shown.
    again->setGeometry(host->rect());
    again->show();
    QApplication::processEvents();
    ASSERT_TRUE(waitUntil([&] { return ready(); }));
    QApplication::processEvents();
    const QRect view = again->scrollArea()->viewport()->geometry();
    EXPECT_EQ(again->toolbar()->geometry().left(), view.left()) << visit;
    EXPECT_EQ(again->toolbar()->width(), view.width()) << "not a sliver; visit " << visit;
    // Between the page's title and the wall, not over the title.
    QWidget* wall = again->findChild<QWidget*>("library-wall");
    ASSERT_NE(wall, nullptr);
    const int wallTop = wall->mapTo(again, QPoint(0, 0)).y();
    EXPECT_LE(again->toolbar()->geometry().bottom(), wallTop) << visit;
    // The toolbar may start at most its pinned height above the wall, with one pixel allowed for
    // rounding. Together with the check above, this holds it between title and wall.
    EXPECT_GE(again->toolbar()->geometry().top(), wallTop - int(again->pinnedHeight()) - 1) << visit;
    delete again;
  }
}

TEST_F(LibraryPageTest, CompactPagesPinALowerToolbar) {
  seedShelf();
  build({800, 700});
  settle();
  // 6 less than the 113 of the 1280 wide page. The search placeholder is the short one as well.
  EXPECT_EQ(page->pinnedHeight(), 107);
  EXPECT_EQ(page->searchField()->placeholderText(), "Search");
}

TEST_F(LibraryPageTest, BodyFollowsTheLibraryState) {
  seedShelf();
  build();
  settle();
  // A search that matches nothing offers to clear it; the toolbar stays.
  ctl()->setSearch("zzzz");
  // The search was set through the controller, not typed, so this also covers a query that comes
  // from elsewhere.
  ASSERT_TRUE(waitUntil([&] { return rig.shown("library-no-results") != nullptr; }));
  EXPECT_NE(rig.shown("browse-bar"), nullptr);
  pressable("no-results-clear")->activate();
  // Clearing must empty the field as well as the query, or the box would show a search that no
  // longer applies.
  EXPECT_TRUE(page->searchField()->text().isEmpty());
  ASSERT_TRUE(waitUntil([&] { return card("b00") != nullptr; }));
  // A filter that matches nothing offers every book.
  ctl()->setFilter(LibraryFilter::finished);
  ASSERT_TRUE(waitUntil([&] { return rig.shown("no-results-all") != nullptr; }));
  pressable("no-results-all")->activate();
  ASSERT_TRUE(waitUntil([&] { return card("b00") != nullptr; }));
  // The button has to reset the filter itself, not just show the books.
  EXPECT_EQ(ctl()->state().query.filter, LibraryFilter::all);
}

TEST_F(LibraryQueryTest, SearchTextIsOnlyEverMatchedAsText) {
  seedShelf();
  // With the ten books of the shelf this makes twelve, the total checked at the end.
  seed({book("pct", "50% Off"), book("quote", "It's Here")});
  build();
  settle();
  struct Case {
    const char* typed;
    QStringList found;
  };
  // Taken as a LIKE wildcard, "%" or "_" would match all twelve titles. As plain text "%" is found
  // only in "50% Off" and "_" nowhere. "it's" finds "It's Here", so case does not matter, and the
  // quotes in the last cases must not end the SQL string.
  const std::vector<Case> cases{{"50%", {"pct"}},
                                {"%", {"pct"}},
                                {"_", {}},
                                {"it's", {"quote"}},
                                {"' OR '1'='1", {}},
                                {"x'); DROP TABLE books; --", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    page->searchField()->setFocus();
    // Selecting all makes the typed text replace that of the case before.
    page->searchField()->selectAll();
    QTest::keyClicks(page->searchField(), c.typed);
    // Being ready is not enough, as the list is still ready from the previous case just after
    // typing. The query must have taken on the new text too.
    ASSERT_TRUE(waitUntil([&] { return ready() && ctl()->state().query.search == c.typed; }));
    QStringList ids;
    for (const auto& e : ctl()->state().entries()) ids << e.book.id;
    EXPECT_EQ(ids, c.found);
  }
  ctl()->setSearch(QString());
  ASSERT_TRUE(waitUntil([&] { return ready() && ctl()->state().total == 12; })) << "every book is still there";
}

TEST_F(LibraryPageTest, AnEmptyLibraryShowsItsInvitationWithoutToolbar) {
  // Counts the import's own folder picker, which is a different provider from the locate picker
  // that the fixture counts in picks.
  int folderPicks = 0;
  extra = {importsettings::folderPickerProvider.overrideWithValue(
      importsettings::PathPicker([&]() -> QCoro::Task<std::optional<QString>> {
        ++folderPicks;
        co_return std::nullopt;
      }))};
  build();
  settle();
  ASSERT_TRUE(waitUntil([&] { return rig.shown("library-empty") != nullptr; }));
  EXPECT_EQ(rig.shown("browse-bar"), nullptr);
  auto* body = rig.find<QLabel>("library-empty-body");
  ASSERT_NE(body, nullptr);
  // A label that wraps needs the height for its present width. If the layout gave it less, the
  // last lines would be cut off.
  EXPECT_GE(body->height(), body->heightForWidth(body->width())) << "the invitation keeps all its lines";
  // Importing a library folder opens the add dialog and picks a folder.
  pressable("empty-import-folder")->activate();
  ASSERT_TRUE(waitUntil([&] { return folderPicks == 1; }));
  // The pick was cancelled, yet the add dialog's request is still in place.
  const auto modal = rig.registry->read(state::modalProvider);
  ASSERT_NE(modal, nullptr);
  EXPECT_TRUE(std::holds_alternative<state::AddAudiobookModalRequest>(*modal));
}

TEST_F(LibraryPageTest, AFailingFirstLoadShowsTheErrorAndAFailingReloadKeepsTheWall) {
  seedShelf();
  // Set before build(), since the first load starts from there. The test does not call settle(),
  // because a failed load does not become ready.
  failFirstLoad = true;
  build();
  ASSERT_TRUE(waitUntil([&] { return rig.shown("library-error") != nullptr; }));
  browser->fail = false;
  pressable("library-retry")->activate();
  ASSERT_TRUE(waitUntil([&] { return card("b00") != nullptr; }));
  // From here on pages, sections and counts fail again, but now there is a loaded list to fall
  // back on: the wall stays and the error view does not replace it.
  browser->fail = true;
  await(ctl()->reload());
  QApplication::processEvents();
  EXPECT_NE(card("b00"), nullptr);
  EXPECT_EQ(rig.shown("library-error"), nullptr);
}

TEST_F(LibrarySelectionTest, ClicksOpenToggleAndExtend) {
  seedShelf();
  build();
  // By title the books stand in id order, so the range from b04 to b06 below is known.
  ctl()->setSort(LibrarySort::title, false);
  settle();
  click("b01");  // plain: opens, and anchors
  const state::AppRoute top = rig.registry->read(state::navigationProvider).back();
  ASSERT_TRUE(std::holds_alternative<state::BookRoute>(top));
  EXPECT_EQ(std::get<state::BookRoute>(top).bookId, "b01");
  EXPECT_EQ(std::get<state::BookRoute>(top).tab, state::BookTab::chapters);
  // Opening the book has moved the navigation on, so it is put back to the library before more
  // clicks.
  rig.registry->notifier(state::navigationProvider)->go(state::Destination::library);
  QApplication::processEvents();
  click("b03", Qt::ControlModifier);
  EXPECT_EQ(selection(), QStringList{"b03"});
  click("b04");  // with a selection a plain click toggles
  EXPECT_EQ(selection(), (QStringList{"b03", "b04"}));
  click("b06", Qt::ShiftModifier);  // from the anchor b04 on
  // The range may be filled in after the click returns, so the size is waited for. It joins what
  // is selected already: b03 stays and b04 is not added twice.
  ASSERT_TRUE(waitUntil([&] { return selection().size() == 4; }));
  EXPECT_EQ(selection(), (QStringList{"b03", "b04", "b05", "b06"}));
  ASSERT_NE(rig.shown("selection-bar"), nullptr);
  EXPECT_EQ(rig.shown("bulk-transcribe")->accessibleName(), "Transcribe");
}

TEST_F(LibrarySelectionTest, SpaceOnAFocusedCardIsPlayAndPauseUntilSelecting) {
  seedShelf();
  build();
  settle();
  card("b00")->setFocus();
  key(Qt::Key_Space);
  EXPECT_FALSE(lastAccepted) << "outside select mode Space goes on to the shell's play and pause";
  EXPECT_TRUE(selection().isEmpty());
  pressable("library-select")->activate();
  // Starting select mode builds the wall again, so the card is looked up anew and given the focus
  // once more.
  card("b00")->setFocus();
  key(Qt::Key_Space);
  EXPECT_TRUE(lastAccepted);
  EXPECT_EQ(selection(), QStringList{"b00"});
}

TEST_F(LibrarySelectionTest, TheSelectionBarKeepsDoneWhereSelectWasAndDeleteElsewhere) {
  seedShelf();
  build();
  settle();
  QWidget* window = rig.window.get();
  // Gives a widget's right edge in window coordinates, so that buttons with different parents can
  // be compared.
  const auto rightOf = [window](QWidget* w) { return w->mapTo(window, QPoint(w->width(), 0)).x(); };
  QWidget* select = rig.shown("library-select");
  ASSERT_NE(select, nullptr);
  // Measured before anything is selected, since the selection bar then takes the button's place.
  const int selectRight = rightOf(select);
  click("b00", Qt::ControlModifier);
  pressable("bulk-finished")->activate();  // an action; the selection stays
  // Waits until the action is over, so the bar is measured in the state it keeps afterwards.
  ASSERT_TRUE(toastSays("1"));
  ASSERT_NE(rig.shown("selection-bar"), nullptr);
  QWidget* done = rig.shown("selection-done");
  QWidget* remove = rig.shown("bulk-delete");
  ASSERT_NE(done, nullptr);
  ASSERT_NE(remove, nullptr);
  EXPECT_EQ(rightOf(done), selectRight) << "Done ends where Select ended";
  // Delete must end to the left of where Done begins, so a second click on the spot of Select
  // cannot hit it.
  EXPECT_LT(rightOf(remove), done->mapTo(window, QPoint()).x()) << "Delete never lies where Select was";
  pressable("selection-done")->activate();
  EXPECT_TRUE(selection().isEmpty());
  EXPECT_FALSE(page->selectMode());
}

TEST_F(LibrarySelectionTest, SelectModeTogglesAndEscapeClears) {
  seedShelf();
  build();
  settle();
  pressable("library-select")->activate();
  EXPECT_TRUE(page->selectMode());
  click("b00");
  EXPECT_EQ(selection(), QStringList{"b00"});
  card("b00")->setFocus();
  // The same key sent as a repeat must change nothing. Only the fresh press that follows clears
  // the selection and ends select mode.
  key(Qt::Key_Escape, {}, true);
  EXPECT_EQ(selection(), QStringList{"b00"}) << "a held Escape does not repeat";
  key(Qt::Key_Escape);
  EXPECT_TRUE(selection().isEmpty());
  EXPECT_FALSE(page->selectMode());
  key(Qt::Key_Escape);
  EXPECT_FALSE(lastAccepted) << "with nothing selected Escape is the shell's";
  // Selects all ten books and turns select mode on by itself, without the Select button.
  key(Qt::Key_A, Qt::ControlModifier);
  ASSERT_TRUE(waitUntil([&] { return selection().size() == 10; }));
  EXPECT_TRUE(page->selectMode());
  // In the search box Ctrl+A and Escape belong to the text.
  key(Qt::Key_Escape);
  page->searchField()->setFocus();
  page->searchField()->setText("abc");
  // With the focus in the search field the same shortcut must select its three letters instead of
  // the books.
  key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(page->searchField()->selectedText(), "abc");
  key(Qt::Key_Escape);
  EXPECT_FALSE(lastAccepted);
}

// The wall is built again when select mode starts; with motion on, each
// card's circle fades in from where the card before it left it, over 150 ms.
TEST_F(LibrarySelectionTest, SelectModeFadesTheCirclesIn) {
  seedShelf();
  build();
  settle();
  EXPECT_EQ(rig.shown("card-select"), nullptr);
  // Switched on only after the page has settled, so the fade is the motion under test.
  rig.setMotion(true);
  pressable("library-select")->activate();
  // Looked up after Select is activated, because the cards from before have been replaced.
  QWidget* target = card("b01");
  ASSERT_NE(target, nullptr);
  QWidget* circle = target->findChild<QWidget*>("card-select");
  auto* fade = kit::FadeToggle::of(circle);
  ASSERT_NE(fade, nullptr);
  test::holdAnimations(page);
  ASSERT_NE(fade->animation()->state(), QAbstractAnimation::Stopped) << "the circle fades in";
  // There were no circles before, so the fade begins at 0.
  EXPECT_EQ(fade->animation()->startValue().toDouble(), 0.0);
  // The middle frame must differ from both ends, which shows that the card really paints a partly
  // faded circle and does not jump.
  const auto [start, middle, end] = test::framesOf(target, fade->animation());
  EXPECT_NE(middle, start);
  EXPECT_NE(middle, end);

  // Done, then Select again under reduced motion: the circles are there at once.
  pressable("library-select")->activate();
  // Changed while select mode is off, so the circles made by the next activation are the first to
  // see reduced motion.
  rig.setMotion(false);
  pressable("library-select")->activate();
  ASSERT_TRUE(page->selectMode());
  auto* again = kit::FadeToggle::of(card("b01")->findChild<QWidget*>("card-select"));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->opacity(), 1.0);
  EXPECT_EQ(again->animation()->state(), QAbstractAnimation::Stopped);
}

TEST_F(LibrarySelectionTest, ArrowKeysMoveSelectAndStopAtTheEnds) {
  shelfByTitle();
  EXPECT_EQ(page->focusedIndex(), 0);
  key(Qt::Key_Left);
  EXPECT_EQ(page->focusedIndex(), 0) << "Left stops at the first";
  key(Qt::Key_Right, {}, true);
  // Unlike Escape, a held arrow key goes on acting.
  EXPECT_EQ(page->focusedIndex(), 1) << "repeats move too";
  // The focus may follow the position a little later. The next key goes to the focused widget, so
  // the card must have it first.
  ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == card("b01"); }));
  // Three steps from index 1 reach index 4 and select four books, as the starting card is part of
  // the range.
  for (int i = 0; i < 3; ++i) key(Qt::Key_Right, Qt::ShiftModifier);
  ASSERT_TRUE(waitUntil([&] { return selection().size() == 4; }));
  EXPECT_EQ(selection(), (QStringList{"b01", "b02", "b03", "b04"}));
  key(Qt::Key_End, Qt::ShiftModifier);
  EXPECT_EQ(page->focusedIndex(), 9);
  EXPECT_EQ(selection().size(), 4) << "Shift+End only moves";
  ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == card("b09"); }));
  key(Qt::Key_Right);
  EXPECT_EQ(page->focusedIndex(), 9) << "Right stops at the last";
  // A selection exists by now, so Space toggles the focused card and does not go on to the shell.
  key(Qt::Key_Space);
  EXPECT_TRUE(selection().contains("b09"));
  key(Qt::Key_Home);
  EXPECT_EQ(page->focusedIndex(), 0);
  // Enter opens the book at the position.
  ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == card("b00"); }));
  key(Qt::Key_Return);
  const state::AppRoute top = rig.registry->read(state::navigationProvider).back();
  ASSERT_TRUE(std::holds_alternative<state::BookRoute>(top));
  EXPECT_EQ(std::get<state::BookRoute>(top).bookId, "b00");
}

TEST_F(LibrarySelectionTest, TypedLettersJumpToTheirSectionByName) {
  shelfByTitle();
  // The shelf has books under A, B, C, D, R and S. Q leads on to R, whose first book, River, is at
  // index 8, and Z falls back to S with Stone at index 9.
  key(Qt::Key_Q);  // no Q: the next letter with books
  ASSERT_TRUE(waitUntil([&] { return page->focusedIndex() == 8; }));
  key(Qt::Key_Z);  // past the last: the last letter section
  ASSERT_TRUE(waitUntil([&] { return page->focusedIndex() == 9; }));
  ctl()->setSort(LibrarySort::recentActivity);
  settle();
  ASSERT_TRUE(waitUntil([&] { return page->focusedIndex() == 9 || card("b00"); }));
  // The order by recent activity is not fixed by the titles, so the first card is taken from the
  // controller's list.
  QWidget* any = card(ctl()->state().entryAt(0)->book.id);
  any->setFocus();
  QApplication::processEvents();
  const int before = page->focusedIndex();
  key(Qt::Key_M);
  EXPECT_FALSE(lastAccepted) << "letters do nothing by recent activity";
  EXPECT_EQ(page->focusedIndex(), before);
}

TEST_F(LibraryBulkTest, BulkActionsToastTheirResultAndAThrowSaysSo) {
  seedShelf();
  build();
  settle();
  // The Ctrl click starts a selection, so the plain click after it adds b01 and does not open the
  // book.
  click("b00", Qt::ControlModifier);
  click("b01");
  pressable("bulk-finished")->activate();
  ASSERT_TRUE(toastSays("2"));
  EXPECT_EQ(bulk->calls.size(), 1);
  EXPECT_EQ(selection().size(), 2) << "the selection stays";
  bulk->fail = true;
  pressable("bulk-finished")->activate();
  ASSERT_TRUE(toastSays("That didn't work"));
  EXPECT_TRUE(toastSays("the disk is full"));
  // The flag must be cleared on the failing path too, or the page would go on looking busy after
  // an error.
  EXPECT_FALSE(ctl()->state().busy.has_value()) << "the busy flag is cleared";
}

TEST_F(LibraryBulkTest, TheCardMenuTogglesFinishedThenReloadsTheListBeforeItsToast) {
  SeedBook open = book("f1", "Apple");
  SeedBook done = book("f2", "Birch");
  // A finish date makes Birch count as finished, so its menu offers the opposite action.
  done.finishedAt = QDateTime::currentDateTime().addDays(-2);
  seed({open, done});
  build();
  settle();
  // The menu's finished item for a card, once the menu is open.
  const auto finishedItem = [&](const QString& id) -> kit::VnPressable* {
    // Opens the menu with a real right click, then polls, as the menu may appear later. The search
    // goes over all widgets of the application, so it finds the item whichever window holds it.
    QTest::mouseClick(card(id), Qt::RightButton, {}, card(id)->rect().center());
    kit::VnPressable* item = nullptr;
    waitUntil([&] {
      for (QWidget* w : QApplication::allWidgets()) {
        if (w->objectName() == "card-menu-finished" && w->isVisible()) item = dynamic_cast<kit::VnPressable*>(w);
      }
      return item != nullptr;
    });
    return item;
  };
  struct Case {
    const char* id;
    const char* label;
    const char* call;
    const char* toast;
  } cases[] = {
      {"f1", "Mark finished", "markFinished:f1", "Marked finished"},
      {"f2", "Mark unfinished", "markUnfinished:f2", "Marked unfinished"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    kit::VnPressable* item = finishedItem(c.id);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->accessibleName(), c.label);
    // Both counts are taken just before the action, so the checks below see only what this case
    // caused.
    const int pagesBefore = browser->pages;
    const qsizetype callsBefore = bulk->calls.size();
    item->activate();
    ASSERT_TRUE(toastSays(c.toast));
    // By the time the toast shows, the list has been asked for again.
    EXPECT_GT(browser->pages, pagesBefore) << "the list reloads before the toast";
    ASSERT_EQ(bulk->calls.size(), callsBefore + 1);
    // The table names the action for reading, while the recorder writes its number, so the name is
    // swapped for the number before comparing. The match is case sensitive, and "markUnfinished"
    // does not contain "markFinished", so the first replacement leaves it alone.
    const QString expected = QString(c.call).replace("markFinished",
                                                     QString::number(int(BulkAction::markFinished)))
                                 .replace("markUnfinished", QString::number(int(BulkAction::markUnfinished)));
    EXPECT_EQ(bulk->calls.back(), expected);
    // Lets the reload finish, so the next menu is opened on a card that stays.
    settle();
  }
  // A failure that throws names the book and the direction.
  bulk->fail = true;
  kit::VnPressable* item = finishedItem("f1");
  ASSERT_NE(item, nullptr);
  item->activate();
  // The recorder changes nothing in the database, so Apple is still unfinished after its earlier
  // success and the direction is again "finished".
  EXPECT_TRUE(toastSays("Couldn't mark Apple finished"));
  EXPECT_TRUE(toastSays("Try again."));
}

// The start flow's dialogs, answered at once: a notice is taken, no speed test.
transcription::TranscriptionDialogs answeringDialogs(std::vector<transcription::StartNotice>* notices, const bool* accept) {
  transcription::TranscriptionDialogs dialogs;
  dialogs.speedTest = [](QWidget*, QString, int, std::function<QCoro::Task<bool>()>)
      -> QCoro::Task<std::optional<transcription::SpeedAskAnswer>> { co_return transcription::SpeedAskAnswer::now; };
  dialogs.startNotice = [notices, accept](QWidget*, transcription::StartNotice notice) -> QCoro::Task<bool> {
    // Noted before the answer, so a declined notice is recorded as well.
    notices->push_back(notice);
    co_return *accept;
  };
  return dialogs;
}

TEST_F(LibraryBulkTest, TranscribeAsksOnlyWhenABookIsTranscribed) {
  std::vector<transcription::StartNotice> notices;
  const bool accept = true;
  extra = {transcription::transcriptionDialogsProvider.overrideWithValue(answeringDialogs(&notices, &accept))};
  seedShelf();
  build();
  settle();
  // b00 has no transcript, so the action runs without a question.
  click("b00", Qt::ControlModifier);
  pressable("bulk-transcribe")->activate();
  ASSERT_TRUE(waitUntil([&] { return bulk->calls.size() == 1; }));
  EXPECT_TRUE(bulk->calls[0].startsWith(QString::number(int(BulkAction::transcribe)) + ":"));
  EXPECT_TRUE(rig.registry->read(libraryQueuedIdsProvider).contains("b00"));
  // Adds to the selection, which now mixes a book without a transcript and one with.
  click("b02");  // b02 has a transcript
  pressable("bulk-transcribe")->activate();
  auto* ask = dialog<LibraryDialog<bool>>();
  ASSERT_NE(ask, nullptr);
  answer(ask, false);
  // The count stays at 1 from the first run.
  EXPECT_EQ(bulk->calls.size(), 1) << "declining changes nothing";
  pressable("bulk-transcribe")->activate();
  ask = dialog<LibraryDialog<bool>>();
  ASSERT_NE(ask, nullptr);
  answer(ask, true);
  ASSERT_TRUE(waitUntil([&] { return bulk->calls.size() == 2; }));
  // With one transcribed book in the selection, the accepted run goes out as a retranscribe and
  // not as a transcribe.
  EXPECT_TRUE(bulk->calls[1].startsWith(QString::number(int(BulkAction::retranscribe)) + ":"));
}

TEST_F(LibraryBulkTest, TranscribeWithTheModelMissingOfflineSaysSoBeforeAnythingIsQueued) {
  auto tools = std::make_shared<transcription::MockTranscriptionTools>();
  // With no model installed, a start first has to give notice of a download.
  tools->installed.clear();
  std::vector<transcription::StartNotice> notices;
  // Starts as a refusal and is turned around further down. The dialogs hold a pointer to it, so
  // the change takes effect without building the page again.
  bool accept = false;
  extra = {transcription::transcriptionToolsProvider.overrideWithValue(
               std::shared_ptr<transcription::TranscriptionTools>(tools)),
           transcription::transcriptionDialogsProvider.overrideWithValue(answeringDialogs(&notices, &accept)),
           repositories::onlineProvider.overrideWith([](services::Ref&) {
             // The online state is already known to be false from the start, so the flow does not
             // have to wait for it.
             return std::make_shared<services::FutureNotifier<bool>>(services::AsyncValue<bool>::data(false));
           })};
  seedShelf();
  build();
  settle();
  click("b00", Qt::ControlModifier);
  pressable("bulk-transcribe")->activate();
  ASSERT_TRUE(waitUntil([&] { return notices.size() == 1; }));
  EXPECT_TRUE(notices[0].needsDownload);
  EXPECT_FALSE(notices[0].online) << "the notice offers the model import instead of a download that cannot work";
  // Gives a wrongly queued run a few rounds of the event loop to show itself before its absence is
  // checked.
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_TRUE(bulk->calls.isEmpty()) << "nothing is queued while the model is missing";

  accept = true;  // e.g. a model file was imported from the notice
  pressable("bulk-transcribe")->activate();
  ASSERT_TRUE(waitUntil([&] { return bulk->calls.size() == 1; }));
  EXPECT_TRUE(bulk->calls[0].startsWith(QString::number(int(BulkAction::transcribe)) + ":"));
}

TEST_F(LibraryBulkTest, DeleteAsksOnlyForLiveBooksAndEndsSelectMode) {
  seedShelf();
  build();
  settle();
  pressable("library-select")->activate();
  click("b00");
  // The preview now reports no live books, so there is nothing to ask about.
  bulk->live = 0;
  pressable("bulk-delete")->activate();
  // The preview's answer decides at once whether the dialog opens.
  ASSERT_TRUE(waitUntil([&] { return bulk->previews == 1; }));
  // The preview has been asked for, but the page still has to act on its answer. One round lets a
  // dialog open if it were going to.
  QApplication::processEvents();
  EXPECT_EQ(openDialog<DeleteConfirmDialog>(), nullptr) << "nothing live: no dialog";
  // Back to counting each id, so the one selected book is live and the dialog opens.
  bulk->live = -1;
  pressable("bulk-delete")->activate();
  auto* ask = dialog<DeleteConfirmDialog>();
  ASSERT_NE(ask, nullptr);
  // An empty optional is the cancelled dialog, as opposed to a choice whose value is false.
  answer(ask, std::optional<DeleteChoice>());
  EXPECT_TRUE(bulk->calls.isEmpty()) << "cancelling changes nothing";
  pressable("bulk-delete")->activate();
  ask = dialog<DeleteConfirmDialog>();
  ASSERT_NE(ask, nullptr);
  answer(ask, std::optional<DeleteChoice>(DeleteChoice{false}));
  // Select mode ends only after the delete has gone through, so this wait also covers the action.
  ASSERT_TRUE(waitUntil([&] { return !page->selectMode(); }));
  EXPECT_EQ(bulk->calls.size(), 1);
  EXPECT_TRUE(selection().isEmpty());
}

TEST_F(LibraryMissingTest, LocatingFindsMovedFilesAndSaysWhenNothingMatched) {
  // The file is never written at the old place, so the book is missing. The size of 5 matches the
  // five bytes written to the new place later.
  missingBook("m1", "Moved", dir.filePath("old/Moved/01.mp3"), 5);
  seedShelf();
  build();
  settle();
  ctl()->setFilter(LibraryFilter::missingFile);
  ASSERT_TRUE(waitUntil([&] { return rig.shown("missing-notice") != nullptr; }));
  ASSERT_NE(rig.shown("filter-missingFile"), nullptr);
  // Cancelled: nothing happens.
  auto* locate = dynamic_cast<kit::VnPressable*>(rig.shown("missing-notice")->findChild<QWidget*>("missing-locate"));
  ASSERT_NE(locate, nullptr);
  locate->activate();
  // pickAnswer is still empty here, so the picker was asked and cancelled.
  ASSERT_TRUE(waitUntil([&] { return picks == 1; }));
  EXPECT_FALSE(page->locating());
  // A folder with nothing usable says so, with the hint.
  QDir().mkpath(dir.filePath("empty"));
  pickAnswer = dir.filePath("empty");
  locate->activate();
  ASSERT_TRUE(toastSays("Nothing missing was found in " + dir.filePath("empty")));
  EXPECT_TRUE(toastSays("Pick the folder the books were moved to."));
  ASSERT_TRUE(waitUntil([&] { return !page->locating(); }));
  // The right folder relinks the book, and the filter ends by itself.
  writeFile("new/Moved/01.mp3", "12345");
  pickAnswer = dir.filePath("new");
  // Taken afresh from the notice that is shown now, so no pointer from before the last search is
  // used.
  locate = dynamic_cast<kit::VnPressable*>(rig.shown("missing-notice")->findChild<QWidget*>("missing-locate"));
  locate->activate();
  ASSERT_TRUE(toastSays("Found 1 book in " + dir.filePath("new")));
  // The outcome is kept in a variable so that the counts for the failure message are read after
  // the wait and not before it.
  const bool ended = waitUntil([&] { return ctl()->state().query.filter == LibraryFilter::all; });
  const auto count = rig.registry->read(desktoplibrary::libraryMissingCountProvider);
  ASSERT_TRUE(ended) << "missing " << (count.hasValue() ? *count.value : -1) << " total " << ctl()->state().total
                     << " state missing " << ctl()->state().missingCount();
}

TEST_F(LibraryMissingTest, TheCardMenuLocatesAMissingBook) {
  missingBook("m1", "Moved", dir.filePath("old/Moved/01.mp3"), 5);
  seedShelf();
  build();
  settle();
  // Waits for the count in the state, so the card's menu is opened when the page already knows
  // that the book is missing.
  ASSERT_TRUE(waitUntil([&] { return ctl()->state().missingCount() == 1; }));
  const auto menuItem = [] {
    for (QWidget* w : QApplication::allWidgets()) {
      if (w->objectName() == "card-menu-locate" && w->isVisible()) return w;
    }
    return static_cast<QWidget*>(nullptr);
  };
  QTest::mouseClick(card("b00"), Qt::RightButton, {}, card("b00")->rect().center());
  QApplication::processEvents();
  QWidget* column = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (QWidget* w : QApplication::allWidgets()) {
      if (w->objectName() == "book-card-menu" && w->isVisible()) column = w;
    }
    return column != nullptr;
  }));
  // These items show that the menu is filled, so the missing locate item below is a real absence
  // and not a menu still being built.
  EXPECT_TRUE(column->findChild<QWidget*>("card-menu-open"));
  EXPECT_TRUE(column->findChild<QWidget*>("card-menu-edit"));
  EXPECT_EQ(menuItem(), nullptr) << "a book whose files are there has no locate item";
  // Closes the first menu, so the next right click reaches the card and only the new menu is
  // visible to the search.
  column->window()->close();
  QApplication::processEvents();
  QTest::mouseClick(card("m1"), Qt::RightButton, {}, card("m1")->rect().center());
  ASSERT_TRUE(waitUntil([&] { return menuItem() != nullptr; }));
  EXPECT_EQ(menuItem()->accessibleName(), "Locate folder");
  dynamic_cast<kit::VnPressable*>(menuItem())->activate();
  // The pick is answered as cancelled. The test is only about the menu item reaching the picker.
  ASSERT_TRUE(waitUntil([&] { return picks == 1; }));
}

TEST_F(LibraryPageTest, ReturningToThePageKeepsTextQueryAndSelection) {
  seedShelf();
  build();
  settle();
  page->searchField()->setFocus();
  QTest::keyClicks(page->searchField(), "Br");
  // Waiting for the card as well makes sure that the wall has caught up with the query before the
  // click.
  ASSERT_TRUE(waitUntil([&] { return ready() && ctl()->state().query.search == "Br" && card("b03"); }));
  click("b03", Qt::ControlModifier);
  // Only the page goes. The registry and its controller stay, and the new page must take text,
  // query and selection from them.
  delete page;
  page = rig.show(new LibraryPage(*rig.registry));
  QApplication::processEvents();
  EXPECT_EQ(page->searchField()->text(), "Br");
  // The search focus must move to the new field, since the old one was deleted with its page.
  EXPECT_EQ(rig.registry->read(state::searchFocusProvider)->target(), page->searchField());
  EXPECT_EQ(page->scrollArea()->verticalScrollBar()->value(), 0);
  // "Br" matches Bread and Brook, so b02 is shown beside the selected b03.
  EXPECT_NE(card("b02"), nullptr);
  EXPECT_EQ(selection(), QStringList{"b03"});
  EXPECT_NE(rig.shown("selection-bar"), nullptr);
}

TEST_F(LibraryMissingTest, TheMissingNoticeHasEveryMissingBookLoaded) {
  for (int i = 0; i < 65; ++i) {
    const QString id = QString("m%1").arg(i, 2, 10, QChar('0'));
    missingBook(id, "Moved " + id, dir.filePath("old/" + id + "/01.mp3"), 5);
  }
  build({1280, 600});
  settle();
  ctl()->setFilter(LibraryFilter::missingFile);
  // The total counts all matches, while entries() holds only those loaded so far. The two differ
  // here until the second page has come in.
  ASSERT_TRUE(waitUntil([&] { return ready() && ctl()->state().total == 65; }));
  // One page holds 60; the notice asks for the rest.
  ASSERT_TRUE(waitUntil([&] { return ctl()->state().entries().size() == 65u; }));
  ASSERT_NE(rig.shown("missing-notice"), nullptr);
}

TEST_F(LibraryMissingTest, RemovingMissingBooksSelectsThemAllAndAsks) {
  missingBook("m1", "Moved", dir.filePath("old/Moved/01.mp3"), 5);
  missingBook("m2", "Gone", dir.filePath("old/Gone/01.mp3"), 5);
  seedShelf();
  build();
  settle();
  ctl()->setFilter(LibraryFilter::missingFile);
  ASSERT_TRUE(waitUntil([&] { return rig.shown("missing-notice") != nullptr; }));
  auto* remove = dynamic_cast<kit::VnPressable*>(rig.shown("missing-notice")->findChild<QWidget*>("missing-remove"));
  ASSERT_NE(remove, nullptr);
  remove->activate();
  auto* ask = dialog<DeleteConfirmDialog>();
  ASSERT_NE(ask, nullptr);
  QStringList selected = selection();
  // Sorted before comparing, because the test does not depend on the order in which the books were
  // selected.
  selected.sort();
  EXPECT_EQ(selected, (QStringList{"m1", "m2"}));
  // The books were selected by the button and not by a click, and the page still has to be in
  // select mode.
  EXPECT_TRUE(page->selectMode());
  answer(ask, std::optional<DeleteChoice>(DeleteChoice{false}));
  ASSERT_TRUE(waitUntil([&] { return bulk->calls.size() == 1; }));
  EXPECT_TRUE(bulk->calls[0].startsWith(QString::number(int(BulkAction::delete_)) + ":"));
}

TEST_F(LibraryBulkTest, StepsAfterAWaitStopOnceThePageIsGone) {
  seedShelf();
  build();
  settle();
  click("b02", Qt::ControlModifier);  // b02 has a transcript: transcribing asks first
  pressable("bulk-transcribe")->activate();
  auto* ask = dialog<LibraryDialog<bool>>();
  ASSERT_NE(ask, nullptr);
  delete page;
  page = nullptr;
  // The dialog outlives the page. Closing it with a yes resumes the step that was waiting for the
  // answer, which must now notice that its page is gone.
  ask->close(true);
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_TRUE(bulk->calls.isEmpty()) << "nothing runs for a page that is gone";
  EXPECT_TRUE(toasts().isEmpty());
  // The selection lives in the controller, so deleting the page does not touch it.
  EXPECT_EQ(ctl()->state().selection, QStringList{"b02"}) << "the controller's selection stays";
}

TEST_F(LibraryQueryTest, TheQueryIsSavedAndAShrunkenResultResetsTheKeyboardPosition) {
  seedShelf();
  build();
  ctl()->setSort(LibrarySort::title, false);
  settle();
  // Saving happens some time after the change, so the stored value is waited for before it is
  // parsed.
  ASSERT_TRUE(waitUntil([&] { return rig.prefs->getString(kLibraryViewKey).has_value(); }));
  EXPECT_EQ(LibraryViewPrefs::parse(*rig.prefs->getString(kLibraryViewKey))->sort, LibrarySort::title);
  EXPECT_NE(rig.shown("library-rail"), nullptr) << "the rail stands beside a wall ordered by name";
  // A letter on the rail scrolls there and makes its first book the tab stop, without taking the focus.
  auto rails = test::descendants<JumpRail>(rig.window.get());
  ASSERT_EQ(rails.size(), 1u);
  // Clicks the rail at the centre of its place 17, which leads to River at index 8.
  QTest::mouseClick(rails[0], Qt::LeftButton, {}, QPoint(rails[0]->width() / 2, int(JumpRailLayout::centreOf(17, rails[0]->height()))));
  ASSERT_TRUE(waitUntil([&] { return page->focusedIndex() == 8; }));
  QApplication::processEvents();
  EXPECT_NE(QApplication::focusWidget(), card("b08")) << "the card does not take the focus";
  // The rail left the focus alone, so a card is focused by hand to give End a place to go.
  card("b00")->setFocus();
  QApplication::processEvents();
  key(Qt::Key_End);
  EXPECT_EQ(page->focusedIndex(), 9);
  ctl()->setSearch("Apple");
  ASSERT_TRUE(waitUntil([&] { return ready() && ctl()->state().total == 1; }));
  QApplication::processEvents();
  // Index 9 does not exist in a list of one, so the position falls back to the first card and the
  // view to the top.
  EXPECT_EQ(page->focusedIndex(), 0);
  EXPECT_EQ(page->scrollArea()->verticalScrollBar()->value(), 0);
}

// A missing book kept in a folder the launch could not reach.
class UnreachablePageTest : public LibraryPageTest {
 protected:
  void SetUp() override {
    // Must run first: the grant and the book below need the temporary folder and the open
    // database.
    LibraryPageTest::SetUp();
    grants = std::make_shared<libraryimport::FolderGrants>(std::make_shared<libraryimport::PathFolderAccess>(),
                                                           libraryimport::FolderGrantStore::memoryOnly());
    // The grant covers the folder in which the book's file is recorded, which is what ties the
    // book to the unreachable folder.
    old = await(grants->grant(dir.filePath("old"))).value();
    missingBook("m1", "Moved", dir.filePath("old/Moved/01.mp3"), 5);
  }
  // Used in place of build(), as it overwrites extra. The report names the old folder, so the page
  // treats books below it as out of reach, not just as missing.
  void buildWithReach() {
    extra = {libraryimport::folderGrantsProvider.overrideWithValue(grants),
             libraryimport::folderAccessReportProvider.overrideWithValue(libraryimport::FolderAccessReport{{old}, {}}),
             folderReachPickerProvider.overrideWithValue([this](QString) -> QCoro::Task<std::optional<QString>> {
               // Counted before it throws or answers, so a failed choice counts as well.
               ++reachPicks;
               if (reachFails) throw std::runtime_error("no such folder");
               co_return reachAnswer;
             })};
    build();
  }
  std::shared_ptr<libraryimport::FolderGrants> grants;
  FolderGrant old;
  int reachPicks = 0;
  // Makes the picker throw, unlike an empty reachAnswer, which stands for a cancelled choice.
  bool reachFails = false;
  std::optional<QString> reachAnswer;
};

TEST_F(UnreachablePageTest, TheCardOffersToChooseTheFolderAgain) {
  buildWithReach();
  settle();
  ASSERT_TRUE(waitUntil([&] { return ctl()->state().missingCount() == 1; }));
  QWidget* c = card("m1");
  ASSERT_NE(c, nullptr);
  // A copy, so the entry stays valid even if the list is loaded again.
  const LibraryEntry entry = *ctl()->state().entryAt(0);
  ASSERT_EQ(entry.book.id, "m1");
  // The card's locate: the folder reach picker, not the locate picker.
  reachFails = true;
  // Set up before the failure is caused, so that its line lands in this test's own folder.
  test::ScopedAppLog log(dir.filePath("support"));
  QWidget* locate = c->findChild<QWidget*>("card-locate");
  ASSERT_NE(locate, nullptr);
  dynamic_cast<kit::VnPressable*>(locate)->activate();
  ASSERT_TRUE(toastSays("Couldn't look in that folder"));
  EXPECT_TRUE(toastSays("Try again."));
  EXPECT_EQ(reachPicks, 1);
  EXPECT_EQ(picks, 0);
  // The log is read from its files, so pending writes have to be finished first.
  diagnostics::AppLog::waitForWrites();
  bool logged = false;
  // Lines without a feature give an empty string and do not match. One matching line is enough.
  for (const auto& line : test::appLogLines(dir.filePath("support"))) logged |= line.value("feature", "") == "folder reach: choose again";
  EXPECT_TRUE(logged);
  // Choosing the new place moves the file there and the card is whole again.
  reachFails = false;
  writeFile("new/Moved/01.mp3", "12345");
  reachAnswer = dir.filePath("new");
  // Looked up again from the card shown now, because the card may have been rebuilt since the
  // failed try.
  locate = card("m1")->findChild<QWidget*>("card-locate");
  ASSERT_NE(locate, nullptr);
  dynamic_cast<kit::VnPressable*>(locate)->activate();
  ASSERT_TRUE(waitUntil([&] { return ctl()->state().missingCount() == 0; }));
  // Once the folder is chosen, it must also leave the list of folders out of reach, not only the
  // count of missing books.
  EXPECT_TRUE(rig.registry->read(folderReachProvider).isEmpty());
}

}  // namespace
}  // namespace vn::libraryscreen
