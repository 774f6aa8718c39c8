// Which phone side a bundle import works with: the job side's own store,
// matcher and importer once that store has loaded, else the phone side on
// disk, built from the stored jobs file.
#include "desktop/services/bundle/bundle_phone_side.h"

#include "desktop/data/phone/jobs/book_matcher.h"
#include "desktop/data/phone/jobs/phone_job_cells.h"
#include "desktop/data/phone/jobs/phone_job_store.h"
#include "desktop/data/phone/jobs/uploaded_book_importer.h"
#include "shared/core/diagnostics/app_log.h"
#include "tests/support/bundle/bundle_import_fixture.h"

#include <QTimer>
#include <gtest/gtest.h>

namespace vn::bundle {
namespace {

using phone::PhoneJobStorePhase;
using phoneengine::PhoneJobState;
using std::chrono::milliseconds;
using test::BundleImportFixture;
using vn::test::await;

// Keeps two phone sides apart by the book each has a job for. The live store knows "live" and the
// jobs file knows "on-disk", so asking for both ids shows which side was chosen.
class BundlePhoneSideTest : public BundleImportFixture {
 protected:
  void SetUp() override {
    BundleImportFixture::SetUp();
    // Breadcrumbs are global to the process, and the tests make claims about their presence and
    // absence, so those of earlier tests must go.
    diagnostics::AppLog::resetForTests();
    // Shares ownership of the database while pointing at the DAO inside it, so the DAO cannot
    // outlive the database it belongs to.
    dao = std::shared_ptr<db::BookDao>(db, &db->bookDao());
    // The live store works on "live"; the jobs file on disk on "on-disk".
    auto store = std::make_shared<phoneengine::PhoneJobStore>(dir.filePath(QStringLiteral("live")));
    await(store->load());
    auto job = std::make_shared<phoneengine::PhoneJob>();
    job->jobId = job->clientJobId = QStringLiteral("j1");
    job->phoneId = QStringLiteral("phone");
    job->desktopBookId = QStringLiteral("live");
    job->state = PhoneJobState::processing;
    store->putJob(job);
    // The matcher and the importer get the same store object that the registry hands out, so all
    // three overrides describe one job side.
    auto matcher = std::make_shared<phoneengine::BookMatcher>(dao, paths, store);
    registry = std::make_unique<services::Registry>(std::vector<services::Override>{
        phone::phoneJobStoreProvider.overrideWithValue(store),
        phone::phoneBookMatcherProvider.overrideWithValue(matcher),
        phone::uploadedBookImporterProvider.overrideWithValue(
            phone::composeUploadedBookImporter(dao, paths, store, matcher, locks, probe())),
    });
    // Written to the phone folder, while the live store was loaded from its own "live" folder; its
    // job therefore never shows up in that store.
    write(QDir(phoneDir()).filePath(QStringLiteral("jobs.json")),
          R"({"version":1,"jobs":[{"desktopBookId":"on-disk","state":"processing"}]})");
  }
  void setPhase(PhoneJobStorePhase phase) { registry->notifier(phone::phoneJobStorePhaseProvider)->set(phase); }
  // Runs the choice with a given waiting limit. The DAO, paths and locks are the ones the
  // registry's matcher and importer were built from, so the outcome turns on the phase and the
  // limit.
  BundlePhoneSide sideWithin(milliseconds limit) {
    PhoneSideSources sources;
    sources.registry = registry.get();
    sources.dao = dao;
    sources.paths = paths;
    sources.locks = locks;
    sources.phoneFolder = [this] { return phoneDir(); };
    sources.probe = probe();
    sources.readyLimit = limit;
    return await(phoneSideFor(std::move(sources)));
  }
  bool live(const BundlePhoneSide& side, const QString& book) { return await(side.phoneJobLive(book)); }
  // Compares pointers, not contents: a matcher built afresh over the same data would count as the
  // disk side.
  bool isTheJobSides(const BundlePhoneSide& side) {
    return side.matcher == registry->read(phone::phoneBookMatcherProvider) &&
           side.importer == registry->read(phone::uploadedBookImporterProvider);
  }

  std::unique_ptr<services::Registry> registry;
};

TEST_F(BundlePhoneSideTest, ALoadedJobSideIsAskedItself) {
  setPhase(PhoneJobStorePhase::loaded);
  // A limit of zero is enough, because a store that is already loaded needs no waiting.
  const BundlePhoneSide side = sideWithin(milliseconds(0));
  EXPECT_TRUE(isTheJobSides(side));
  EXPECT_TRUE(live(side, QStringLiteral("live")));
  EXPECT_FALSE(live(side, QStringLiteral("on-disk"))) << "the live store wins over the file";
  // The breadcrumb belongs to the fallback, so taking the live side must leave none.
  EXPECT_TRUE(diagnostics::AppLog::breadcrumbs().isEmpty());
}

TEST_F(BundlePhoneSideTest, AStoreLoadingWithinTheLimitIsWaitedFor) {
  setPhase(PhoneJobStorePhase::loading);
  // A zero timer fires when the event loop next runs, which is not before the await inside
  // sideWithin. The choice therefore starts while the phase is still loading and has to notice the
  // change.
  QTimer::singleShot(0, [this] { setPhase(PhoneJobStorePhase::loaded); });
  // Five seconds is a ceiling and not a delay; the wait ends as soon as the phase changes.
  const BundlePhoneSide side = sideWithin(milliseconds(5'000));
  EXPECT_TRUE(isTheJobSides(side));
  EXPECT_TRUE(live(side, QStringLiteral("live")));
}

TEST_F(BundlePhoneSideTest, WithoutALoadedStoreInTimeThePhoneSideIsTheOneOnDisk) {
  // A store nobody has started and one that is still loading end the same way, as neither reaches
  // loaded within the limit.
  for (const PhoneJobStorePhase phase : {PhoneJobStorePhase::unused, PhoneJobStorePhase::loading}) {
    // Reset in each pass, or the second could be satisfied by the breadcrumb of the first.
    diagnostics::AppLog::resetForTests();
    setPhase(phase);
    // Nothing changes the phase during this wait, so the full 20 ms run out in each pass; a longer
    // limit would just slow the test.
    const BundlePhoneSide side = sideWithin(milliseconds(20));
    ASSERT_TRUE(side.matcher && side.importer);
    EXPECT_FALSE(isTheJobSides(side));
    EXPECT_TRUE(live(side, QStringLiteral("on-disk")));
    EXPECT_FALSE(live(side, QStringLiteral("live")));
    ASSERT_FALSE(diagnostics::AppLog::breadcrumbs().isEmpty());
    // The breadcrumb names the type of the exception that ended the wait, which ties the fallback
    // to the timeout and not to some other failure.
    EXPECT_EQ(diagnostics::AppLog::breadcrumbs().last(),
              "bundle import: phone side from disk (vn::async::TimeoutException)");
  }
}

}  // namespace
}  // namespace vn::bundle
