// The review step's editor and rows as real widgets offscreen, in the real
// dialog over the real add controller. The engine hands the controller a
// review set made by the test and the real analyzer reads it through probes
// the test answers when it opens the gate.
#include <QAccessible>
#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QScrollArea>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

#include "desktop/features/add/dialog/add_controls.h"
#include "desktop/features/add/dialog/add_dialog.h"
#include "desktop/services/add/import_engine/import_engine.h"
#include "desktop/services/add/import_index/import_index.h"
#include "desktop/services/add/import_settings/import_pickers.h"
#include "desktop/services/add/review/review_analyzer.h"
#include "desktop/state/navigation.h"
#include "desktop/ui/covers/book_cover.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "shared/core/audio_ingest/audio_probe.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/connection/connection.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/util/async/async_gate.h"
#include "shared/features/library_import/os_file_info.h"
#include "tests/desktop/features/library/screen_rig.h"
#include "tests/support/await_task.h"

namespace vn::add {
namespace {

using importscanner::ScanCandidate;
using importscanner::ScanFile;
using review::ReviewItem;
using review::ReviewSet;
using test::waitUntil;

// Describes a file without creating it. All files have the same size, so in a book of three each
// holds a third of the bytes, which the length estimate relies on. A part of 0 is the default for
// files outside part folders.
ScanFile audioFile(const QString& folder, const QString& name, int part = 0) {
  ScanFile f;
  f.path = folder + QLatin1Char('/') + name;
  f.name = name;
  f.size = 2000;
  f.part = part;
  return f;
}

// The id is title and folder name at once, and it comes back in keys such as "row-Pair" and
// "editor-Pair". Files are numbered from 1 with two digits, so the first is 01.mp3; with 0 files
// the audio list is empty and the test fills it.
ScanCandidate book(const QString& id, int files) {
  ScanCandidate c;
  c.id = id;
  c.title = id;
  c.folder = QStringLiteral("books/") + id;
  for (int i = 1; i <= files; ++i) c.audio.push_back(audioFile(c.folder, QStringLiteral("%1.mp3").arg(i, 2, 10, QLatin1Char('0'))));
  return c;
}

// Scans to the candidates of the test's set and reviews them as that set.
class HandedSetEngine : public importengine::ImportEngine {
 public:
  using ImportEngine::ImportEngine;
  // Called by scan() and again by review(), so every call has to build the same books. Whatever a
  // test captures in it must live as long as the engine.
  std::function<ReviewSet()> makeSet;
  std::shared_ptr<async::AsyncGate> scanGate;  // when set, the scan waits for it
  QCoro::Task<importscanner::ScanResult> scan(QStringList paths, importscanner::ScanCancelToken*,
                                              ScanProgressCallback) override {
    // The local copy keeps the gate alive through the wait, even if the member is replaced
    // meanwhile.
    auto gate = scanGate;
    // done is a signal, and a wait that starts after it was sent would miss it, so an open gate is
    // passed without waiting.
    if (gate && !gate->isOpen()) co_await qCoro(gate.get(), &async::AsyncGate::done);
    importscanner::ScanResult result;
    for (const auto& item : makeSet().items) result.candidates.push_back(item->candidate);
    importscanner::ScanRoot root;
    // paths must not be empty; open() drops exactly one.
    root.path = paths.front();
    result.roots.push_back(root);
    co_return result;
  }
  // The candidates handed in are ignored. The set may already hold checks, duplicates, merges or
  // split suggestions, which lets a test open the dialog in the middle of a decision.
  QCoro::Task<ReviewSet> review(std::vector<ScanCandidate>) override { co_return makeSet(); }
};

// The real dialog and controller over a database and an index in a temporary folder. Two gates,
// both closed at first, hold back the analyzer and the image picker, so a test decides when each
// goes on.
struct ReviewEditorTest : ::testing::Test, test::ScreenRig {
  std::shared_ptr<HandedSetEngine> engine;
  // What the probe of a path answers once the gate opens; other paths fail.
  std::map<QString, audioingest::AudioProbe> probes;
  std::shared_ptr<async::AsyncGate> analysis = std::make_shared<async::AsyncGate>();
  std::shared_ptr<async::AsyncGate> picker = std::make_shared<async::AsyncGate>();
  // Read only after the picker gate opens, so it can be set at any time before that. Without a
  // value the picker answers that nothing was chosen.
  std::optional<QString> picked;
  int pickerCalls = 0;
  // Counted after the gate, while pickerCalls is counted before it: a picker still open shows as
  // one more call than answers.
  int pickerAnswers = 0;
  AddAudiobookModal* modal = nullptr;
  // Declared before database, so it is destroyed after it and the folder outlives the database
  // object.
  QTemporaryDir temp;
  std::shared_ptr<db::AppDatabase> database;

  int filesPicks = 0;

