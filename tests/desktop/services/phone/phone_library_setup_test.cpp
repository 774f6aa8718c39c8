// The library pull as the application builds it: none without a bundle
// exporter, plans that fail as retryable once the exporter or the link's
// cell is gone, and the roster and hashes kept in the documents root's
// phone folder.
#include "desktop/services/phone/phone_library_setup.h"

#include "desktop/data/phone/jobs/phone_paths.h"
#include "desktop/data/phone/jobs/pull_errors.h"
#include "desktop/services/phone/phone_jobs_wiring.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/sync/bundle/bundle_writer.h"
#include "tests/support/data_folder/app_log_lines.h"
#include "tests/support/data_folder/book_library.h"
#include "tests/support/data_folder/scoped_app_log.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

namespace vn::phone {
namespace {

using vn::test::await;

// This id goes in as the book id, and the test's exporter copies it into the manifest's title.
const QString kBook = QStringLiteral("00000000-0000-4000-8000-000000000001");

class LibrarySetupTest : public vn::test::BookLibraryFixture {
 protected:
  // The setup as the link's cell would build it.
  phonelink::LibraryPullSetup setupWith(services::Registry& registry) {
    // A provider is declared here because realPhoneLibrarySetup takes a services::Ref, which a
    // provider's build function is given. The cell holds the setup behind a shared pointer, and
    // the result is a copy of it, which is empty when there is no library pull.
    const services::Provider<std::shared_ptr<phonelink::LibraryPullSetup>> cell{
        "testLibrarySetup",
        [](services::Ref& ref) { return std::make_shared<phonelink::LibraryPullSetup>(realPhoneLibrarySetup(ref)); }};
    return *registry.read(cell);
  }
  // The test's exporter, there while `exporter` is true.
  services::Override planner() {
    // The lambda looks at `exporter` on each call, not when the override is made, so a test can
    // take the exporter away after its registry is built.
    return bundle::bundlePlannerProvider.overrideWithValue([this]() -> std::optional<bundle::BundlePlan> {
      if (!exporter) return std::nullopt;
      return [this](QString bookId, QString bundleId) -> QCoro::Task<sync::BundleWritePlan> {
        // Counts the plans really made, so a refused pull can be told from one that reached the
        // exporter.
        ++plans;
        sync::BundleWritePlan plan;
        plan.manifest.bundleId = bundleId;
        plan.manifest.book.title = bookId;
        plan.manifest.book.category = QStringLiteral("audiobook");
        plan.parts.push_back(sync::BundlePart::onDisk("audio/1.mp3", "audio", QDir(books).filePath("one.mp3")));
        co_return plan;
      };
    });
  }
  // Turns the outcome into text: "planned" when the task finishes, else what() of the retryable
  // error. Only PullRetryable is caught, so an exception of another type escapes and fails the
  // test.
  static std::string failureOf(const bundle::BundlePlan& plan) {
    try {
      await(plan(kBook, "bundle"));
    } catch (const phoneengine::PullRetryable& retryable) {
      return retryable.what();
    }
    return "planned";
  }

