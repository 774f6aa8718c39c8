// Library cards on real widgets offscreen: overlays by state, the grey cover
// of a missing book, the cover picture's choice, the glyphs, the play button
// and the keys a card keeps.
#include <QEnterEvent>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "desktop/data/repositories/mock_library.h"
#include "desktop/features/library/library_card.h"
#include "desktop/features/library/library_view_prefs.h"
#include "desktop/ui/covers/book_cover.h"
#include "desktop/ui/covers/cover_template_catalog.h"
#include "desktop/ui/kit/motion/fade_toggle.h"
#include "tests/desktop/app/hand_fed_jobs.h"
#include "tests/desktop/features/library/screen_rig.h"
#include "tests/support/send_hover.h"
#include "tests/support/stepped_animation.h"

namespace vn::libraryscreen {
namespace {

using desktoplibrary::FileProblem;
using desktoplibrary::FileState;
using desktoplibrary::MissingReason;
using repositories::TranscriptStatus;
using Kind = GlyphSpec::Kind;

// A present, unstarted book with the default file state and no transcript; each test changes just
// the fields it is about.
LibraryEntry entryOf(const QString& id, const QString& title = "Middlemarch") {
  LibraryEntry e;
  e.book.id = id;
  e.book.title = title;
  e.book.author = "George Eliot";
  e.book.duration = std::chrono::hours(3);
  return e;
}

using test::sendHover;

// Also runs the event loop, so work posted by the hover is done on return. Tests that step a fade
// by hand call sendHover instead, since a running loop could move the animation on.
void hover(QWidget* w, bool on) {
  sendHover(w, on);
  QApplication::processEvents();
}

struct CardTest : ::testing::Test, test::ScreenRig {
  // Shared with the provider override in SetUp, so a test can push jobs into the same object that
  // the glyph listens to.
  std::shared_ptr<app::HandFedJobs> jobs = std::make_shared<app::HandFedJobs>();
  std::shared_ptr<repositories::MockNowPlayingController> player =
      std::make_shared<repositories::MockNowPlayingController>(false);
  // Each callback adds its name and index here, in order. Members of this class are destroyed
  // before those of ScreenRig, so cards that outlived the test body would report into a dead
  // vector; hence the reset in TearDown.
  std::vector<std::pair<QString, int>> events;
  // Has to run build before any card is made, because card() and the tests dereference the
  // registry.
  void SetUp() override {
    build({repositories::transcriptionServiceProvider.overrideWithValue(jobs),
           repositories::nowPlayingControllerProvider.overrideWithValue(player)});
  }
  // The cards report to `events` until they go.
  void TearDown() override { window.reset(); }
  // Builds a card whose callbacks all write to events, and shows it in a holder of its own. Locate
  // and menu are given no index and are recorded with 0, so tests look at their name alone.
  LibraryCoverCard* card(CardInputs inputs) {
    CardCallbacks cb;
    cb.onActivate = [this](int i) { events.emplace_back("activate", i); };
    cb.onCircle = [this](int i) { events.emplace_back("circle", i); };
    cb.onLocate = [this](const LibraryEntry&) { events.emplace_back("locate", 0); };
    cb.onMenu = [this](const LibraryEntry&, QPoint) { events.emplace_back("menu", 0); };
    // Returns true to tell the card that the key was handled.
    cb.onKey = [this](int i, QKeyEvent* e) {
      events.emplace_back("key:" + QKeySequence(e->key()).toString(), i);
      return true;
    };
    // One callback covers both directions; the flag tells a card taking its index from one giving
    // it up.
    cb.onFocusNode = [this](int i, QWidget*, bool attached) { events.emplace_back(attached ? "attach" : "release", i); };
    auto* holder = new QWidget;
    auto* c = new LibraryCoverCard(*registry, inputs, cb, holder);
    show(holder);
    hover(c, false);  // the offscreen pointer may start over the window
    return c;
  }
  bool visible(const char* key) const { return shown(QString::fromLatin1(key)) != nullptr; }
};

TEST_F(CardTest, OverlaysFollowHoverAndSelection) {
  auto* c = card({.entry = entryOf("b1"), .index = 3, .size = 180});
  EXPECT_EQ(c->objectName(), "library-card-b1");
  EXPECT_EQ(c->accessibleName(), "Middlemarch by George Eliot");
  // The height is the cover's 180 plus 84, or 264, with kCardBleed added on both sides. The
  // loading skeletons have the same 180 by 264 without the bleed.
  EXPECT_EQ(c->size(), QSize(int(180 + 2 * kCardBleed), int(180 + 84 + 2 * kCardBleed)));
  EXPECT_FALSE(visible("card-select"));
  EXPECT_FALSE(visible("cover-play"));
  hover(c, true);
  EXPECT_TRUE(visible("card-select"));
  ASSERT_TRUE(visible("cover-play"));
  EXPECT_EQ(find("cover-play")->toolTip(), "Play Middlemarch");
  EXPECT_EQ(find("card-select")->toolTip(), "Select Middlemarch");
  // QTest hands the event to the widget it is given, so the overlays lying on the card do not take
  // this click.
  QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(100, 100));
  EXPECT_EQ(events.back(), std::make_pair(QString("activate"), 3));
  QTest::mouseClick(find("card-select"), Qt::LeftButton, {}, QPoint(16, 16));
  // Looks at the last event, so a click on the circle that also went on to activate the card would
  // fail here.
  EXPECT_EQ(events.back(), std::make_pair(QString("circle"), 3));
  QTest::mouseClick(c, Qt::RightButton, {}, QPoint(100, 100));
  EXPECT_EQ(events.back().first, "menu");
}

TEST_F(CardTest, SelectedCardShowsRingAndFilledCircleWithoutPlay) {
  // The index is left out, as this test reads no events.
  auto* c = card({.entry = entryOf("b1"), .size = 160, .selected = true, .selecting = true});
  ASSERT_TRUE(visible("card-selected-ring"));
  EXPECT_TRUE(visible("card-select"));
  EXPECT_EQ(find("card-select")->toolTip(), "Deselect Middlemarch");
  // The ring stands 5 px outside the cover on every side.
  const QRect ring = find("card-selected-ring")->geometry();
  // geometry() is relative to the parent, so comparing the two rectangles relies on ring and cover
  // having the same parent.
  const QRect cover = find("library-cover")->geometry();
  EXPECT_EQ(ring.adjusted(5, 5, -5, -5), cover);
  // Hovering showed the play button on the unselected card above; with selecting and selected set
  // it has to stay away.
  hover(c, true);
  EXPECT_FALSE(visible("cover-play"));
}

TEST_F(CardTest, MissingBookIsGreyWithPillOrLocate) {
  auto missing = entryOf("m1");
  missing.fileState = FileState::missing;
  missing.isNew = true;
  // The reason and path come from the first file that failed; the drive is what is missing here,
  // not the file alone.
  missing.firstProblem = FileProblem{.path = "E:\\Books\\m.mp3", .reason = MissingReason::driveNotConnected};
  auto* m = card({.entry = missing, .size = 160});
  // A control for the grey measurement: the same cover size with a present book has to score low,
  // or a high share on the missing one would prove little. It needs its own show() because its
  // parent is already visible.
  auto* plain = new LibraryCoverCard(*registry, {.entry = entryOf("ok"), .size = 160}, {}, m->parentWidget());
  plain->move(300, 0);
  plain->show();
  QApplication::processEvents();

  // The upper half of the cover, above the pill.
  const QRect top{int(kCardBleed), int(kCardBleed), 160, 80};
  EXPECT_GT(test::greyShare(m->grab(top).toImage()), 0.95);
  EXPECT_LT(test::greyShare(plain->grab(top).toImage()), 0.5);
  EXPECT_FALSE(visible("new-badge"));  // a missing book shows no New badge
  EXPECT_TRUE(visible("missing-pill"));
  EXPECT_FALSE(visible("card-locate"));
  // Pill and Locate button take turns: the pill at rest, the button under the pointer.
  hover(m, true);
  EXPECT_TRUE(visible("card-locate"));
  EXPECT_FALSE(visible("missing-pill"));
  // Searched from the card itself, because a second card in the same window can hold overlays of
  // the same name.
  EXPECT_EQ(m->findChild<QWidget*>("card-locate")->toolTip(), "Locate the folder Middlemarch is in");
  // Null means that the card has no such widget at all, which is stricter than the widget being
  // hidden.
  EXPECT_EQ(m->findChild<QWidget*>("cover-play"), nullptr);
  QTest::mouseClick(find("card-locate"), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(events.back().first, "locate");
}

TEST_F(CardTest, MissingBookWhileSelectingKeepsThePill) {
  auto missing = entryOf("m1");
  missing.fileState = FileState::missing;
  // No firstProblem is set, so the pill has to cope with a missing book whose reason is unknown.
  // With selecting and unreachable set, the hover below does not swap it for Locate.
  auto* m = card({.entry = missing, .size = 160, .selecting = true, .unreachable = true});
  hover(m, true);
  EXPECT_TRUE(visible("missing-pill"));
  EXPECT_FALSE(visible("card-locate"));
}

TEST_F(CardTest, NewBadgeOnAPresentBook) {
  auto fresh = entryOf("n1");
  fresh.isNew = true;
  card({.entry = fresh, .size = 160});
  EXPECT_TRUE(visible("new-badge"));
}

// Some paintings set the title at the top, where the badge's corner is: the
// badge then moves out of the title's way, on every painting.
TEST_F(CardTest, TheNewBadgeStandsClearOfTheGeneratedCoversTitle) {
  // Each template is tried with a title of 4 characters and one of 53, since the length changes
  // how much room the title takes.
  for (const covers::CoverTemplate& tpl : covers::CoverTemplateCatalog::all()) {
    for (const QString& title : {QString("Emma"), QString("The Tenant of Wildfell Hall, a Novel in Three Volumes")}) {
      auto fresh = entryOf("n-" + tpl.storageId, title);
      fresh.isNew = true;
      fresh.book.coverTemplateId = tpl.storageId;
      auto* c = card({.entry = fresh, .size = 160});
      auto* badge = c->findChild<QWidget*>("new-badge");
      auto* set = c->findChild<QWidget*>("cover-label-title");
      // Both pointers are dereferenced below, so the test stops here when a template has no title
      // label or the card no badge. The template id says which one.
      ASSERT_TRUE(badge && set) << tpl.storageId.toStdString();
      // Badge and title can sit under different parents, so both rectangles are mapped to the
      // card's coordinates before they are compared.
      const QRect badgeRect(badge->mapTo(c, QPoint()), badge->size());
      const QRect titleRect(set->mapTo(c, QPoint()), set->size());
      EXPECT_FALSE(badgeRect.intersects(titleRect)) << tpl.storageId.toStdString() << ", " << title.toStdString();
    }
  }
}

TEST_F(CardTest, KeysAndFocusNodes) {
  auto* c = card({.entry = entryOf("k"), .index = 7, .size = 160, .tabStop = true});
  // The card announces itself with its index as soon as it is built, before it has had focus.
  EXPECT_EQ(events.front(), std::make_pair(QString("attach"), 7));
  c->setFocus();
  // The card handles Shift+F10 itself by opening the menu. F10 without Shift, like Return, goes to
  // onKey with the card's index.
  QTest::keyClick(c, Qt::Key_F10, Qt::ShiftModifier);
  EXPECT_EQ(events.back().first, "menu");
  QTest::keyClick(c, Qt::Key_F10);
  EXPECT_EQ(events.back(), std::make_pair(QString("key:F10"), 7));
  QTest::keyClick(c, Qt::Key_Return);
  EXPECT_EQ(events.back().first, "key:Return");
  c->setIndex(8);
  // The old index is released before the new one is attached. An owner that keeps its cards by
  // index relies on this order to drop entry 7 and then fill entry 8.
  EXPECT_EQ(events[events.size() - 2], std::make_pair(QString("release"), 7));
  EXPECT_EQ(events.back(), std::make_pair(QString("attach"), 8));
}

// Uses EXPECT rather than ASSERT because a gtest ASSERT returns without a value, which a function
// returning a QString does not allow.
QString writePng(const QTemporaryDir& dir, const char* name) {
  QImage image(32, 32, QImage::Format_RGB32);
  image.fill(Qt::red);
  const QString path = dir.filePath(name);
  EXPECT_TRUE(image.save(path));
  return path;
}

TEST_F(CardTest, CoverPictureChoice) {
  QTemporaryDir dir;
  const QString png = writePng(dir, "cover.png");
  const QString corrupt = dir.filePath("broken.jpg");
  QFile f(corrupt);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The file exists and has a picture's suffix but cannot be decoded, so a check for existence
  // alone would choose wrongly.
  f.write("not a picture at all");
  f.close();
  auto* holder = new QWidget;
  // Makes a fresh cover for each pair of template and path and reports what it settled on. The
  // holder owns these covers, and deleting it at the end frees them together.
  const auto contentOf = [&](std::optional<QString> templateId, std::optional<QString> path) {
    Book book = entryOf("c").book;
    book.coverTemplateId = std::move(templateId);
    book.coverPath = std::move(path);
    auto* cover = dynamic_cast<covers::BookCover*>(makeLibraryCover(book, 120, holder));
    return cover->content();
  };
  using Content = covers::BookCover::Content;
  // A known template wins over the file. An unknown template id counts as none, so the file is
  // used; a file that is broken or gone falls back to a generated cover.
  EXPECT_EQ(contentOf(std::nullopt, png), Content::file);
  EXPECT_EQ(contentOf(QString("ember_grid"), png), Content::generated);
  EXPECT_EQ(contentOf(QString("no_such_template"), png), Content::file);
  EXPECT_EQ(contentOf(std::nullopt, corrupt), Content::generated);
  EXPECT_EQ(contentOf(std::nullopt, dir.filePath("gone.png")), Content::generated);
  delete holder;
}

TEST(TranscriptGlyph, FirstMatchWins) {
  // The entry is changed step by step below, so each expectation depends on the state left by the
  // lines before it.
  auto entry = entryOf("g");
  const TranscriptionJob running{.bookId = "g", .progress = 0.666, .status = TranscriptStatus::running};
  EXPECT_EQ(TranscriptGlyph::of(entry, std::nullopt, std::nullopt, false), GlyphSpec{});
  // The last argument says whether the book is queued; it decides only when nothing stronger
  // applies.
  EXPECT_EQ(TranscriptGlyph::of(entry, std::nullopt, std::nullopt, true).key, "glyph-queued");
  // A running job wins over the queued flag. 0.666 is rounded to 67, both in the tooltip and in
  // the ring's percent.
  const auto ring = TranscriptGlyph::of(entry, running, std::nullopt, true);
  EXPECT_EQ(ring.key, "glyph-running");
  EXPECT_EQ(ring.tooltip, "Transcribing, 67%");
  EXPECT_EQ(ring.percent, 67);
  entry.book.transcript = TranscriptStatus::partial;
  // A partial transcript also wins over the queued flag, and without a job to read progress from
  // it shows 0%.
  EXPECT_EQ(TranscriptGlyph::of(entry, std::nullopt, std::nullopt, true).tooltip, "Partly transcribed, 0%");
  const TranscriptionJob half{.bookId = "g", .progress = 0.5, .status = TranscriptStatus::paused};
  // The job in the third place supplies progress for the partial mark; its own paused status does
  // not turn the glyph into glyph-paused.
  EXPECT_EQ(TranscriptGlyph::of(entry, std::nullopt, half, false).key, "glyph-partial");
  entry.transcriptReady = true;
  // A finished transcript comes first of all, even with a running job, a partial one and the
  // queued flag present.
  EXPECT_EQ(TranscriptGlyph::of(entry, running, half, true),
            (GlyphSpec{Kind::quote, "glyph-synced", "Transcript synced", 0, 0}));

  struct Case {
    TranscriptStatus status;
    const char* key;
    const char* tooltip;
  } marks[] = {
      {TranscriptStatus::running, "glyph-running", "Transcribing, 40%"},
      {TranscriptStatus::paused, "glyph-paused", "Transcription paused at 40%"},
      {TranscriptStatus::queued, "glyph-queued", "Waiting to transcribe"},
      {TranscriptStatus::failed, "glyph-failed", "Transcription stopped"},
      {TranscriptStatus::synced, "", "Transcript synced"},
      {TranscriptStatus::partial, "", ""},
  };
  for (const auto& m : marks) {
    // A mark depends on the job alone, here at 40% for each status. Synced gives a tooltip without
    // a key, and partial gives neither.
    const auto spec = ActiveTranscriptGlyph::mark({.bookId = "g", .progress = 0.4, .status = m.status});
    EXPECT_EQ(spec.key, m.key);
    EXPECT_EQ(spec.tooltip, m.tooltip);
  }
  // A job for another book is filtered out, so a glyph reacts to jobs of its own book.
  EXPECT_EQ(ActiveTranscriptGlyph::watchFor(running, "other"), std::nullopt);
  EXPECT_EQ(ActiveTranscriptGlyph::watchFor(running, "g"), running);
}

TEST_F(CardTest, GlyphFollowsActiveJobAndQueuedIds) {
  auto* holder = new QWidget;
  auto* glyph = static_cast<GlyphView*>(makeTranscriptGlyph(*registry, entryOf("q"), holder));
  show(holder);
  EXPECT_EQ(glyph->spec().kind, Kind::none);
  // The queued ids take effect at once, which is why no wait is needed here, unlike the job stream
  // below.
  registry->notifier(libraryQueuedIdsProvider)->add({"q"});
  EXPECT_EQ(glyph->objectName(), "glyph-queued");
  EXPECT_EQ(glyph->toolTip(), "Waiting to transcribe");
  // The book is still in the queued ids, so this also shows that an active job replaces the queued
  // mark.
  jobs->active->add(TranscriptionJob{.bookId = "q", .progress = 0.25, .status = TranscriptStatus::paused});
  ASSERT_TRUE(test::waitUntil([&] { return glyph->objectName() == "glyph-paused"; }));
  EXPECT_EQ(glyph->toolTip(), "Transcription paused at 25%");
  // A failing stream keeps the last job.
  jobs->active->addError(std::make_exception_ptr(std::runtime_error("gone")));
  // Nothing is expected to change, so there is no condition to wait for; the loop runs once to let
  // the error arrive.
  QApplication::processEvents();
  EXPECT_EQ(glyph->objectName(), "glyph-paused");
  jobs->active->add(TranscriptionJob{.bookId = "q", .status = TranscriptStatus::failed});
  ASSERT_TRUE(test::waitUntil([&] { return glyph->objectName() == "glyph-failed"; }));
}

TEST_F(CardTest, CoverPlayButtonLabels) {
  auto* holder = new QWidget;
  Book fresh = entryOf("p1").book;
  Book started = entryOf("p2").book;
  // Five minutes of progress is what turns the label from Play to Resume.
  started.position = std::chrono::minutes(5);
  Book adding = entryOf("p3").book;
  // A book still being added keeps the Play label but is busy and cannot be activated.
  adding.importProgress = 0.3;
  auto* a = new CoverPlayButton(*registry, fresh, holder);
  auto* b = new CoverPlayButton(*registry, started, holder);
  auto* c = new CoverPlayButton(*registry, adding, holder);
  show(holder);
  EXPECT_EQ(a->label(), "Play");
  EXPECT_EQ(b->label(), "Resume");
  EXPECT_EQ(c->label(), "Play");
  EXPECT_FALSE(c->isActionable());
  EXPECT_TRUE(c->busy());
  a->activate();
  // The player answers later, so the label is waited for rather than read straight after the
  // activation.
  ASSERT_TRUE(test::waitUntil([&] { return a->label() == "Pause"; }));
  EXPECT_EQ(a->toolTip(), "Pause Middlemarch");
  // Only the button of the current book follows the player; the other keeps the label given by its
  // saved position.
  EXPECT_EQ(b->label(), "Resume");
  a->activate();  // the current book toggles
  ASSERT_TRUE(test::waitUntil([&] { return a->label() == "Resume"; }));
  EXPECT_EQ(player->current().book->id, "p1");
}

// Pressed, the cover play button shrinks to 94 % over 150 ms and grows back
// when let go; under reduced motion it jumps.
TEST_F(CardTest, TheCoverPlayButtonShrinksTo94PercentWhilePressed) {
  auto* holder = new QWidget;
  auto* button = new CoverPlayButton(*registry, entryOf("p1").book, holder);
  show(holder);
  setMotion(true);
  // Taken before the press as the reference that both the first shrink frame and the last grow
  // frame have to equal.
  const QImage rest = button->grab().toImage();
  QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
  QVariantAnimation* shrink = test::runningAnimation(button, 150);
  ASSERT_NE(shrink, nullptr);
  const auto [start, middle, end] = test::framesOf(button, shrink);
  EXPECT_EQ(start, rest);
  EXPECT_NE(middle, start);
  EXPECT_NE(middle, end);
  EXPECT_DOUBLE_EQ(button->scale(), CoverPlayButton::kPressedScale);
  // Back to half of the 150 ms, where the scale has to lie strictly between the pressed value and
  // 1.
  shrink->setCurrentTime(75);
  EXPECT_GT(button->scale(), CoverPlayButton::kPressedScale);
  EXPECT_LT(button->scale(), 1.0);
  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-5, -5));  // outside: nothing plays
  QVariantAnimation* grow = test::runningAnimation(button, 150);
  ASSERT_NE(grow, nullptr) << "it grows back eased as well";
  EXPECT_EQ(test::grabAt(button, grow, 150), rest);
  // With the pointer let go outside the button, the press ends without a click and no book reaches
  // the player.
  EXPECT_FALSE(player->current().book.has_value());