  // Builds everything from the bottom up: probe, database, engine, registry, dialog, and at last
  // the drop that starts the flow. It returns with the review on screen, or at once when a scan
  // gate is given, as no review can come before that gate opens.
  void open(std::function<ReviewSet()> makeSet, QSize size = {1200, 900},
            std::shared_ptr<async::AsyncGate> scanGate = nullptr) {
    review::ReviewAnalyzer::Probe probe = [this](QString path, audioingest::CancelToken) -> QCoro::Task<audioingest::AudioProbe> {
      // A copy, so the gate lives on while this coroutine waits for it.
      auto gate = analysis;
      if (!gate->isOpen()) co_await qCoro(gate.get(), &async::AsyncGate::done);
      const auto found = probes.find(path);
      // A path without an entry stands for a file that can't be read: the exception surfaces where
      // the task is awaited.
      if (found == probes.end()) throw std::runtime_error("no such file");
      const audioingest::AudioProbe probe = found->second;  // a copy: co_return moves what it is given
      co_return probe;
    };
    const QString dbFile = QDir(temp.path()).filePath("library.sqlite");
    database = std::shared_ptr<db::AppDatabase>(
        std::make_unique<db::AppDatabase>(std::make_unique<db::WorkerConnection>([dbFile] { return dbFile; })));
    importengine::ImportEngine::Parts parts;
    const QString indexFile = QDir(temp.path()).filePath("import-index.json");
    parts.index = std::make_shared<importindex::ImportIndex>(database->bookDao(), [indexFile] { return indexFile; });
    parts.analyzer = std::make_shared<review::ReviewAnalyzer>(
        probe, nullptr, std::make_shared<libraryimport::NoOsFileInfo>(), review::ReviewAnalyzer::Fingerprint{});
    engine = std::make_shared<HandedSetEngine>(std::move(parts));
    // The set and the scan gate have to be in place before addDropped() below starts the scan.
    engine->makeSet = std::move(makeSet);
    engine->scanGate = scanGate;
    importsettings::FilesPicker files = [this]() -> QCoro::Task<QStringList> {
      ++filesPicks;
      co_return QStringList{};
    };
    importsettings::PathPicker pick = [this]() -> QCoro::Task<std::optional<QString>> {
      ++pickerCalls;
      // The gate of this one call: a test may put a new one in picker for the next pick, and this
      // call keeps to its own.
      auto gate = picker;
      if (!gate->isOpen()) co_await qCoro(gate.get(), &async::AsyncGate::done);
      ++pickerAnswers;
      co_return picked;
    };
    // The engine and both pickers are replaced while the registry is built, before anything reads
    // the controller. The pointer is converted first, since the engine's provider deals in the
    // base type.
    build({importengine::importEngineProvider.overrideWithValue(std::shared_ptr<importengine::ImportEngine>(engine)),
           importsettings::imagePickerProvider.overrideWithValue(pick),
           importsettings::audiobookFilesPickerProvider.overrideWithValue(files)},
          size);
    // The request is stored as well as the dialog shown, so the close callback has something to
    // clear. The flag is the same in both places; with true the dialog goes straight to the files
    // picker.
    registry->notifier(state::modalProvider)->open(state::AddAudiobookModalRequest{false});
    modal = show(new AddAudiobookModal(*registry, [this] { registry->notifier(state::modalProvider)->close(); }, false));
    // Starts the drop and goes on without waiting for it. Its progress is seen only through the
    // controller's state.
    diagnostics::runDetached(controller()->addDropped({QStringLiteral("books")}));
    if (scanGate) return;
    ASSERT_TRUE(waitUntil([&] { return review() != nullptr; }));
    QApplication::processEvents();
  }
  // The order matters. The gates open first so that waiting coroutines can finish, then the
  // analysis is waited out. The window goes before the registry, because the dialog holds a
  // reference to it, and the database is closed last, while its folder still exists.
  void TearDown() override {
    analysis->open();
    picker->open();
    // registry is null when a test ends before open() built it, and review() must not be called
    // then.
    if (registry) waitUntil([&] { return !review() || !review()->analyzing(); });
    window.reset();
    registry.reset();
    engine.reset();
    if (database) test::await(database->close());
  }
  std::shared_ptr<AddController> controller() { return registry->notifier(addControllerProvider); }
  // Null while the controller is in any other state, such as scanning. The state is replaced as
  // the flow goes on, so ask again after a change instead of keeping the pointer.
  const AddReview* review() { return stateAs<AddReview>(registry->read(addControllerProvider)); }
  // Needs a review to be present, as the pointer is used without a check.
  std::shared_ptr<ReviewItem> item(const QString& id) { return review()->reviewSet->byId(id); }
  // Opens the gate that holds the probes and returns once no item is being analyzed. Entries in
  // probes have to be made before this call.
  void finishAnalysis() {
    analysis->open();
    ASSERT_TRUE(waitUntil([&] { return review() && !review()->analyzing(); }));
    QApplication::processEvents();
  }
  QLineEdit* field(const QString& key) { return static_cast<QLineEdit*>(shown(key)); }
  // A missing widget, or one that is not a label, gives an empty string, so a wait on a text can
  // simply try again.
  QString text(const QString& key) {
    auto* label = qobject_cast<QLabel*>(shown(key));
    return label ? label->text() : QString();
  }
  // For buttons and other controls whose words are read from their accessible name and not from a
  // label.
  QString label(const QString& key) {
    auto* w = shown(key);
    return w ? w->accessibleName() : QString();
  }
  // Activates the control directly, without a mouse position, so it also works for one that is
  // scrolled out of view. The events run afterwards may rebuild widgets, so look them up again
  // after a press.
  void press(const QString& key) {
    auto* pressable = dynamic_cast<kit::VnPressable*>(shown(key));
    ASSERT_TRUE(pressable) << key.toStdString();
    pressable->activate();
    QApplication::processEvents();
  }
  // Options count from 0, from the first segment.
  void choose(const QString& key, int option) {
    auto* view = dynamic_cast<AddSegmentedView*>(shown(key));
    ASSERT_TRUE(view) << key.toStdString();
    view->option(option)->activate();
    QApplication::processEvents();
  }
  // A BMP: nobody opens these after the run, and it is written uncompressed in a
  // tenth of a PNG's time.
  void grab(const QString& name) { EXPECT_TRUE(window->grab().save(QDir(temp.path()).filePath(name + ".bmp"))); }
  // Writes a real image, in the format that the name's suffix asks for, and returns its full path.
  QString picture(const QString& name) {
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString path = QDir(temp.path()).filePath(name);
    EXPECT_TRUE(image.save(path));
    return path;
  }
};

TEST_F(ReviewEditorTest, ProtectedAndUnreadableItemsShowOnlyTheirHeaderAndTheirBox) {
  open([] {
    auto locked = book("Locked", 0);
    // Two spellings of one suffix. The text must name it once and in lower case, which is why
    // "(.aax)" is looked for at the end.
    locked.drm = {audioFile(locked.folder, "a.AAX"), audioFile(locked.folder, "b.aax")};
    locked.drm[0].path = locked.folder + "/a.aax";
    // The items keep the order of the candidates, so index 1 below is Gone and index 3 is Empty.
    auto set = ReviewSet::fromScan({locked, book("Gone", 2), book("Open", 1), book("Empty", 1)});
    importpreflight::CandidateCheck check;
    // Each of the two files gets an issue. The book counts as unreadable because none is left that
    // could be added.
    for (const auto& f : set.items[1]->candidate.audio) check.issues.push_back({f.path});
    check.onlineOnlyCount = 2;  // notes are not shown for a book that can't be added
    set.items[1]->check = check;
    importpreflight::CandidateCheck empty;
    // The only file of the book has the problem that it is empty, so the box can name that file
    // and its fault instead of speaking of the folder.
    empty.issues.push_back({set.items[3]->candidate.audio.front().path, importerrors::ImportProblem::empty});
    set.items[3]->check = empty;
    return set;
  });
  const struct {
    const char* id;
    const char* box;
    const char* heading;
    const char* body;  // none: not looked at
  } cases[] = {{"Locked", "decision-protected", "Protected file", nullptr},
               {"Gone", "decision-unreadable", "The files can't be read",
                "Every file in this folder is missing or empty, so there is nothing to add."},
               {"Empty", "decision-unreadable", "That file is empty", "01.mp3 has no audio in it (0 bytes)."}};
  for (const auto& c : cases) {
    controller()->focus(QString::fromLatin1(c.id));
    // The editor's key holds the book's id, so this waits for the right editor and not for the one
    // of the case before.
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("editor-") + c.id) != nullptr; })) << c.id;
    EXPECT_TRUE(shown("editor-cover"));
    EXPECT_EQ(text("editor-title"), c.id);
    EXPECT_EQ(text("editor-path"), QStringLiteral("books/") + c.id);
    EXPECT_TRUE(shown(c.box)) << c.id;
    EXPECT_EQ(texts("decision-heading"), QStringList{c.heading});
    if (c.body) {
      EXPECT_EQ(texts("decision-body"), QStringList{c.body}) << "a book of one file names that file's fault";
    }
    // Everything that would edit the book or decide about it has to be gone. The cover note is in
    // the list because the analyzer would otherwise offer a made cover for a book that can't be
    // added.
    for (const char* gone : {"change-cover", "note-line", "cover-note", "field-title", "field-author", "field-narrator",
                             "field-length", "editor-files", "file-list", "leave-out", "decision-duplicate"}) {
      EXPECT_FALSE(shown(gone)) << c.id << " " << gone;
    }
    EXPECT_EQ(shown(QStringLiteral("row-") + c.id)->findChild<QWidget*>("row-icon")->property("icon").toString(),
              "padlock");
  }
  // Open was third in the set but comes first in the list, ahead of the three books that can't be
  // added.
  EXPECT_EQ(texts("row-status"),
            (QStringList{"1 file", "Protected, can't be added", "Files can't be read", "Files can't be read"}));
  // The loop ended on Empty, so the protected book is brought back for its text and the picture.
  controller()->focus(QStringLiteral("Locked"));
  ASSERT_TRUE(waitUntil([&] { return shown("editor-Locked") != nullptr; }));
  EXPECT_TRUE(texts("decision-body").front().contains("(.aax)"));
  EXPECT_EQ(shown("row-Open")->findChild<QWidget*>("row-icon")->property("icon").toString(), "tick");
  grab("editor-protected");
}

