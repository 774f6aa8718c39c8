// The download controls offscreen, each over a status the test sets: the
// book page's chip and its buttons in every state, the hero's and the
// recording rows' compact control, the line under a card, the failure notice
// and the folder line, and the downloads button's label.
#include "desktop/features/discover/discover_downloads.h"

#include "desktop/features/discover/discover_controls.h"
#include "desktop/theme/vn_context.h"
#include "shared/theme/display_settings.h"
#include "desktop/features/discover/discover_state.h"
#include "desktop/state/navigation.h"
#include <gtest/gtest.h>

#include "tests/desktop/features/library/screen_rig.h"
#include "tests/support/wait_until.h"

#include <QEnterEvent>
#include <QLabel>

#include <map>

namespace vn::discover {
namespace {

using desktopstore::StoreDownload;
using desktopstore::StoreDownloadStatus;
using desktopstore::StoreItemState;
using desktopstore::StoreItemStatus;
using store::StoreDownloadFailure;
using store::StoreFailureKind;
using namespace std::chrono_literals;

// Drives the controls from a plain table instead of a running download. SetUp() points the item
// status and download providers at the table, setStatus() edits it and has both asked again, and
// place() puts a control in the window, so a test sees a control's answer to a given status and
// nothing else.
class DownloadControlsTest : public ::testing::Test {
 protected:
  vn::test::ScreenRig rig;
  // The status of each book by its key; books not listed are free to download.
  std::shared_ptr<std::map<QString, StoreItemStatus>> statuses = std::make_shared<std::map<QString, StoreItemStatus>>();
  std::optional<QString> folder;