  setMotion(false);
  QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
  EXPECT_DOUBLE_EQ(button->scale(), CoverPlayButton::kPressedScale) << "at once under reduced motion";
  // The jump has to end on the very picture the animation ended on, so both ways share one pressed
  // state.
  EXPECT_EQ(button->grab().toImage(), end);
  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-5, -5));
}

TEST_F(CardTest, RoundCheckRowAndSkeletons) {
  auto* holder = new QWidget;
  std::vector<bool> changes;
  auto* row = new RoundCheckRow("Also move the files to the Recycle Bin", false, [&](bool v) { changes.push_back(v); }, holder);
  // Five to a row gives the ten skeletons counted below, in two rows.
  auto* wall = makeLoadingWall(5, 180, 24, 28, holder);
  wall->move(0, 40);
  show(holder);
  row->activate();
  // The row reports the opposite of its value: unchecked reports true, and after setValue(true)
  // the next activation reports false. setValue itself reports nothing, or there would be a third
  // entry.
  EXPECT_EQ(changes, std::vector<bool>{true});
  row->setValue(true);
  row->activate();
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));
  EXPECT_EQ(wall->objectName(), "library-loading");
  const auto skeletons = wall->findChildren<QWidget*>("library-card-skeleton");
  ASSERT_EQ(skeletons.size(), 10);
  EXPECT_EQ(skeletons.front()->size(), QSize(180, 264));
}