TEST_F(ReviewEditorTest, ALongTitleAndPathAreCutAtTheEndOfTheirLastLine) {
  // trimmed() takes off the space after the last repeat, so the text can be compared exactly with
  // the label's.
  const QString longTitle = QStringLiteral("The Remarkably Long and Winding Chronicle of Everything ").repeated(6).trimmed();
  const QString longFolder = QStringLiteral("books/") + QStringLiteral("A Folder With Quite A Long Name/").repeated(14) +
                             QStringLiteral("Final");
  // Captured by copy, since the function is kept by the engine and called more than once.
  open([=] {
    auto c = book("Long", 2);
    c.title = longTitle;
    c.folder = longFolder;
    return ReviewSet::fromScan({c, book("Short", 1)});
  });
  const struct {
    const char* book;
    const char* key;
    QString full;
    int lines;  // the lines shown; 0 for the whole text on one line
  } cases[] = {{"Long", "editor-title", longTitle, 2},
               {"Long", "editor-path", longFolder, 3},
               {"Short", "editor-title", QStringLiteral("Short"), 0},
               {"Short", "editor-path", QStringLiteral("books/Short"), 0}};
  for (const auto& c : cases) {
    controller()->focus(QString::fromLatin1(c.book));
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("editor-") + c.book) != nullptr; })) << c.book;
    // Lets the layout finish, because the lines depend on the label's final width.
    QApplication::processEvents();
    auto* label = dynamic_cast<AddText*>(shown(c.key));
    ASSERT_TRUE(label) << c.book << " " << c.key;
    const QStringList lines = label->shownLines();
    const QString where = QStringLiteral("%1 %2: %3").arg(c.book, c.key, lines.join(QLatin1Char('|')));
    // text() keeps the whole string however little is drawn; only shownLines() is cut.
    EXPECT_EQ(label->text(), c.full) << where.toStdString();
    if (c.lines == 0) {
      EXPECT_EQ(lines, QStringList{c.full}) << where.toStdString();
    } else {
      ASSERT_EQ(lines.size(), c.lines) << where.toStdString();
      // U+2026 is the ellipsis. It may stand at the end of the last line only, which the loop
      // below checks for the lines before it.
      EXPECT_TRUE(lines.back().endsWith(QChar(0x2026))) << where.toStdString();
      for (const QString& line : lines.mid(0, c.lines - 1)) EXPECT_FALSE(line.contains(QChar(0x2026))) << where.toStdString();
      // What is shown is the text's start, cut only at the end.
      QString start = lines.join(QString());
      // Takes the ellipsis off, which is not part of the title or path.
      start.chop(1);
      QString full = c.full;
      // Spaces are removed on both sides because a line break can swallow one: "The" and
      // "Remarkably" on two lines join without it. full is a copy, as remove() changes the string
      // in place.
      EXPECT_TRUE(full.remove(QLatin1Char(' ')).startsWith(start.remove(QLatin1Char(' ')))) << where.toStdString();
    }
    // Every shown line gets its full height, and no more than those lines.
    const int lineHeight = label->fontMetrics().lineSpacing();
    // For two lines the height must be at least 2 and less than 3 line spacings: nothing is
    // clipped and no blank line is left.
    EXPECT_GE(label->contentsRect().height(), int(lines.size()) * lineHeight) << where.toStdString();
    EXPECT_LT(label->contentsRect().height(), int(lines.size() + 1) * lineHeight) << where.toStdString();
    for (const QString& line : lines)
      EXPECT_LE(label->fontMetrics().horizontalAdvance(line), label->contentsRect().width()) << where.toStdString();
  }
  controller()->focus(QStringLiteral("Long"));
  ASSERT_TRUE(waitUntil([&] { return shown("editor-Long") != nullptr; }));
  grab("editor-long-title");
}