  void SetUp() override {
    // The overrides capture their own share of the table rather than the fixture, so the table
    // lives as long as either side still uses it.
    auto table = statuses;
    rig.build({desktopstore::storeItemStatusProvider.overrideWith(
                   [table](services::Ref&, const store::StoreItemRef& ref) {
                     // A lookup with find leaves the table as it is. With operator[] each book
                     // asked about would gain an entry, and a missing key would no longer mean
                     // free to download.
                     const auto it = table->find(ref.key());
                     return it == table->end() ? StoreItemStatus::available() : it->second;
                   }),
               desktopstore::storeDownloadProvider.overrideWith(
                   [table](services::Ref&, const store::StoreItemRef& ref) -> std::optional<StoreDownload> {
                     // The download is taken from the same status entry, so the two providers
                     // cannot disagree. An owned book whose status carries no download gives none
                     // here either.
                     const auto it = table->find(ref.key());
                     return it == table->end() ? std::nullopt : it->second.download;
                   })});
    // A blank widget takes the place of a screen; place() adds each control to the same window's
    // layout.
    rig.show(new QWidget);
  }
  // Sets (or with none, clears) the status of one book, asked for again by every view.
  void setStatus(const QString& source, std::optional<StoreItemStatus> status) {
    // detailOf() uses the same provider name, so a source id passed to both helpers means the same
    // book.
    const store::StoreItemRef ref{"librivox", source};
    if (status) {
      (*statuses)[ref.key()] = *status;
    } else {
      // Without an entry the overrides fall back to their defaults: available, and no download.
      statuses->erase(ref.key());
    }
    // Editing the map tells no one. Both providers have to be invalidated after the edit, or a
    // value already worked out from the old entry could be shown again.
    rig.registry->invalidate(desktopstore::storeItemStatusProvider(ref));
    rig.registry->invalidate(desktopstore::storeDownloadProvider(ref));
  }
  // A status of `state` backed by a download of `status`.
  static StoreItemStatus statusOf(StoreItemState state, StoreDownloadStatus status, double fraction,
                                  std::optional<StoreDownloadFailure> failure = std::nullopt) {
    StoreDownload d;
    d.status = status;
    // The fraction goes into the download and, below, into the status as well, so a control may
    // read either one and show the same percentage.
    d.fraction = fraction;
    d.failure = std::move(failure);
    // The third field is the library book's id, left empty because this helper is used for books
    // that are not in the library yet.
    return StoreItemStatus{state, fraction, std::nullopt, d};
  }
  static store::StoreDetail detailOf(const QString& source, bool files) {
    store::StoreDetail detail;
    detail.ref = {"librivox", source};
    detail.title = "Tales";
    // Without chapters the detail lists no audio, which is what turns the book page's button into
    // "No audio listed".
    if (files) detail.chapters = {store::StoreChapter{"One", 600s, std::nullopt}};
    // That is 68,600,000 bytes; divided by 1,048,576 it gives 65.4, shown as 65 MB. The label
    // follows this total length and not the one 600 s chapter, which would come to about 5 MB.
    detail.duration = 8575s;  // 8575 × 8000 bytes: 65 MB
    return detail;
  }
  // Returns the view with its own type so that a test can go on using it. The layout makes the
  // window its parent: a view the test does not delete goes with the window.
  template <class View>
  View* place(View* view) {
    rig.window->layout()->addWidget(view);
    view->show();
    // Lets the layout and other posted events run first, since callers read positions, widths and
    // visibility straight away.
    QApplication::processEvents();
    return view;
  }
  // The keys of the shown children of `view` that the test looks for.
  static QStringList keysIn(QWidget* view) {
    // Keys outside this list are ignored by the comparison, so a new button of the control has to
    // be added here before the state table can notice it.
    static const QStringList interesting{"download-tile",      "download-tile-none", "download-tile-progress",
                                         "download-tile-failed", "download-owned",   "download-tile-library",
                                         "download-pause",     "download-resume",    "download-cancel"};
    QStringList out;
    for (QWidget* w : view->findChildren<QWidget*>()) {
      // isVisibleTo asks whether the widget would show along with the view, so buttons that exist
      // but are hidden do not count.
      if (interesting.contains(w->objectName()) && w->isVisibleTo(view)) out << w->objectName();
    }
    return out;
  }
};

// Goes through the states one by one. Each case names the chip, its spoken text and the full set
// of buttons beside it, so a button too many fails just as a missing one does.
TEST_F(DownloadControlsTest, TheBookPageControlShowsTheChipAndOnlyTheActionsOfEachState) {
  using S = StoreDownloadStatus;
  using I = StoreItemState;
  StoreDownload asked;
  asked.status = S::downloading;
  asked.fraction = 0.45;
  // A pause that was asked for but has not taken effect: the status is still downloading, yet
  // Pause must be gone while Cancel stays.
  asked.pausing = true;
  struct Case {
    const char* name;
    std::optional<StoreItemStatus> status;
    bool files;
    QString chip;  // the key of the chip or the single button
    QString text;
    QStringList actions;
    // Empty means that the case does not check the tooltip.
    QString tooltip = {};
  };
  // Two failures that differ in what can be done: an unavailable book can just be removed, while a
  // dropped connection can be resumed. The second also has a message of its own, which belongs in
  // the tooltip while the chip keeps the short words.
  const StoreDownloadFailure gone = StoreDownloadFailure::ofKind(StoreFailureKind::unavailable);
  const StoreDownloadFailure dropped{StoreFailureKind::network, "The connection dropped at section 2."};
  StoreItemStatus owned{I::inLibrary, 1, QString("book-1"), std::nullopt};
  // In the library but without a book id, there is no page to open. The expected control is then a
  // single one that says "In your library", with no separate Open button.
  StoreItemStatus ownedNoId{I::inLibrary, 1, std::nullopt, std::nullopt};
  StoreItemStatus pausingAsked{I::downloading, 0.45, std::nullopt, asked};
  const std::vector<Case> cases{
      {"no-files", std::nullopt, false, "download-tile-none", "No audio listed", {}},
      {"free", std::nullopt, true, "download-tile", "Download, 65 MB", {}},
      {"queued", statusOf(I::queued, S::queued, 0), true, "download-tile-progress", "Waiting to download",
       {"download-cancel"}},
      // Still fetching its detail: no Pause yet.
      {"preparing", statusOf(I::downloading, S::preparing, 0), true, "download-tile-progress", "Downloading 0%",
       {"download-cancel"}},
      {"downloading", statusOf(I::downloading, S::downloading, 0.45), true, "download-tile-progress", "Downloading 45%",
       {"download-pause", "download-cancel"}},
      {"pause-asked", pausingAsked, true, "download-tile-progress", "Downloading 45%", {"download-cancel"}},
      {"processing", statusOf(I::processing, S::processing, 1), true, "download-tile-progress", "Adding to your library", {}},
      {"paused", statusOf(I::paused, S::paused, 0.4), true, "download-tile-progress", "Paused at 40%",
       {"download-resume", "download-cancel"}},
      {"interrupted", statusOf(I::interrupted, S::interrupted, 0.4), true, "download-tile-progress", "Stopped at 40%",
       {"download-resume", "download-cancel"}},
      {"dropped", statusOf(I::failed, S::failed, 0.2, dropped), true, "download-tile-failed", "Connection dropped",
       {"download-resume", "download-cancel"}, "The connection dropped at section 2."},
      {"gone", statusOf(I::failed, S::failed, 0.2, gone), true, "download-tile-failed", "No longer available",
       {"download-cancel"}, gone.message.isEmpty() ? "No longer available" : gone.message},
      {"owned", owned, true, "download-owned", "In your library", {"download-tile-library"}},
      {"owned-no-id", ownedNoId, true, "download-tile-library", "In your library", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case's name doubles as the book's source id, so each case has its own entry in the table
    // and none sees the status of the one before.
    setStatus(c.name, c.status);
    auto* view = place(new DownloadAction(*rig.registry, detailOf(c.name, c.files)));
    auto* chip = view->findChild<QWidget*>(c.chip);
    // An ASSERT, because the lines below use the chip through this pointer.
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->accessibleName(), c.text);
    if (!c.tooltip.isEmpty()) {
      EXPECT_EQ(chip->toolTip(), c.tooltip);
    }
    QStringList expected = c.actions;
    // The chip's key is in the list that keysIn() looks for, so it belongs in the expected set
    // too.
    expected.prepend(c.chip);
    QStringList shown = keysIn(view);
    // findChildren returns widgets in tree order, which says nothing about the layout, so both
    // lists are sorted. They stay lists rather than sets, which lets a doubled button show up.
    shown.sort();
    expected.sort();
    EXPECT_EQ(shown, expected);
    // The button with the cancel key reads "Remove" where it is the one action of a failed
    // download. The "gone" case has one action and expects "Remove"; "dropped" has Resume beside
    // it and expects "Cancel".
    if (c.actions.contains("download-cancel")) {
      EXPECT_EQ(view->findChild<QWidget*>("download-cancel")->accessibleName(),
                c.chip == "download-tile-failed" && c.actions.size() == 1 ? "Remove" : "Cancel");
    }
    // The next case adds its view to the same layout, so this one leaves first.
    delete view;
  }
  // Open book stands before the chip and opens the library's book page.
  auto* view = place(new DownloadAction(*rig.registry, detailOf("owned", true)));
  // The entry set by the loop's "owned" case is still in the table, so this new view starts out
  // owned, with the id book-1.
  QWidget* open = view->findChild<QWidget*>("download-tile-library");
  EXPECT_LT(open->x(), view->findChild<QWidget*>("download-owned")->x());
  EXPECT_EQ(open->accessibleName(), "Open book");
  QTest::mouseClick(open, Qt::LeftButton, {}, open->rect().center());
  // The last entry of the navigation stack is the page on top. Its type is asserted before
  // std::get, which throws on any other alternative.
  const state::AppRoute top = rig.registry->read(state::navigationProvider).back();
  ASSERT_TRUE(std::holds_alternative<state::BookRoute>(top));
  EXPECT_EQ(std::get<state::BookRoute>(top).bookId, "book-1");
  EXPECT_EQ(std::get<state::BookRoute>(top).tab, state::BookTab::chapters);
}

TEST_F(DownloadControlsTest, TheCompactControlNamesTheSizeAloneAndTheNarrowOneDropsPauseAndCancel) {
  using S = StoreDownloadStatus;
  using I = StoreItemState;
  store::StoreItem item;
  item.ref = {"librivox", "row"};
  item.title = "Tales";
  const store::StoreDetail detail = detailOf("row", true);
  // Gives an empty text for a button that is missing as well as for one that is hidden, so a
  // comparison with "" covers both.
  const auto labelOf = [](QWidget* root, const QString& key) {
    QWidget* w = root->findChild<QWidget*>(key);
    return w && w->isVisibleTo(root) ? w->accessibleName() : QString();
  };
  {
    // With the first flag of the look set, the button says "Download" before the size. The look
    // below clears it and the size stands alone.
    auto* wide = place(new DownloadInline(*rig.registry, item, detail, {true, false, false, 72}));
    EXPECT_EQ(labelOf(wide, "download-librivox/row"), "Download, 65 MB");
    auto* compact = place(new DownloadInline(*rig.registry, item, detail, {false, true, true, 44}));
    EXPECT_EQ(labelOf(compact, "download-librivox/row"), "65 MB");
    delete wide;
    delete compact;
  }
  setStatus("row", statusOf(I::downloading, S::downloading, 0.45));
  {
    auto* full = place(new DownloadInline(*rig.registry, item, detail, {false, true, false, 44}));
    EXPECT_EQ(labelOf(full, "download-pause"), "Pause download");
    EXPECT_EQ(labelOf(full, "download-cancel"), "Cancel download");
    // The last number of the look is the width of the progress bar, read here from the first child
    // of the progress block.
    EXPECT_EQ(full->findChild<QWidget*>("download-inline-progress")->findChild<QWidget*>()->width(), 44);
    // Differs from the look above in the third flag alone, so the missing Pause is the doing of
    // that flag.
    auto* narrow = place(new DownloadInline(*rig.registry, item, detail, {false, true, true, 44}));
    EXPECT_EQ(labelOf(narrow, "download-pause"), "") << "narrow rows keep only the bar and Cancel";
    EXPECT_EQ(labelOf(narrow, "download-cancel"), "Cancel download");
    delete full;
    delete narrow;
  }
  // A stopped download in a narrow row keeps the other button: Resume stays and Cancel goes, the
  // reverse of a running one.
  setStatus("row", statusOf(I::interrupted, S::interrupted, 0.4));
  {
    auto* narrow = place(new DownloadInline(*rig.registry, item, detail, {false, true, true, 44}));
    EXPECT_EQ(labelOf(narrow, "download-resume"), "Resume download");
    EXPECT_EQ(labelOf(narrow, "download-cancel"), "");
    delete narrow;
  }
  setStatus("row", statusOf(I::failed, S::failed, 0.2, StoreDownloadFailure::ofKind(StoreFailureKind::unavailable)));
  {
    auto* compact = place(new DownloadInline(*rig.registry, item, detail, {false, true, false, 44}));
    EXPECT_EQ(labelOf(compact, "download-cancel"), "Remove") << "a book that is gone cannot resume";
    EXPECT_EQ(labelOf(compact, "download-resume"), "");
    delete compact;
  }
}

TEST_F(DownloadControlsTest, TheCardLineTheFailureNoticeAndTheFolderLineFollowTheStatus) {
  using S = StoreDownloadStatus;
  using I = StoreItemState;
  // Collects labels alone. Text that a widget paints itself does not appear here, which is how the
  // line of a free book comes out empty.
  const auto texts = [](QWidget* root) {
    QStringList out;
    for (QLabel* l : root->findChildren<QLabel*>()) {
      if (l->isVisibleTo(root)) out << l->text();
    }
    return out;
  };
  struct Line {
    std::optional<StoreItemStatus> status;
    QString text;
  };
  store::StoreItem item;
  item.ref = {"librivox", "card"};
  item.duration = 3h + 5min;
  for (const Line& c : {Line{std::nullopt, ""}, Line{statusOf(I::queued, S::queued, 0), "Waiting"},
                        Line{statusOf(I::downloading, S::downloading, 0.45), "45%"},
                        Line{statusOf(I::paused, S::paused, 0.4), "Paused at 40%"},
                        Line{statusOf(I::interrupted, S::interrupted, 0.4), "Stopped at 40%"},
                        Line{statusOf(I::failed, S::failed, 0.4, StoreDownloadFailure::ofKind(StoreFailureKind::diskFull)),
                             "Not enough disk space"},
                        Line{StoreItemStatus{I::inLibrary, 1, QString("b"), std::nullopt}, "In your library"}}) {
    setStatus("card", c.status);
    auto* line = place(new CardStatusLine(*rig.registry, item));
    if (c.text.isEmpty()) {
      EXPECT_TRUE(texts(line).isEmpty()) << "a free book's line is its length, drawn as one ellipsed text";
    } else {
      // Compares the whole list, so a second label beside the expected one fails too.
      EXPECT_EQ(texts(line), QStringList{c.text});
    }
    delete line;
  }

  // The failure notice: only for a failed download, and a new folder only where one helps.
  struct Problem {
    std::optional<StoreItemStatus> status;
    bool shown, chooseFolder;
  };
  const StoreDownloadFailure folderFailure{StoreFailureKind::folder, "The folder is read-only."};
  // A full disk and an unwritable folder both get the offer of another folder. A network failure
  // shows the notice without it, as another folder would not bring the connection back.
  for (const Problem& c :
       {Problem{std::nullopt, false, false}, Problem{statusOf(I::paused, S::paused, 0.4), false, false},
        Problem{statusOf(I::failed, S::failed, 0.4, folderFailure), true, true},
        Problem{statusOf(I::failed, S::failed, 0.4, StoreDownloadFailure::ofKind(StoreFailureKind::diskFull)), true, true},
        Problem{statusOf(I::failed, S::failed, 0.4, StoreDownloadFailure::ofKind(StoreFailureKind::network)), true, false}}) {
    setStatus("problem", c.status);
    auto* problem = place(new DownloadProblem(*rig.registry, {"librivox", "problem"}));
    QWidget* notice = problem->findChild<QWidget*>("download-problem");
    // The notice may be absent or just hidden; either counts as not shown.
    EXPECT_EQ(notice != nullptr && notice->isVisibleTo(rig.window.get()), c.shown);
    bool choose = false;
    // The button is recognised by its spoken name, and one visible match anywhere in the notice is
    // enough.
    for (QWidget* w : problem->findChildren<QWidget*>()) {
      choose = choose || (w->accessibleName() == "Choose another folder" && w->isVisibleTo(problem));
    }
    EXPECT_EQ(choose, c.chooseFolder);
    // An entry without a status stops at the first test. The others come from statusOf(), which
    // fills in a download, so it can be read without a check of its own.
    if (c.status && c.status->download->failure == folderFailure) {
      EXPECT_TRUE(texts(problem).contains("Can't save to the folder"));
      EXPECT_TRUE(texts(problem).contains("The folder is read-only."));
    }
    delete problem;
  }
}

// labelFor() is called without a button, so this test needs neither a window nor the fixture.
TEST(DownloadsButtonTest, TheLabelNamesTheMeanProgressOrHowManyStopped) {
  using S = StoreDownloadStatus;
  const auto download = [](const char* source, S status, double fraction) {
    StoreDownload d;
    d.ref = {"librivox", source};
    d.status = status;
    d.fraction = fraction;
    return d;
  };
  struct Case {
    std::vector<StoreDownload> downloads;
    QString label;
  };
  // A finished download adds nothing to the label. A failed and an interrupted one make "2
  // stopped". In the last case one is still running, so progress comes before the stopped count:
  // 0.4 and 0.6 average to 50%, and the failed 0.1 is left out, as it would pull the mean down to
  // 37%.
  for (const Case& c :
       {Case{{download("a", S::done, 1)}, "Downloads"},
        Case{{download("a", S::failed, 0.3), download("b", S::interrupted, 0.5), download("c", S::done, 1)},
             "Downloads, 2 stopped"},
        Case{{download("a", S::downloading, 0.4), download("b", S::queued, 0.6), download("c", S::failed, 0.1)},
             "Downloads, 50%"}}) {
    EXPECT_EQ(DownloadsButton::labelFor({c.downloads}), c.label);
  }
}

// The downloads button's background eases into its hovered and pressed fills
// over 150 ms, and jumps there with reduced motion.
TEST_F(DownloadControlsTest, TheDownloadsButtonEasesIntoItsHoverAndPressUnlessMotionIsReduced) {
  const auto& palette = desktoptheme::VnContext::vn(rig.window.get());
  for (const bool reduced : {false, true}) {
    SCOPED_TRACE(reduced ? "reduced motion" : "motion");
    // Set before the button is built, so it starts out under the motion setting that this pass
    // checks.
    theme::provideDisplaySettings(rig.window.get(), {reduced, false});
    auto* button = place(new DownloadsButton(*rig.registry));
    EXPECT_EQ(button->fill(), palette.surface);
    // The pointer's arrival is made by hand and sent straight to the button, so the test does not
    // depend on where a real cursor is. sendEvent returns once it has been handled.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), button->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(button, &enter);
    if (!reduced) {
      // Read right after the event, the fill must still be short of its end colour. With reduced
      // motion there is no wait at all, so the check below proves the jump.
      EXPECT_NE(button->fill(), palette.hoverFill) << "on its way";
      vn::test::waitUntil([&] { return button->fill() == palette.hoverFill; }, 2s);
    }
    EXPECT_EQ(button->fill(), palette.hoverFill);
    QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
    if (!reduced) vn::test::waitUntil([&] { return button->fill() == palette.pressedFill; }, 2s);
    EXPECT_EQ(button->fill(), palette.pressedFill);
    // Released outside the button, so the press ends without a click on it.
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-5, -5));
    delete button;
  }
}

}  // namespace
}  // namespace vn::discover