// With motion on, the selection circle fades in and out over 150 ms and the
// play button fades in over 150 ms and goes at once; each grab is taken at a
// chosen time of the fade, every other animation held where it was.
TEST_F(CardTest, TheCircleAndThePlayButtonFadeOverTheirOwnTime) {
  auto* c = card({.entry = entryOf("b1"), .size = 160});
  setMotion(true);
  // Sent without running the event loop, so the fades have started but have not moved on before
  // they are held.
  sendHover(c, true);
  QWidget* circle = find("card-select");
  QWidget* play = find("cover-play");
  auto* circleFade = kit::FadeToggle::of(circle);
  auto* playFade = kit::FadeToggle::of(play);
  ASSERT_NE(circleFade, nullptr);
  ASSERT_NE(playFade, nullptr);
  // Holding every animation keeps the grabs comparable: a difference between two of them then
  // comes from the one fade being stepped.
  test::holdAnimations(c);
  for (kit::FadeToggle* fade : {circleFade, playFade}) {
    QVariantAnimation* a = fade->animation();
    ASSERT_EQ(a->duration(), 150);
    const QImage start = test::grabAt(c, a, 0);
    const QImage middle = test::grabAt(c, a, 75);
    // A wide band around one half, because an eased fade need not be at 0.5 when half its time has
    // passed.
    EXPECT_GT(fade->opacity(), 0.2);
    EXPECT_LT(fade->opacity(), 0.8);
    const QImage end = test::grabAt(c, a, 150);
    EXPECT_NE(middle, start);
    EXPECT_NE(middle, end);
    EXPECT_EQ(fade->opacity(), 1.0);
  }

  sendHover(c, false);
  test::holdAnimations(c);
  EXPECT_FALSE(visible("cover-play")) << "the play button goes at once";
  QVariantAnimation* out = circleFade->animation();
  // holdAnimations pauses what is running, so Paused shows that the fade out had begun; a circle
  // hidden at once would leave it stopped.
  ASSERT_EQ(out->state(), QAbstractAnimation::Paused) << "the circle fades out";
  const QImage before = c->grab().toImage();
  const QImage middle = test::grabAt(c, out, 75);
  EXPECT_TRUE(visible("card-select"));
  // Still visible at half time but already without function, so a late click goes through to the
  // card.
  EXPECT_TRUE(circle->testAttribute(Qt::WA_TransparentForMouseEvents)) << "a fading circle takes no press";
  const QImage gone = test::grabAt(c, out, 150);
  EXPECT_FALSE(visible("card-select"));
  EXPECT_NE(middle, before);
  EXPECT_NE(middle, gone);

  // Hovered again, the play button starts from nothing once more.
  sendHover(c, true);
  test::holdAnimations(c);
  // The play button went without a fade, so its next fade may not pick up from the full opacity it
  // had before.
  EXPECT_EQ(playFade->animation()->startValue().toDouble(), 0.0);

  // Reduced motion: the end states come at once.
  hover(c, false);
  // Switched while the pointer is away, so the next hover is the first change made under reduced
  // motion.
  setMotion(false);
  hover(c, true);
  EXPECT_EQ(circleFade->opacity(), 1.0);
  EXPECT_EQ(playFade->opacity(), 1.0);
  EXPECT_NE(circleFade->animation()->state(), QAbstractAnimation::Running);
  hover(c, false);
  EXPECT_FALSE(visible("card-select"));
}

TEST_F(CardTest, TheRoundCheckFillsAndEmptiesOver150Ms) {
  auto* row = show(new RoundCheckRow("Also move the files to the Recycle Bin", false, [](bool) {}));
  setMotion(true);
  // The change comes from setValue and not from a click, so the fill animates for changes made by
  // the owner too.
  row->setValue(true);
  QVariantAnimation* fill = test::runningAnimation(row, 150);
  ASSERT_NE(fill, nullptr);
  const auto [empty, middle, full] = test::framesOf(row, fill);
  EXPECT_NE(middle, empty);
  EXPECT_NE(middle, full);
  EXPECT_EQ(row->checkProgress(), 1.0);
  setMotion(false);
  row->setValue(false);
  EXPECT_EQ(row->checkProgress(), 0.0) << "at once under reduced motion";
  // Ends on the first frame of the fill, so emptying leaves no trace of the mark behind.
  EXPECT_EQ(row->grab().toImage(), empty);
}

}  // namespace
}  // namespace vn::libraryscreen
