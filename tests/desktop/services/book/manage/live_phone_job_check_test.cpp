// The phone lock: the job side's store once it has loaded, else the jobs
// file on disk, and no lock when neither says so.
#include "desktop/services/book/manage/live_phone_job_check.h"

#include "desktop/data/phone/jobs/phone_job_cells.h"
#include "desktop/data/phone/jobs/phone_job_store.h"
#include "shared/core/diagnostics/app_log.h"
#include "tests/support/await_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vn::bookmanage {
namespace {

using phoneengine::PhoneJobState;
using std::chrono::milliseconds;

// A loaded store in its own folder holding jobs of the given books and states.
std::shared_ptr<phoneengine::PhoneJobStore> storeWith(const QString& folder,
                                                      std::vector<std::pair<QString, PhoneJobState>> jobs) {
  // The store is loaded before jobs are put in, so its own reading of the folder is over by then.
  // The counter gives each job its own id, j1, j2 and so on, which lets one book have several
  // jobs.
  auto store = std::make_shared<phoneengine::PhoneJobStore>(folder);
  test::await(store->load());
  int n = 0;
  for (const auto& [book, state] : jobs) {
    auto job = std::make_shared<phoneengine::PhoneJob>();
    job->jobId = job->clientJobId = QStringLiteral("j%1").arg(++n);
    job->phoneId = QStringLiteral("phone");
    job->desktopBookId = book;
    job->state = state;
    store->putJob(job);
  }
  return store;
}

// The breadcrumbs are shared by the whole process, so they are cleared before each test; otherwise
// the checks for an empty list would see those of an earlier one. The jobs file lies in "phone"
// and the store in "store", so neither can answer for the other.
class LivePhoneJobCheckTest : public ::testing::Test {
 protected:
  void SetUp() override { diagnostics::AppLog::resetForTests(); }
  QString phone() const { return dir.filePath("phone"); }
  // The folder must exist first, as opening a QFile does not create it. A second call replaces the
  // earlier text.
  void writeJobsFile(const QByteArray& text) {
    QDir().mkpath(phone());
    QFile f(QDir(phone()).filePath("jobs.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  // Builds a new check for each question. The limit is how long it waits for the store to become
  // ready, kept at 50 ms so that the fallback test stays quick.
  bool live(services::Registry& registry, const QString& book, milliseconds limit = milliseconds(50)) {
    return test::await(livePhoneJobCheck(registry, [this] { return phone(); }, limit)(book));
  }
  // A registry whose job side took up `store` and stands at `phase`.
  static std::unique_ptr<services::Registry> withStore(std::shared_ptr<phoneengine::PhoneJobStore> store,
                                                       phone::PhoneJobStorePhase phase) {
    // The store is handed in ready-made and the phase is set by hand, so a test can pair a filled
    // store with a phase that says it is still loading.
    auto registry = std::make_unique<services::Registry>(
        std::vector<services::Override>{phone::phoneJobStoreProvider.overrideWithValue(std::move(store))});
    registry->notifier(phone::phoneJobStorePhaseProvider)->set(phase);
    return registry;
  }
  QTemporaryDir dir;
};

// One processing job locks "busy" even though a ready one stands beside it. Ready, failed,
// cancelled and expired all count as over, so four such jobs do not lock "done".
TEST_F(LivePhoneJobCheckTest, AReadyStoreAnswersByItsJobsStates) {
  auto store = storeWith(dir.filePath("store"), {{"busy", PhoneJobState::ready}, {"busy", PhoneJobState::processing},
                                                 {"done", PhoneJobState::ready}, {"done", PhoneJobState::failed},
                                                 {"done", PhoneJobState::cancelled}, {"done", PhoneJobState::expired}});
  const auto registry = withStore(store, phone::PhoneJobStorePhase::loaded);
  // The file would say otherwise; the ready store wins.
  writeJobsFile(R"({"version":1,"jobs":[{"desktopBookId":"done","state":"queued"}]})");
  EXPECT_TRUE(live(*registry, "busy"));
  EXPECT_FALSE(live(*registry, "done"));
  EXPECT_FALSE(live(*registry, "other"));
  EXPECT_TRUE(diagnostics::AppLog::breadcrumbs().isEmpty()) << diagnostics::AppLog::breadcrumbs().join("; ").toStdString();
}

// Store and file name different books, which shows who answered. After the limit the file decides:
// b1 is free although the store holds a processing job for it, and b2 is locked.
TEST_F(LivePhoneJobCheckTest, AStoreThatIsNeverReadyFallsBackToTheFileWithABreadcrumb) {
  auto store = storeWith(dir.filePath("store"), {{"b1", PhoneJobState::processing}});
  const auto registry = withStore(store, phone::PhoneJobStorePhase::loading);
  writeJobsFile(R"({"version":1,"jobs":[{"desktopBookId":"b2","state":"waiting_upload"}]})");
  EXPECT_FALSE(live(*registry, "b1"));
  EXPECT_TRUE(live(*registry, "b2"));
  const QStringList crumbs = diagnostics::AppLog::breadcrumbs();
  // An assertion, since last() on an empty list is not allowed.
  ASSERT_FALSE(crumbs.isEmpty());
  EXPECT_EQ(crumbs.last(), "chapter edit lock: stored jobs read (vn::async::TimeoutException)");
}

// The same registry is asked three times and the answer changes with the file, so the file is read
// anew for each question. Text that is not JSON counts like a missing file.
TEST_F(LivePhoneJobCheckTest, WithoutThePhoneSideAMissingOrBrokenFileMeansNoLock) {
  services::Registry registry;  // no job side took the store up
  EXPECT_FALSE(live(registry, "b1"));
  writeJobsFile("not json");
  EXPECT_FALSE(live(registry, "b1"));
  writeJobsFile(R"({"version":1,"jobs":[{"desktopBookId":"b1","state":"processing"}]})");
  EXPECT_TRUE(live(registry, "b1"));
  EXPECT_TRUE(diagnostics::AppLog::breadcrumbs().isEmpty()) << "no store, nothing to report";
}

}  // namespace
}  // namespace vn::bookmanage
