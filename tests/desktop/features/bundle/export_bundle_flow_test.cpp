// The export flow in offscreen widgets: the save dialog's question, the
// progress dialog, cancelling, and the toasts.
#include "desktop/features/bundle/export_bundle_flow.h"

#include "desktop/data/repositories/app_providers.h"
#include "desktop/features/bundle/bundle_progress_dialog.h"
#include "desktop/services/bundle/bundle_busy_gate.h"
#include "desktop/services/bundle/bundle_file_providers.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/core/sync/bundle/bundle_errors.h"
#include "tests/support/bundle/bundle_export_fixture.h"
#include "tests/support/wait_until.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>

#include <deque>

namespace vn::bundlescreen {
namespace {

using bundle::test::BundleExportFixture;
using vn::test::await;

// Drives exportBundleFlow on a real window, with the save dialog, the downloads folder and the
// reveal action replaced through a service registry. A test scripts the picker's answers and runs
// the flow, then reads the questions from calls, the toasts from the window's labels and the
// outcome from the files on disk. The registries a test builds share one preference store, so the
// last export folder carries over from run to run, while each registry gets its own exporter.
struct PickerCall {
  QString title;
  QString fileName;
  std::optional<QString> folder;
};

class ExportBundleFlowTest : public BundleExportFixture {
 protected:
  void SetUp() override {
    BundleExportFixture::SetUp();
    window.resize(1000, 700);
    window.show();
    addBook(QStringLiteral("b1"), {1000});
    book.id = QStringLiteral("b1");
    book.title = QStringLiteral("Title b1");
  }

  std::unique_ptr<services::Registry> registryWith(std::optional<QString> chosen, bundle::DesktopBundleExporterServices s) {
    return registryAnswering({std::move(chosen)}, std::move(s));
  }
  // The save dialog gives `answers` in turn, then none (cancelled).
  std::unique_ptr<services::Registry> registryAnswering(std::vector<std::optional<QString>> answers,
                                                        bundle::DesktopBundleExporterServices s) {
    // Shared, so that every copy of the picker callback takes from the same queue. With a queue
    // held by value, a copy would start again from the first answer.
    auto next = std::make_shared<std::deque<std::optional<QString>>>(answers.begin(), answers.end());
    auto exporter = std::make_shared<bundle::DesktopBundleExporter>(std::move(s));
    // The callbacks below capture this, so a registry must not be used after its fixture is gone.
    // The tests keep theirs in local variables.
    std::vector<services::Override> overrides{
        prefs::sharedPrefsProvider.overrideWithValue(prefs),
        bundle::desktopBundleExporterProvider.overrideWithValue(exporter),
        bundle::bundleDownloadsDirProvider.overrideWithValue(
            bundle::BundleDownloadsDir([this] { return std::optional<QString>(out(QStringLiteral("downloads"))); })),
        bundle::bundleRevealFileProvider.overrideWithValue(bundle::BundleRevealFile([this](QString path) { revealed << path; })),
        bundle::bundleSaveFilePickerProvider.overrideWithValue(bundle::BundleSaveFilePicker(
            [this, next](QString title, QString name, std::optional<QString> folder) -> QCoro::Task<std::optional<QString>> {
              // Recorded before the answer is looked up, so a cancelled question counts in calls
              // as well.
              calls.push_back({title, name, folder});
              std::optional<QString> chosen;
              // front() on an empty deque is undefined. With this check, a flow that asks once too
              // often shows up as an extra entry in calls and not as a crash.
              if (!next->empty()) {
                chosen = next->front();
                next->pop_front();
              }
              co_return chosen;
            })),
    };
    return std::make_unique<services::Registry>(std::move(overrides));
  }

  QStringList labels() const {
    QStringList texts;
    // Searches the children at any depth, so toasts and the progress dialog are both covered.
    // Visibility is not looked at: a hidden label counts until it is deleted.
    for (const QLabel* label : window.findChildren<QLabel*>()) texts << label->text();
    return texts;
  }
  // Compares whole strings, so a label that merely contains the text does not match.
  bool showsText(const QString& text) const { return labels().contains(text); }

  QWidget window;
  repositories::Book book;
  std::shared_ptr<prefs::PreferenceStore> prefs = prefs::PreferenceStore::inMemory();
  std::vector<PickerCall> calls;
  QStringList revealed;
};

TEST_F(ExportBundleFlowTest, SavesWhereTheUserChoseAndOffersToShowIt) {
  QDir().mkpath(out(QStringLiteral("downloads")));
  auto registry = registryWith(out(QStringLiteral("mine")), services());
  await(exportBundleFlow(&window, *registry, book));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].title, QStringLiteral("Export .varnolet"));
  EXPECT_TRUE(calls[0].fileName.startsWith(QStringLiteral("Varnolet-Title-b1-"))) << calls[0].fileName.toStdString();
  EXPECT_EQ(calls[0].folder, out(QStringLiteral("downloads")));
  // The picker answered with a name that had no extension and the flow added it. No file had the
  // adjusted name, which is why one question was enough.
  const QString destination = out(QStringLiteral("mine.varnolet"));
  EXPECT_TRUE(QFileInfo(destination).isFile());
  ASSERT_TRUE(vn::test::waitUntil([&] { return showsText(QStringLiteral("Exported")); }));
  // Only the folder is remembered, without the file name. The second run below passes it to the
  // picker in place of downloads.
  EXPECT_EQ(prefs->getString(kBundleLastExportFolderKey), dir.path());
  auto* action = window.findChild<QWidget*>(QStringLiteral("toast-action"));
  ASSERT_NE(action, nullptr);