// The probes are held back first, so the editor is seen before the analysis, typed into, and then
// seen again when the tags arrive.
TEST_F(ReviewEditorTest, TypedTextStaysWhileTheAnalyzerFillsUntouchedInputs) {
  open([] {
    auto c = book("Moon", 3);
    // The flag together with one protected file gives the note that 1 file is left out, while the
    // three mp3 files can still be added.
    c.flags.insert(importscanner::ScanFlag::drmSkipped);
    c.drm = {audioFile(c.folder, "extra.aax")};
    return ReviewSet::fromScan({c});
  });
  ASSERT_TRUE(waitUntil([&] { return field("field-title") != nullptr; }));
  audioingest::AudioProbe tags;
  tags.album = QStringLiteral("The Moon Book");
  tags.author = QStringLiteral("Ann Author");
  tags.durationMs = 3 * 3600'000;  // a third of the bytes: an estimate of 9 hours
  tags.hasAudio = true;
  // Only the first of the three files has an answer: 3 hours for 2000 of 6000 bytes scale to 3 x 3
  // = 9 hours. The narrator is left unset, which later brings up the help text under that field.
  probes[QStringLiteral("books/Moon/01.mp3")] = tags;

  EXPECT_FALSE(shown("narrator-help")) << "not before the analyzer has looked";
  EXPECT_EQ(text("field-length"), "Read when added");
  EXPECT_EQ(field("field-narrator")->placeholderText(), "Add reader (optional)");
  ASSERT_EQ(texts("note-text"), QStringList{"1 protected file is left out."});
  EXPECT_TRUE(shown("note-line")->property("warning").toBool());

  QLineEdit* title = field("field-title");
  title->setFocus();
  // Selected first, so the typed word replaces "Moon" instead of being added to it.
  title->selectAll();
  QTest::keyClicks(title, "Typed");
  EXPECT_EQ(item("Moon")->title, "Typed");
  EXPECT_EQ(text("editor-title"), "Typed") << "the header follows every keystroke";
  // The pointers are compared, not the texts: a new input in the same place would lose the caret
  // and the keyboard focus in the middle of a word.
  EXPECT_EQ(field("field-title"), title) << "the same input survives the rebuilds";
  EXPECT_TRUE(title->hasFocus());

  finishAnalysis();
  // The tags name "The Moon Book", but this field was touched and keeps its text. The author was
  // not, so the tag fills it.
  EXPECT_EQ(field("field-title")->text(), "Typed");
  EXPECT_EQ(field("field-author")->text(), "Ann Author");
  EXPECT_EQ(text("narrator-help"), "Not in the tags. Leave empty if you don't know.");
  EXPECT_EQ(text("field-length"), "about 9h, 3 files");
  EXPECT_EQ(texts("row-status"), QStringList{"3 files, about 9h"});
  EXPECT_EQ(texts("note-text").last(), "No cover found. Varnolet makes one.");
  grab("editor-analyzed");
}

