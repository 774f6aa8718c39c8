// Escape over the dialogs the book page opens, pressed where the focus is as
// a user would: the topmost dialog closes, the page behind stays, and a save
// after it still reaches the real library file.
#include <QLineEdit>
#include <QTemporaryDir>

#include "desktop/services/book/manage/chapter_editor.h"
#include "desktop/services/book/manage/db_chapter_editor.h"
#include "desktop/ui/kit/controls/vn_pressable.h"
#include "desktop/ui/kit/overlays/window_dialogs.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/storage/app_paths.h"
#include "tests/desktop/shell/shell_fixture.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/fixed_paths.h"
#include "tests/support/data_folder/new_library_file.h"
#include "tests/support/wait_until.h"

namespace vn::shell::test {
namespace {

using state::BookRoute;
using state::BookTab;
using vn::test::await;
using vn::test::waitUntil;

// A demo book the page shows, with rows of its own in the library file.
const QString kBook = QStringLiteral("pride-and-prejudice");

// A shell built over a real library file in a temporary folder, with one book and three chapters
// of its own. The chapter editor and the paths are overridden to work on that folder, so what a
// dialog saves can be read back through dao. Setup ends with the book page on top of the start
// page.
class DialogKeysTest : public ShellFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    paths->initBooksDir();
    db = vn::test::openNewLibrary(dir.filePath(QStringLiteral("library.sqlite")));
    // The aliasing constructor: dao points at a part of the database object but shares ownership
    // of the whole, so the database stays alive as long as dao, or a copy handed to the editor, is
    // held.
    dao = std::shared_ptr<db::BookDao>(db, &db->bookDao());
    const QDateTime added = QDateTime::fromMSecsSinceEpoch(1'714'557'600'000);
    await(db->insert(db->books(), db::BooksCompanion::insert(kBook, "Pride and Prejudice", "p0.mp3", 180'000, added)));
    // Ids and files count from 0, titles from 1: index 1 is chapter c1 in p1.mp3, titled "Chapter
    // 2".
    for (int i = 0; i < 3; ++i) {
      db::BookChaptersCompanion::InsertOptions options;
      options.chapterId = QString("c%1").arg(i);
      await(db->insert(db->bookChapters(), db::BookChaptersCompanion::insert(kBook, i, QString("Chapter %1").arg(i + 1),
                                                                           QString("p%1.mp3").arg(i), 60'000, options)));
    }
    bookmanage::ChapterEditorParts parts;
    parts.books = dao;
    // The callbacks capture their own copy of the shared pointer, not the fixture, so they stay
    // valid wherever the editor keeps them.
    parts.booksFolder = [paths = paths] { return paths->books(); };
    parts.resolve = [paths = paths](const std::optional<QString>& stored) { return paths->resolve(stored); };
    // The editor's outside questions get fixed answers: no phone job is ever live, and a move or
    // an edit of chapters sets nothing else going.
    parts.phoneJobLive = [](QString) -> QCoro::Task<bool> { co_return false; };
    parts.chaptersMoved = [](QString, std::vector<db::BookChapter>, std::vector<db::BookChapter>) -> QCoro::Task<void> {
      co_return;
    };
    parts.edited = [](QString, std::set<int>) {};
    // parts is moved from here and must not be read after this line.
    editor = std::make_shared<bookmanage::DbChapterEditor>(std::move(parts), bookmanage::ChapterSidecars::standard(paths));
    build({bookmanage::chapterEditorProvider.overrideWithValue(std::shared_ptr<bookmanage::ChapterEditor>(editor)),
           vn::test::pathsOverride(paths)});
    nav()->push(BookRoute{kBook, BookTab::chapters});
    // The page's controls need not be there at once, and the tests press them without a check of
    // their own, so setup waits for the menu button.
    ASSERT_TRUE(waitUntil([&] { return pressable("book-more") != nullptr; }));
  }
  // The window goes before the registry its widgets were built with, and the library file is
  // closed once both are gone.
  void TearDown() override {
    window.reset();
    registry.reset();
    await(db->close());
  }

  // Looks through the widgets of the whole application, so that one in a separate top-level
  // window, such as a popup, is found too. Hidden widgets of the same name are passed over; with
  // no visible match the answer is null.
  static kit::VnPressable* pressable(const QString& key) {
    for (QWidget* w : QApplication::allWidgets()) {
      if (w->objectName() != key || !w->isVisible()) continue;
      if (auto* p = dynamic_cast<kit::VnPressable*>(w)) return p;
    }
    return nullptr;
  }
  // Opens the book's menu and picks an entry; the menu button must be visible. A failed ASSERT
  // leaves just this helper and not the test, so the tests check for the dialog themselves
  // afterwards.
  void choose(const QString& key) {
    pressable("book-more")->activate();
    ASSERT_TRUE(waitUntil([&] { return pressable(key) != nullptr; })) << key.toStdString();
    pressable(key)->activate();
    QApplication::processEvents();
  }
  QWidget* dialog() { return kit::topWindowDialog(window.get()); }
  // Two entries in the history, the start page and the book: an Escape that also reached the page
  // and went back would leave one.
  bool onTheBookPage() {
    const auto* route = std::get_if<BookRoute>(&top());
    return route && route->bookId == kBook && registry->read(state::navigationProvider).size() == 2;
  }
  // Escape where a user's key goes: the focused widget, else the window.
  void escape() { press(Qt::Key_Escape); }
  // Reads the file again at each call, so it can be polled while a save is under way.
  QString storedTitle(int index) { return await(dao->chaptersFor(kBook)).at(size_t(index)).title; }
  QWidget* editRow(int index) { return shown(QString("chapter-edit-c%1").arg(index).toLatin1().constData()); }

  QTemporaryDir dir;
  // Initialised from dir, so it has to stay declared after it.
  std::shared_ptr<storage::AppPaths> paths = vn::test::pathsIn(dir.filePath("support"));
  std::shared_ptr<db::AppDatabase> db;
  std::shared_ptr<db::BookDao> dao;
  std::shared_ptr<bookmanage::DbChapterEditor> editor;
};

TEST_F(DialogKeysTest, EscapeInTheRenameDialogClosesItAndTheChapterListStays) {
  pressable("chapters-edit-toggle")->activate();
  ASSERT_TRUE(waitUntil([&] { return editRow(1) != nullptr; }));
  QTest::mouseClick(editRow(1), Qt::LeftButton, {}, editRow(1)->rect().center());
  ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
  // Nothing has been typed yet; the stored title is compared below to show that closing the dialog
  // saves nothing.
  escape();
  EXPECT_TRUE(waitUntil([&] { return dialog() == nullptr; })) << "Escape closes the dialog";
  EXPECT_TRUE(onTheBookPage()) << "and the page stays behind it";
  ASSERT_NE(editRow(1), nullptr) << "still editing";
  EXPECT_EQ(storedTitle(1), "Chapter 2");

  // Once more, and saved: the title reaches the library file.
  QTest::mouseClick(editRow(1), Qt::LeftButton, {}, editRow(1)->rect().center());
  ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
  auto* field = dialog()->findChild<QLineEdit*>();
  ASSERT_NE(field, nullptr);
  field->setText("The Ball");
  pressable("rename-chapter-save")->activate();
  // The save finishes in its own time, so the stored title is polled rather than read once.
  EXPECT_TRUE(waitUntil([&] { return storedTitle(1) == "The Ball"; }));
  EXPECT_TRUE(onTheBookPage());
}

TEST_F(DialogKeysTest, EscapeClosesEditInfoAndTheDeleteQuestionOverThePage) {
  // The second round needs the book and its page unharmed by the first: both dialogs are left
  // without confirming.
  for (const char* item : {"book-edit-info", "book-delete"}) {
    choose(item);
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; })) << item;
    escape();
    EXPECT_TRUE(waitUntil([&] { return dialog() == nullptr; })) << item;
    EXPECT_TRUE(onTheBookPage()) << item;
  }
  // Focus left behind the dialog: Escape still reaches the dialog, not the page.
  choose("book-edit-info");
  ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
  // Takes the focus out of the dialog by hand, so the key press starts from the shell behind it.
  shell->setFocus(Qt::OtherFocusReason);
  escape();
  EXPECT_TRUE(waitUntil([&] { return dialog() == nullptr; }));
  EXPECT_TRUE(onTheBookPage());
  EXPECT_EQ(await(dao->findById(kBook))->title, "Pride and Prejudice") << "nothing saved";
}

TEST_F(DialogKeysTest, EscapeOverADialogOverTheSettingsClosesOnlyTheDialog) {
  // The modal is opened first and the dialog second. The menu is driven by activate() and not by
  // mouse clicks, so the modal lying over the page does not get in its way.
  modal()->open(state::ShortcutsModalRequest{});
  QApplication::processEvents();
  choose("book-edit-info");
  ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
  escape();
  EXPECT_TRUE(waitUntil([&] { return dialog() == nullptr; }));
  EXPECT_TRUE(isOpen<state::ShortcutsModalRequest>(modalState())) << "the modal under it stays";
  // The dialog is gone, so the same key now belongs to the modal. Two presses take off two layers,
  // and the book page under them must survive both.
  escape();
  EXPECT_EQ(modalState(), nullptr);
  EXPECT_TRUE(onTheBookPage());
}

}  // namespace
}  // namespace vn::shell::test