  // The next export starts in the folder of this one.
  await(exportBundleFlow(&window, *registry, book));
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].folder, dir.path());
}

TEST_F(ExportBundleFlowTest, ANameThatGetsTheExtensionIsAskedAboutAgainWhenThatFileExists) {
  const QString typed = out(QStringLiteral("notes.zip"));
  const QString adjusted = out(QStringLiteral("notes.zip.varnolet"));
  const auto place = [&] {
    QFile kept(adjusted);
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("the user's own file");
  };
  // Opens the file afresh on each call and gives an empty array when that fails, so a deleted file
  // cannot pass for the user's own text.
  const auto keptText = [&] {
    QFile kept(adjusted);
    return kept.open(QIODevice::ReadOnly) ? kept.readAll() : QByteArray();
  };

  // Cancelled the second time: nothing is written and the file stays.
  place();
  // The answer notes.zip turns into notes.zip.varnolet, a name the dialog was never asked about.
  // As that file exists, the flow opens the picker a second time with the adjusted name.
  auto cancelled = registryAnswering({typed, std::nullopt}, services());
  await(exportBundleFlow(&window, *cancelled, book));
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].title, QStringLiteral("Export .varnolet"));
  EXPECT_EQ(calls[1].fileName, QStringLiteral("notes.zip.varnolet")) << "asked about the file that would be written";
  EXPECT_EQ(calls[1].folder, dir.path());
  EXPECT_EQ(keptText(), "the user's own file");
  EXPECT_FALSE(showsText(QStringLiteral("Exported")));
  // The pattern would also catch a notes.zip or a partial file left beside it, so a single entry
  // shows that nothing else was written.
  EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("notes*")}, QDir::Files), QStringList{"notes.zip.varnolet"});

  // Typed the same again: asked again; another name: saved there, the file stays.
  calls.clear();
  // The repeated answer leads to the same existing file and so to a third question. The last
  // answer has the extension already and is used as it stands.
  auto elsewhere = registryAnswering({typed, typed, out(QStringLiteral("other.varnolet"))}, services());
  await(exportBundleFlow(&window, *elsewhere, book));
  EXPECT_EQ(calls.size(), 3u);
  EXPECT_EQ(keptText(), "the user's own file");
  EXPECT_TRUE(QFileInfo(out(QStringLiteral("other.varnolet"))).size() > 0);

  // Accepted in the dialog (whose own question covers it): replaced.
  calls.clear();
  // The second answer names the existing file in full, so the flow has nothing to adjust and does
  // not ask a third time.
  auto replacing = registryAnswering({typed, adjusted}, services());
  await(exportBundleFlow(&window, *replacing, book));
  EXPECT_EQ(calls.size(), 2u);
  EXPECT_NE(keptText(), "the user's own file");
  // A missing file would also differ from the old text, because keptText is then empty. The two
  // letters that open a zip file prove that a new bundle was written.
  EXPECT_TRUE(keptText().startsWith("PK")) << "a bundle now";

  // No file under the adjusted name: no second question.
  QFile::remove(adjusted);
  calls.clear();
  auto fresh = registryAnswering({typed}, services());
  await(exportBundleFlow(&window, *fresh, book));
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_TRUE(QFileInfo(adjusted).isFile());
}

// The extension is matched without regard to case and kept as typed. A different extension is not
// replaced but followed by the new one, so a.zip becomes a.zip.varnolet.
TEST(BundleDestination, TheChosenNameGetsTheExtensionUnlessItHasIt) {
  EXPECT_EQ(bundleDestinationFor(QStringLiteral("/d/a.VARNOLET")), QStringLiteral("/d/a.VARNOLET"));
  EXPECT_EQ(bundleDestinationFor(QStringLiteral("/d/a.zip")), QStringLiteral("/d/a.zip.varnolet"));
  EXPECT_EQ(bundleDestinationFor(QStringLiteral("/d/a")), QStringLiteral("/d/a.varnolet"));
}

TEST_F(ExportBundleFlowTest, ALastFolderThatIsGoneFallsBackToDownloads) {
  // This folder is stored but not created, so the flow has to check that it exists before offering
  // it. The picker then cancels, which does not matter here: the folder it was given is already in
  // calls.
  await(prefs->setString(kBundleLastExportFolderKey, out(QStringLiteral("vanished"))));
  auto registry = registryWith(std::nullopt, services());
  await(exportBundleFlow(&window, *registry, book));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].folder, out(QStringLiteral("downloads")));
}