TEST_F(ReviewEditorTest, SplitChoiceScissorsAndKeepAsOne) {
  open([] {
    auto set = ReviewSet::fromScan({book("Pair", 4), book("Plain", 9)});
    // The number is how many files stay in the first book. With 2 of 4 files, Dawn gets files 1 to
    // 2 and Dusk files 3 to 4.
    set.items[0]->splitSuggestion = review::SplitSuggestion{2, "Dawn", "Dusk"};
    return set;
  });
  ASSERT_TRUE(waitUntil([&] { return shown("decision-split") != nullptr; }));
  EXPECT_EQ(texts("decision-body"), QStringList{"The tags name two titles: Dawn (files 1 to 2) and Dusk (files 3 to 4)."});
  EXPECT_EQ(shown("row-Pair")->findChild<QWidget*>("row-icon")->property("icon").toString(), "scissors");

  // The first option accepts the suggested split, and the second book's title is then taken from
  // the suggestion.
  choose("split-choice", 0);
  ASSERT_TRUE(field("field-second-title"));
  EXPECT_EQ(field("field-second-title")->text(), "Dusk");
  EXPECT_EQ(text("split-line-text"), "Split into 2 books at file 3");
  ASSERT_TRUE(shown("split-band"));
  // The band has to lie between the last file of the first book and the first file of the second,
  // so below 02.mp3 and above 03.mp3.
  EXPECT_LT(shown("split-band")->y(), shown("file-books/Pair/03.mp3")->y());
  EXPECT_GT(shown("split-band")->y(), shown("file-books/Pair/02.mp3")->y());
  EXPECT_EQ(shown("row-Pair")->findChild<QWidget*>("row-icon")->property("icon").toString(), "tick");
  grab("editor-split");

  // Undoes the split completely: the field, the line, the band and the stored position must all
  // go.
  press("keep-as-one");
  EXPECT_FALSE(shown("field-second-title"));
  EXPECT_FALSE(shown("split-line-text"));
  EXPECT_FALSE(shown("split-band"));
  EXPECT_FALSE(item("Pair")->splitAt);

  controller()->focus(QStringLiteral("Plain"));
  ASSERT_TRUE(waitUntil([&] { return shown("editor-Plain") != nullptr; }));
  // At 40 for each file the nine would need 360, so the list stops at its limit and scrolls.
  EXPECT_EQ(shown("file-scroll")->height(), 300) << "nine files scroll beyond 300";
  EXPECT_FALSE(shown("split-at-0")) << "no scissors on the first row";
  // The key counts files from 0 while the text counts from 1: three files stay in the first book,
  // and the second starts at file 4.
  press("split-at-3");
  EXPECT_EQ(item("Plain")->splitAt, 3);
  // This book has no suggestion to take a title from, so the second title is made from the first.
  EXPECT_EQ(field("field-second-title")->text(), "Plain (part 2)");
  EXPECT_EQ(text("split-line-text"), "Split into 2 books at file 4");
}

TEST_F(ReviewEditorTest, DraggingAFileByItsHandleReordersTheBook) {
  open([] { return ReviewSet::fromScan({book("Three", 3)}); });
  ASSERT_TRUE(waitUntil([&] { return shown("file-list") != nullptr; }));
  EXPECT_EQ(text("files-summary"), "3 files");
  EXPECT_EQ(text("files-detail"), "in track order");
  EXPECT_EQ(shown("file-scroll")->height(), 120) << "40 for each file";
  QWidget* first = shown("file-books/Three/01.mp3");
  QWidget* last = shown("file-books/Three/03.mp3");
  QWidget* handle = first->findChild<QWidget*>("drag-handle");
  ASSERT_TRUE(handle);
  // The files lie below the fields: scrolled into view as a user would.
  auto* editor = qobject_cast<QScrollArea*>(shown("review-editor"));
  ASSERT_TRUE(editor);
  // A row outside the visible part of the scroll area is no place for mouse events.
  editor->ensureWidgetVisible(shown("editor-files"), 0, 0);
  QApplication::processEvents();

  // Pressing and moving on the name starts nothing.
  QWidget* name = first->findChild<QWidget*>("file-name");
  // QTest takes positions in the coordinates of the widget that gets the event. The target, 2
  // above the bottom of the last row, is therefore mapped to the screen and back into the name.
  const QPoint belowName = name->mapFromGlobal(last->mapToGlobal(QPoint(10, last->height() - 2)));
  QTest::mousePress(name, Qt::LeftButton, {}, name->rect().center());
  QTest::mouseMove(name, belowName);

  QTest::mouseRelease(name, Qt::LeftButton, {}, belowName);
  // Checked before the real drag, because the same movement from the handle does reorder the book.
  EXPECT_FALSE(item("Three")->reordered);

  const QPoint below = handle->mapFromGlobal(last->mapToGlobal(QPoint(10, last->height() - 2)));
  // The handle gets all three events, though the pointer ends far outside it over the last row.
  QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
  QTest::mouseMove(handle, below);
  QTest::mouseRelease(handle, Qt::LeftButton, {}, below);
  ASSERT_TRUE(waitUntil([&] { return text("files-detail") == "in the order you set"; }));
  QStringList order;
  for (const auto& f : item("Three")->files) order << f.name;
  // The first file lands behind the last one and the other two move up, keeping their order.
  EXPECT_EQ(order, (QStringList{"02.mp3", "03.mp3", "01.mp3"}));
  // Positions count from 1 and follow the new order, not the file's name.
  EXPECT_EQ(shown("file-books/Three/01.mp3")->findChild<QLabel*>("file-position")->text(), "3");
}

