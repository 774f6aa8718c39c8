// The import host in offscreen widgets: the progress dialog while a real
// bundle is opened, the closing toast, no toast for a cancelled import, and
// no importer in the demo set.
#include "desktop/features/bundle/bundle_import_host.h"

#include "desktop/features/bundle/bundle_progress_dialog.h"
#include "tests/support/bundle/bundle_import_fixture.h"
#include "tests/support/wait_until.h"

#include <QApplication>
#include <QLabel>

namespace vn::bundle {
namespace {

using test::BundleImportFixture;
using vn::test::await;

// Puts a BundleImportHost into a window, hands it an importer through a registry and judges it by
// the widgets found below that window. The host reacts while the event loop runs, so the checks
// for something to appear or go away poll with waitUntil(). Outcomes reach it in two ways, from a
// finished run() or from a direct tell(), and both end as a toast's label.
class BundleImportHostTest : public BundleImportFixture {
 protected:
  void SetUp() override {
    BundleImportFixture::SetUp();
    window.resize(1000, 700);
    window.show();
  }
  // Searches the whole tree below the window, so texts of the dialog and of toasts come back
  // together. Hidden labels are found too: a text disappears from the list only when its widget
  // does.
  QStringList labels() const {
    QStringList texts;
    for (const QLabel* label : window.findChildren<QLabel*>()) texts << label->text();
    return texts;
  }
  // Null means the dialog has been deleted or taken out of the window; merely hiding it would
  // still find it.
  QWidget* dialog() const { return window.findChild<QWidget*>(QStringLiteral("bundle-progress")); }
  QWidget window;
};

TEST_F(BundleImportHostTest, ShowsTheDialogWhileOpeningAndTheOutcomeAfter) {
  addBook(QStringLiteral("b1"), {1500});
  const QString file = exported(QStringLiteral("b1"));
  // The book was exported from the old library. In a fresh one it is unknown, so the import adds
  // it and the outcome reads "Added".
  moveToFreshFolder();
  auto s = importerServices();
  // Holds the extraction open until the dialog has been seen; so small a bundle might otherwise be
  // done before the first poll.
  async::Promise<std::monostate> release;
  // A coroutine lambda's captures live in the lambda, not in the coroutine. `release` therefore
  // lasts only as long as the importer that keeps this function, and the importer has to outlive
  // the run.
  s.extract = [release](sync::OpenedBundle b, std::vector<sync::BundleFile> f, QString w, bool verifyRest,
                        BundleExtractProgress p, async::Promise<std::monostate> c) -> QCoro::Task<void> {
    // Calls with `verifyRest` unset go straight through to the real extraction; only the one that
    // verifies the rest waits.
    if (verifyRest) co_await release.wait();
    QCoro::Task<void> extracting =
        extractVerifiedInWorker(std::move(b), std::move(f), std::move(w), verifyRest, std::move(p), std::move(c));
    co_await std::move(extracting);
  };
  auto importer = std::make_shared<DesktopBundleImporter>(std::move(s));
  services::Registry registry({desktopBundleImportProvider.overrideWithValue(importer)});
  new BundleImportHost(registry, &window);

  // The task starts at once and is kept unawaited. It moves on while waitUntil() runs the event
  // loop, which lets the test look at the dialog in the middle of the import.
  QCoro::Task<DesktopImportOutcome> running = importer->run(file);
  ASSERT_TRUE(vn::test::waitUntil([&] { return dialog() != nullptr; }));
  EXPECT_TRUE(labels().contains(QStringLiteral("Opening the file…")));
  release.complete({});
  const DesktopImportOutcome outcome = await(std::move(running));
  ASSERT_EQ(outcome.title, QStringLiteral("Added Title b1."));
  EXPECT_TRUE(vn::test::waitUntil([&] { return dialog() == nullptr; }));
  EXPECT_TRUE(labels().contains(QStringLiteral("Added Title b1.")));

  // A silent outcome shows nothing; recovery's word reaches the window as
  // an import's does, once the toast before it has gone.
  const auto toasts = [&] { return window.findChildren<QWidget*>(QStringLiteral("vn-toast")).size(); };
  // Counts toasts instead of looking for none, because the one from the import may still be
  // showing.
  const qsizetype before = toasts();
  importer->tell(DesktopImportOutcome::cancelled());
  EXPECT_EQ(toasts(), before);
  importer->tell(DesktopImportOutcome::error(importcopy::setAside(QStringLiteral("Title b1"))));
  EXPECT_TRUE(vn::test::waitUntil([&] { return labels().contains(importcopy::setAside(QStringLiteral("Title b1"))); },
                                  std::chrono::seconds(15)));
}

TEST_F(BundleImportHostTest, FollowsTheImporterTheRegistryGivesNowAndNoneInTheDemoSet) {
  // A registry without overrides yields a null importer, and the host must cope with being built
  // on it.
  services::Registry demo;
  auto* idle = new BundleImportHost(demo, &window);
  EXPECT_TRUE(idle->testAttribute(Qt::WA_TransparentForMouseEvents)) << "the layer never takes the pointer";
  EXPECT_FALSE(demo.read(desktopBundleImportProvider));

  // Null at first. The provider captures the variable by reference, so it returns whatever
  // `current` holds when it is next evaluated.
  std::shared_ptr<DesktopBundleImporter> current;
  services::Registry registry({desktopBundleImportProvider.overrideWith([&current](services::Ref&) { return current; })});
  new BundleImportHost(registry, &window);
  // An importer that arrives later is followed; the one it replaced is let go.
  current = std::make_shared<DesktopBundleImporter>(importerServices());
  // Assigning `current` doesn't notify anyone; the invalidation does. Events are then processed so
  // that the host can switch over before the importer speaks.
  registry.invalidate(desktopBundleImportProvider);
  QApplication::processEvents();
  current->tell(DesktopImportOutcome::error(QStringLiteral("First importer")));
  EXPECT_TRUE(vn::test::waitUntil([&] { return labels().contains(QStringLiteral("First importer")); }));
  // Keeps the replaced importer alive, so that its later silence proves the host let go of it and
  // not that it was destroyed.
  const auto first = current;
  current = std::make_shared<DesktopBundleImporter>(importerServices());
  registry.invalidate(desktopBundleImportProvider);
  QApplication::processEvents();
  // The replaced importer speaks first, so when the second one's text appears the host has had its
  // chance at both.
  first->tell(DesktopImportOutcome::error(QStringLiteral("Replaced importer")));
  current->tell(DesktopImportOutcome::error(QStringLiteral("Second importer")));
  EXPECT_TRUE(vn::test::waitUntil([&] { return labels().contains(QStringLiteral("Second importer")); }));
  EXPECT_FALSE(labels().contains(QStringLiteral("Replaced importer")));
}

}  // namespace
}  // namespace vn::bundle