TEST_F(ExportBundleFlowTest, ExportsThatCannotStartSayWhy) {
  auto registry = registryWith(out(QStringLiteral("x")), services());
  // The gate comes from the same registry that the flow gets, so entering it here looks to the
  // flow like another bundle job at work.
  auto gate = registry->read(bundle::bundleBusyGateProvider);
  ASSERT_TRUE(gate->tryEnter());
  await(exportBundleFlow(&window, *registry, book));
  EXPECT_TRUE(vn::test::waitUntil([&] { return showsText(QStringLiteral("Another .varnolet file is still being opened or saved.")); }));
  // The refused flow must leave the gate to its holder. Had it released the gate on its way out,
  // another job could start beside the one still running.
  EXPECT_TRUE(gate->busy());
  gate->release();

  repositories::Book adding = book;
  // A book that carries an import progress, here 0.4, is still being added and is refused before
  // the save dialog opens.
  adding.importProgress = 0.4;
  await(exportBundleFlow(&window, *registry, adding));
  EXPECT_TRUE(vn::test::waitUntil([&] { return showsText(QStringLiteral("Still adding this book.")); }));
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(gate->busy());

  // The demo set's own exporter provider sees the demo library and gives none.
  services::Registry demo({prefs::sharedPrefsProvider.overrideWithValue(prefs)});
  EXPECT_EQ(demo.read(bundle::desktopBundleExporterProvider), nullptr);
  await(exportBundleFlow(&window, demo, book));
  EXPECT_TRUE(vn::test::waitUntil([&] { return showsText(QStringLiteral("Export works on your own library.")); }));
  EXPECT_TRUE(calls.empty()) << "no save dialog without an exporter";
}

TEST_F(ExportBundleFlowTest, CancelTurnsIntoCancellingAndEndsWithoutAToast) {
  auto s = services();
  // Acts as a long write: it leaves a .part file, waits for the cancel signal and then throws. It
  // does not delete the .part file itself, so the check at the end shows that the cleanup happens
  // outside the writer.
  s.writeBundle = [](sync::BundleWritePlan, QString file, bundle::ExportProgress, bundle::CancelSignal cancel) -> QCoro::Task<void> {
    QFile(file + QStringLiteral(".part")).open(QIODevice::WriteOnly);
    QCoro::Task<void> waiting = cancel.wait();
    co_await std::move(waiting);
    throw sync::BundleCancelled();
  };
  auto registry = registryWith(out(QStringLiteral("c.varnolet")), s);
  bool finished = false;
  // The flow cannot end before Cancel is pressed further down, so awaiting it here would block the
  // test. The lambda captures nothing and takes parameters instead: a coroutine keeps its
  // parameters in its own frame, while captures would live in the temporary lambda, which is gone
  // after this statement.
  diagnostics::runDetached([](QWidget* w, services::Registry* r, repositories::Book b, bool* finished) -> QCoro::Task<void> {
    QCoro::Task<void> flow = exportBundleFlow(w, *r, b);
    co_await std::move(flow);
    *finished = true;
  }(&window, registry.get(), book, &finished));

  QWidget* card = nullptr;
  ASSERT_TRUE(vn::test::waitUntil([&] { return (card = window.findChild<QWidget*>(QStringLiteral("bundle-progress"))) != nullptr; }));
  EXPECT_LE(card->width(), 480);
  EXPECT_TRUE(showsText(QStringLiteral("Exporting Title b1")));
  auto* barrier = window.findChild<bundle::BundleProgressDialog*>();
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // Sent straight to the dialog, so keyboard focus plays no part. Escape must not dismiss it while
  // the export is running.
  QApplication::sendEvent(barrier, &escape);
  QApplication::processEvents();
  EXPECT_TRUE(barrier->isVisible());

  auto* cancel = window.findChild<kit::VnSecondaryButton*>(QStringLiteral("bundle-progress-cancel"));
  ASSERT_NE(cancel, nullptr);
  cancel->activate();
  // The dialog notes the request at once but goes away only after the flow has wound down. The
  // disabled button rules out a second press in between.
  EXPECT_TRUE(barrier->cancelling());
  EXPECT_FALSE(cancel->isEnabled());
  // The button's text changes on cancelling, and the button must be wide enough for the new text
  // or it would be cut off.
  EXPECT_GE(cancel->width(), cancel->sizeHint().width());
  ASSERT_TRUE(vn::test::waitUntil([&] { return finished; }));
  EXPECT_TRUE(vn::test::waitUntil([&] { return window.findChild<QWidget*>(QStringLiteral("bundle-progress")) == nullptr; }));
  EXPECT_FALSE(QFile::exists(out(QStringLiteral("c.varnolet.part"))));
  EXPECT_FALSE(showsText(QStringLiteral("Exported")));
  // The key was never set in this store, so an empty result shows that a cancelled export does not
  // record its folder.
  EXPECT_FALSE(prefs->getString(kBundleLastExportFolderKey));
}

}  // namespace
}  // namespace vn::bundlescreen