// The editor's cases in two groups of about the same length, each a CTest test of its own:
// together they are the longest test of the dialog's program.
struct ReviewDecisionsTest : ReviewEditorTest {};

TEST_F(ReviewDecisionsTest, AMergePrimaryListsBothFoldersReadOnlyAndKeepsSeparate) {
  open([] {
    auto set = ReviewSet::fromScan({book("Alpha", 2), book("Beta", 1)});
    // Alpha is the primary and Beta joins it. The merge is made before the dialog sees the set, so
    // the dialog opens on a merged book.
    set.merge(*set.items[0], {set.items[1]});
    return set;
  });
  ASSERT_TRUE(waitUntil([&] { return shown("files-summary") != nullptr; }));
  EXPECT_EQ(text("files-summary"), "2 folders joined");
  EXPECT_EQ(text("files-detail"), "3 files, in the order of the list");
  EXPECT_FALSE(shown("file-list")) << "not reorderable";
  EXPECT_TRUE(shown("file-books/Beta/01.mp3"));
  // A joined book can't be cut either; its files are only listed, until it is taken apart again.
  EXPECT_FALSE(shown("split-at-1"));
  EXPECT_EQ(texts("row-status"), (QStringList{"Merged into one book", "Merged into another book"}));
  press("keep-separate");
  // Beta is a book of its own again, so Alpha's summary falls back from 3 files to its own 2.
  EXPECT_FALSE(item("Beta")->mergedInto);
  EXPECT_EQ(text("files-summary"), "2 files");
  EXPECT_TRUE(shown("file-list"));
}

TEST_F(ReviewDecisionsTest, PartFoldersSplitByPartIntoTwoBooks) {
  open([] {
    auto c = book("Saga", 0);
    // The last argument is the part number. Two different numbers in one book are what offers the
    // split by part; the folder in the name is only what is shown.
    c.audio = {audioFile(c.folder, "Part 1/01.mp3", 1), audioFile(c.folder, "Part 1/02.mp3", 1),
               audioFile(c.folder, "Part 2/01.mp3", 2)};
    return ReviewSet::fromScan({c});
  });
  ASSERT_TRUE(waitUntil([&] { return shown("split-by-part") != nullptr; }));
  EXPECT_EQ(shown("file-scroll")->height(), 120);
  EXPECT_EQ(text("files-summary"), "2 part folders joined");
  EXPECT_EQ(text("files-detail"), "Part 1 to Part 2, 3 files, in folder then track order");
  // The key keeps the path with its slash, while the shown name joins folder and file with a
  // backslash.
  EXPECT_EQ(shown("file-books/Saga/Part 2/01.mp3")->findChild<QLabel*>("file-name")->text(), "Part 2\\01.mp3");
  press("split-by-part");
  // The single item has been replaced by two, one for each part. An assertion, as the titles make
  // no sense otherwise.
  ASSERT_EQ(review()->reviewSet->items.size(), 2u);
  EXPECT_EQ(texts("row-title"), (QStringList{"Saga (Part 1)", "Saga (Part 2)"}));
}