  bool exporter = true;
  int plans = 0;
};

TEST_F(LibrarySetupTest, WithoutAnExporterThereIsNoLibraryPull) {
  // There are two ways to have no exporter: a planner that is an empty function, which must not be
  // called, and a planner that answers nullopt. Both must give an empty setup.
  services::Registry none(
      {db::databaseProvider.overrideWithValue(db), bundle::bundlePlannerProvider.overrideWithValue(bundle::BundlePlanner{})});
  EXPECT_FALSE(setupWith(none)) << "no planner at all";
  exporter = false;
  services::Registry registry({db::databaseProvider.overrideWithValue(db), planner()});
  EXPECT_FALSE(setupWith(registry)) << "no exporter now";
}

TEST_F(LibrarySetupTest, APlanWithoutAnExporterOrAfterTheLinkWentIsRetryable) {
  services::Registry registry({planner()});
  auto alive = std::make_shared<bool>(true);
  // One plan is built and kept while the flags change below, so each call has to look for the
  // exporter again and cannot rely on what was there when the plan was made.
  const bundle::BundlePlan plan = desktopPullPlanFor(registry, alive);
  write(QDir(books).filePath("one.mp3"), "audio");
  EXPECT_EQ(failureOf(plan), "planned");
  EXPECT_EQ(plans, 1);
  exporter = false;
  EXPECT_EQ(failureOf(plan), "PullRetryable: no_exporter");
  // The exporter is back, so the next refusal can come only from `alive` being false.
  exporter = true;
  *alive = false;
  EXPECT_EQ(failureOf(plan), "PullRetryable: no_exporter");
  services::Registry none({bundle::bundlePlannerProvider.overrideWithValue(bundle::BundlePlanner{})});
  EXPECT_EQ(failureOf(desktopPullPlanFor(none, std::make_shared<bool>(true))), "PullRetryable: no_exporter");
  // Still 1 after three refusals: none of them got as far as the exporter.
  EXPECT_EQ(plans, 1);
}

TEST_F(LibrarySetupTest, TheLibraryKeepsItsRosterAndHashesInThePhoneFolder) {
  addBook(kBook, 60'000, {{"one.mp3", "audio"}}, 1000);
  services::Registry registry({db::databaseProvider.overrideWithValue(db), vn::test::pathsOverride(paths), planner()});
  const phonelink::LibraryPullSetup setup = setupWith(registry);
  ASSERT_TRUE(setup);
  // The setup yields an interface, and the cast reaches the concrete library, whose dispose and
  // backgroundIdle are needed below. It gives null for another implementation or for no library.
  auto library = std::dynamic_pointer_cast<phoneengine::PhoneLibrary>(await(setup()));
  ASSERT_TRUE(library);
  const sync::LibraryPage page = await(library->page("phone-a", std::nullopt, 50));
  ASSERT_EQ(page.items.size(), 1u) << "the catalogue over the library";
  EXPECT_EQ(page.items[0].desktopBookId, kBook);
  phonelink::PairedPhoneRecord phone;
  phone.phoneId = QStringLiteral("phone-a");
  phone.name = QStringLiteral("Pixel");
  EXPECT_FALSE(await(library->manifest(phone, kBook)).isEmpty());
  // The page and the manifest together cost a single plan.
  EXPECT_EQ(plans, 1);
  // The folder is resolved through the same registry, whose paths are overridden with the
  // fixture's, so the files land in the test's own folder.
  const QDir folder(phoneJobsDir(registry));
  EXPECT_TRUE(folder.exists("pull-roster.json"));
  library->dispose();
  // The library is disposed and its background work awaited before the hash file is looked for.
  // That file is then polled for, while the roster had to exist already.
  await(library->backgroundIdle());
  ASSERT_TRUE(vn::test::waitUntil([&] { return folder.exists("library-hashes.json"); }));
}

// What the phone is answered 500 for is logged under "phone.api": a pull
// that may be tried again with its reason, anything else by its type alone.
TEST_F(LibrarySetupTest, ARetryablePullIsLoggedWithItsReason) {
  QTemporaryDir logs;
  std::optional<vn::test::ScopedAppLog> log;
  // The log is declared after its folder and reset at the end of the test, so it is closed while
  // the folder still exists.
  log.emplace(logs.path());
  logContentRouteFailure(std::make_exception_ptr(phoneengine::PullRetryable("no_exporter")));
  // The message carries a path on purpose. The entry may name std::runtime_error but must not
  // repeat its text.
  logContentRouteFailure(std::make_exception_ptr(std::runtime_error("cannot read /home/ann/book.mp3")));
  // Log entries are written in the background, so the file is complete only after this wait.
  diagnostics::AppLog::waitForWrites();
  const QByteArray text = vn::test::appLogText(logs.path());
  EXPECT_TRUE(text.contains("phone.api")) << text.toStdString();
  EXPECT_TRUE(text.contains("PhoneLinkFailure(vn::phoneengine::PullRetryable, no_exporter)")) << text.toStdString();
  EXPECT_TRUE(text.contains("PhoneLinkFailure(std::runtime_error)")) << text.toStdString();
  EXPECT_FALSE(text.contains("/home/ann"));
  log.reset();
}

}  // namespace
}  // namespace vn::phone