TEST_F(ReviewDecisionsTest, APickedCoverChangesTheButtonAndTheNoteAndALatePickIsIgnored) {
  const QString chosen = picture("mine.png");
  // Files that read as audio: a lone file that does not can't be added at all.
  probes[QStringLiteral("books/First/01.mp3")] = audioingest::AudioProbe{};
  probes[QStringLiteral("books/Second/01.mp3")] = audioingest::AudioProbe{};
  open([] { return ReviewSet::fromScan({book("First", 1), book("Second", 1)}); });
  // The analysis has to be over before the note about a missing cover can be expected.
  finishAnalysis();
  ASSERT_TRUE(waitUntil([&] { return shown("editor-First") != nullptr; }));
  EXPECT_EQ(label("change-cover"), "Add cover");
  EXPECT_EQ(texts("note-text"), QStringList{"No cover found. Varnolet makes one."});

  picked = chosen;
  press("change-cover");
  // The picker has been called but waits at its gate, so up to here nothing has changed in the
  // book.
  ASSERT_EQ(pickerCalls, 1);
  picker->open();
  ASSERT_TRUE(waitUntil([&] { return item("First")->picture == chosen; }));
  QApplication::processEvents();
  EXPECT_EQ(label("change-cover"), "Change cover");
  EXPECT_TRUE(texts("note-text").isEmpty());
  // Both the editor and the row in the list must show the picked file, as they draw their covers
  // apart.
  EXPECT_EQ(static_cast<covers::BookCover*>(shown("editor-cover"))->content(), covers::BookCover::Content::file);
  EXPECT_EQ(static_cast<covers::BookCover*>(shown("row-First")->findChild<QWidget*>("row-cover"))->content(),
            covers::BookCover::Content::file);

  // The editor of the second book goes away while its picker is open.
  picker = std::make_shared<async::AsyncGate>();
  controller()->focus(QStringLiteral("Second"));
  ASSERT_TRUE(waitUntil([&] { return shown("editor-Second") != nullptr; }));
  press("change-cover");
  controller()->focus(QStringLiteral("First"));
  // The second editor must really be gone before the picker answers; otherwise the pick would not
  // be late.
  ASSERT_TRUE(waitUntil([&] { return shown("editor-First") != nullptr && !shown("editor-Second"); }));
  picker->open();
  // Waits for the answer itself. Without this the check below could pass simply because the pick
  // had not come back yet. picked still holds a path, so a pick wrongly applied would show.
  ASSERT_TRUE(waitUntil([&] { return pickerAnswers == 2; }));
  QApplication::processEvents();
  EXPECT_FALSE(item("Second")->picture);
}

TEST_F(ReviewDecisionsTest, KeysDecisionsAndLeavingOut) {
  open([] {
    auto set = ReviewSet::fromScan({book("Again", 2), book("Other", 1)});
    // An empty DuplicateInfo is enough: its presence makes the book a duplicate.
    set.items[0]->duplicate = review::DuplicateInfo{};
    return set;
  });
  ASSERT_TRUE(waitUntil([&] { return shown("decision-duplicate") != nullptr; }));
  EXPECT_EQ(texts("row-status"), (QStringList{"Already in your library", "1 file"}));
  EXPECT_EQ(shown("row-Again")->findChild<QWidget*>("row-icon")->property("icon").toString(), "info");
  QWidget* list = shown("review-list");
  // The list has the keyboard from the start, so Enter works without a click.
  ASSERT_TRUE(list->hasFocus());
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_TRUE(field("field-title")->hasFocus()) << "Enter moves to the editor's title";

  // Option 1 is adding the book again. It settles the question, so the icon goes from "info" to
  // "tick".
  choose("duplicate-choice", 1);
  EXPECT_EQ(item("Again")->dupChoice, review::DupChoice::addAgain);
  EXPECT_EQ(texts("row-status").front(), "Will be added again");
  EXPECT_EQ(shown("row-Again")->findChild<QWidget*>("row-icon")->property("icon").toString(), "tick");
  EXPECT_EQ(dynamic_cast<AddSegmentedView*>(shown("duplicate-choice"))->selected(), 1);

  EXPECT_EQ(label("leave-out"), "Leave out of this import");
  press("leave-out");
  EXPECT_FALSE(item("Again")->included);
  EXPECT_EQ(label("leave-out"), "Include in this import");
  EXPECT_EQ(texts("row-status").front(), "Left out of this import");
  EXPECT_EQ(shown("row-Again")->findChild<QWidget*>("row-icon")->property("icon").toString(), "left-out");
  // Counts the books that will be added: with Again left out only Other remains, and taking it
  // back in gives 2.
  EXPECT_EQ(label("review-add"), "Add 1 audiobook");
  press("leave-out");
  EXPECT_EQ(label("review-add"), "Add 2 audiobooks");

  window->resize(1000, 800);
  // The narrower window switches the dialog to its compact layout, and the panel's width tells
  // when that has happened.
  ASSERT_TRUE(waitUntil([&] { return shown("review-panel") && shown("review-panel")->width() == 250; }));
  EXPECT_EQ(shown("editor-cover")->width(), 84) << "the compact header cover";
  EXPECT_EQ(shown("row-cover")->width(), 32);
  EXPECT_EQ(shown("file-scroll")->height(), 80) << "two files still get 80";
  const QWidget* titleCell = shown("field-title-cell");
  const QWidget* authorCell = shown("field-author-cell");
  // Meaningful only because both cells are laid out in the same editor; side by side they would
  // share their y.
  EXPECT_GT(authorCell->y(), titleCell->y()) << "one under the other in the compact layout";
}

TEST_F(ReviewDecisionsTest, ListKeysAndClicksMoveFocusAndSelection) {
  open([] {
    auto set = ReviewSet::fromScan({book("Dup", 1), book("Ready A", 1), book("Ready B", 1)});
    set.items[0]->duplicate = review::DuplicateInfo{};
    // The question is answered already, yet the book stays under "Needs a decision". That gives
    // the list two groups for the keys to cross.
    set.items[0]->dupChoice = review::DupChoice::addAgain;
    return set;
  });
  QWidget* list = shown("review-list");
  ASSERT_TRUE(list && list->hasFocus());
  EXPECT_EQ(review()->focusId, "Dup");
  EXPECT_EQ(texts("group-label"), (QStringList{"Needs a decision", "Ready"}));
  // Asks for the row anew each time, because a row may be rebuilt when the focus moves.
  const auto accessible = [&](const QString& id) { return QAccessible::queryAccessibleInterface(shown("row-" + id)); };
  ASSERT_TRUE(accessible("Dup"));
  EXPECT_EQ(accessible("Dup")->role(), QAccessible::ListItem);
  EXPECT_TRUE(accessible("Dup")->state().selectable);
  EXPECT_TRUE(accessible("Dup")->state().selected) << "the focused row is the selected element";
  EXPECT_FALSE(accessible("Ready A")->state().selected);
  EXPECT_EQ(accessible("Dup")->text(QAccessible::Name), "Dup, Will be added again");
  QTest::keyClick(shown("review-list"), Qt::Key_Up);
  EXPECT_EQ(review()->focusId, "Dup") << "Up on the first row keeps the focus";
  QTest::keyClick(shown("review-list"), Qt::Key_Down);
  EXPECT_EQ(review()->focusId, "Ready A") << "Down crosses from one group into the next";
  EXPECT_TRUE(shown("editor-Ready A"));
  // Two presses from Ready A: the first reaches Ready B and the second has nowhere further to go.
  QTest::keyClick(shown("review-list"), Qt::Key_Down);
  QTest::keyClick(shown("review-list"), Qt::Key_Down);
  EXPECT_EQ(review()->focusId, "Ready B") << "Down on the last row keeps the focus";

  // Delete leaves out the book in focus, and Backspace, pressed on the same book, takes it in
  // again: 3 books, then 2, then 3.
  QTest::keyClick(shown("review-list"), Qt::Key_Delete);
  EXPECT_FALSE(item("Ready B")->included);
  EXPECT_EQ(label("review-add"), "Add 2 audiobooks");
  QTest::keyClick(shown("review-list"), Qt::Key_Backspace);
  EXPECT_TRUE(item("Ready B")->included);
  EXPECT_EQ(label("review-add"), "Add 3 audiobooks");

  QWidget* other = shown("row-Ready A");
  // The selection was empty, so the focused Ready B goes in first and the clicked row after it.
  // Two selected books bring up the merge bar.
  QTest::mouseClick(other, Qt::LeftButton, Qt::ControlModifier, other->rect().center());
  QApplication::processEvents();
  EXPECT_EQ(review()->selection, (QStringList{"Ready B", "Ready A"}));
  EXPECT_EQ(texts("merge-count"), QStringList{"2 selected"});
  EXPECT_EQ(label("merge-selection"), "Merge into one book");
  // Looked up again, since the row from before the click may have been replaced.
  other = shown("row-Ready A");
  QTest::mouseClick(other, Qt::LeftButton, Qt::ShiftModifier, other->rect().center());
  QApplication::processEvents();
  EXPECT_EQ(review()->selection, QStringList{"Ready B"}) << "Shift toggles like Control";
  // One book can't be merged with itself, so the bar goes as soon as the selection falls below
  // two.
  EXPECT_FALSE(shown("merge-bar"));
  other = shown("row-Dup");
  // A click without a modifier empties the selection and moves the focus to the clicked row.
  QTest::mouseClick(other, Qt::LeftButton, {}, other->rect().center());
  QApplication::processEvents();
  EXPECT_TRUE(review()->selection.isEmpty());
  EXPECT_EQ(review()->focusId, "Dup");
  EXPECT_TRUE(shown("review-list")->hasFocus()) << "a click gives the keyboard focus to the list";
}

TEST_F(ReviewDecisionsTest, ClosingWhileScanningKeepsTheScanAndALaterPickOpensThePicker) {
  auto scanGate = std::make_shared<async::AsyncGate>();
  // With a gate for the scan, open() returns while the flow is still scanning.
  open([] { return ReviewSet::fromScan({book("Late", 1)}); }, {1200, 900}, scanGate);
  ASSERT_TRUE(waitUntil([&] { return stateAs<AddScanning>(registry->read(addControllerProvider)) != nullptr; }));
  press("modal-close");
  EXPECT_EQ(registry->read(state::modalProvider), nullptr) << "the dialog closed";
  EXPECT_TRUE(stateAs<AddScanning>(registry->read(addControllerProvider))) << "the scan goes on";
  // The dialog is destroyed while the scan still waits. The scan belongs to the controller in the
  // registry, so it must survive this.
  delete modal;
  modal = nullptr;

  scanGate->open();
  // The review arrives with no dialog on screen; only the controller's state shows it.
  ASSERT_TRUE(waitUntil([&] { return review() != nullptr; })) << "the scan still ends in a review";
  registry->notifier(state::modalProvider)->open(state::AddAudiobookModalRequest{true});
  // A second dialog over the same controller, this time asked to open the picker. filesPicks
  // counts that call, which must come although the controller still holds the first scan's review.
  modal = show(new AddAudiobookModal(*registry, [this] { registry->notifier(state::modalProvider)->close(); }, true));
  ASSERT_TRUE(waitUntil([&] { return filesPicks == 1; })) << "the flow is not busy any more, so the picker opens";
}

}  // namespace
}  // namespace vn::add
