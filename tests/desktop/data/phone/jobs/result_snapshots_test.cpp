// Result snapshots over a real library: what a take writes and when, the
// retry of a failed write, the restore check at start and which phone may
// fetch which copy.
#include "desktop/data/phone/jobs/result_snapshots.h"

#include "shared/core/storage/file_digest.h"
#include "shared/core/sync/canonical_json.h"
#include "shared/core/sync/wire_errors.h"
#include "shared/core/util/clock/manual_clock.h"
#include "tests/desktop/data/phone/jobs/engine_fixture.h"
#include "tests/desktop/data/phone/jobs/library_fixture.h"

#include <stdexcept>

namespace vn::phoneengine {
namespace {

using namespace std::chrono_literals;
using vn::test::await;

// Transcript files are kept only for books with UUID ids.
const QString kBook = QStringLiteral("5e0c2b11-7a61-4c4e-9f3a-1b2c3d4e5f60");
// The bytes a copied chapter is expected to have: one segment with two words. Tests compare files,
// a SHA-256 and a size with it, so a change of spacing or of 1.0 to 1 makes them fail even though
// the JSON would mean the same.
const QByteArray kTranscript = R"([[{"w":"Hello","s":0,"e":400,"c":1.0},{"w":"there","s":450,"e":900,"c":1.0}]])";

class ResultSnapshotsTest : public testing::LibraryFixture {
 protected:
  // The matcher is moved into `shared` so that a test can build a second ResultSnapshots on the
  // same one. The fixture's own `matcher` is empty from then on, so tests have to use `shared`.
  void SetUp() override {
    LibraryFixture::SetUp();
    shared = std::shared_ptr<BookMatcher>(std::move(matcher));
    ResultSnapshotsSetup setup;
    // failNames is a countdown: the next that many calls throw, and later ones answer "base". With
    // 1 the first attempt at a write fails and the second succeeds; with 2 both fail.
    setup.modelName = [this]() -> QCoro::Task<QString> {
      if (failNames > 0) {
        --failNames;
        throw std::runtime_error("no model");
      }
      co_return QStringLiteral("base");
    };
    setup.onError = [this](const QString& tag, const SnapshotFailure& f) { errors << tag + ": " + f.toString(); };
    setup.clock = clock;
    setup.retryPause = 10ms;
    setup.locks = locks;
    // The setup has to be filled in before this line, because the snapshots get their hooks, clock
    // and locks from it.
    snapshots = std::make_unique<ResultSnapshots>(dao, shared, store, setup);
    // The book is 20'000 long in two files. Transcribing both chapters at 10'000 each covers it,
    // while one chapter covers half and leaves it incomplete.
    addBook(kBook, 20'000, {{"b1-1.mp3", QByteArray(100, '1')}, {"b1-2.mp3", QByteArray(100, '2')}}, 1000);
  }
  // Passing std::nullopt for the book gives a job that has no desktop book; leaving the argument
  // out gives kBook. The phone id decides later who may fetch the copies.
  std::shared_ptr<PhoneJob> jobFor(const QString& jobId, const QString& phoneId = "phone-a",
                                   std::optional<QString> book = kBook) {
    auto job = testing::sharedJob(jobId, jobId, phoneId);
    job->desktopBookId = book;
    return job;
  }
  // Sorted by name, so the result can be compared with a fixed list. A folder that does not exist
  // gives an empty list.
  QStringList folderOf(const QString& jobId) {
    return QDir(snapshots->dirOf(jobId)).entryList(QDir::Files, QDir::Name);
  }

  std::shared_ptr<clock::ManualClock> clock = std::make_shared<clock::ManualClock>(1'700'000'000'000);
  std::shared_ptr<BookMatcher> shared;
  std::unique_ptr<ResultSnapshots> snapshots;
  int failNames = 0;
  QStringList errors;
};

// The same job id j1 goes through a missing book, half a transcript and a full one, which shows
// that a refused take does not stand in the way of a later one.
TEST_F(ResultSnapshotsTest, OnlyACompleteBookIsFrozenAndOnlyOnce) {
  const SnapshotOutcome none = await(snapshots->take(jobFor("j0", "phone-a", std::nullopt)));
  EXPECT_EQ(none.verdict, CoverageVerdict::bookGone);
  EXPECT_EQ(await(snapshots->take(jobFor("j1", "phone-a", QStringLiteral("nobody")))).verdict, CoverageVerdict::bookGone);
  transcribe(kBook, 0, 10'000);
  const SnapshotOutcome partial = await(snapshots->take(jobFor("j1")));
  EXPECT_EQ(partial.verdict, CoverageVerdict::incomplete);
  EXPECT_FALSE(partial.transient);
  EXPECT_FALSE(QFileInfo::exists(store->resultsDir() + "/j1"));

  transcribe(kBook, 1, 10'000);
  const SnapshotOutcome done = await(snapshots->take(jobFor("j1")));
  ASSERT_EQ(done.verdict, CoverageVerdict::complete);
  ASSERT_TRUE(done.manifest);
  const sync::ResultManifest& m = *done.manifest;
  EXPECT_EQ(folderOf("j1"), (QStringList{"c0.json", "c1.json", "manifest.v1.json"}));
  EXPECT_EQ(testing::readAll(snapshots->dirOf("j1") + "/c1.json"), kTranscript);
  // The file holds exactly the canonical JSON of the returned manifest, with no other spacing or
  // key order.
  EXPECT_EQ(testing::readAll(snapshots->dirOf("j1") + "/manifest.v1.json"),
            QByteArray::fromStdString(sync::canonicalJson(m.toJson())));
  EXPECT_EQ(m.producer.app, "varnolet-desktop");
  EXPECT_EQ(m.producer.appVersion, "1.0.1");
  EXPECT_EQ(m.producer.whisperModel, "base");
  EXPECT_EQ(m.producer.timingVersion, 3);
  EXPECT_EQ(m.book.topology, sync::WireTopology::separateFiles);
  ASSERT_EQ(m.files.size(), 2u);
  EXPECT_EQ(m.files[0].sha256, storage::sha256Hex(kTranscript));
  EXPECT_EQ(m.createdAtMs, clock->nowMs());

  // The desktop transcribes again: the phone keeps its frozen copy.
  clock->advance(60s);
  // Chapter 0 now differs from the frozen copy and the clock is a minute on, so a second write
  // would change both the file hash and createdAtMs in the manifest.
  write(paths->chapterTranscript(kBook, 0),
        R"([[{"w":"Hi","s":0,"e":300,"c":1.0}]])");
  const SnapshotOutcome again = await(snapshots->take(jobFor("j1")));
  ASSERT_TRUE(again.manifest);
  EXPECT_EQ(*again.manifest, m);
  EXPECT_EQ(testing::readAll(snapshots->dirOf("j1") + "/c0.json"), kTranscript);
  EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
}

TEST_F(ResultSnapshotsTest, AFailedWriteIsTriedOnceMoreAndLeavesNothingHalfWritten) {
  EXPECT_EQ(ResultSnapshotsSetup{}.retryPause, 1000ms) << "the real pause; these snapshots wait 10 ms";
  transcribe(kBook, 0, 10'000);
  transcribe(kBook, 1, 10'000);
  failNames = 1;
  const SnapshotOutcome retried = await(snapshots->take(jobFor("j1")));
  EXPECT_TRUE(retried.manifest);
  EXPECT_EQ(folderOf("j1"), (QStringList{"c0.json", "c1.json", "manifest.v1.json"}));
  // One failed attempt gives one report, even though the take succeeds in the end. The report
  // names the exception type and not its text "no model".
  EXPECT_EQ(errors, QStringList{"phone.snapshot: SnapshotFailure: std::runtime_error"});

  // Both attempts are used up. The verdict remains complete because the book is covered, so a
  // caller has to look at the manifest as well to know whether a snapshot exists.
  failNames = 2;
  const SnapshotOutcome failed = await(snapshots->take(jobFor("j2")));
  EXPECT_EQ(failed.verdict, CoverageVerdict::complete);
  EXPECT_FALSE(failed.manifest);
  EXPECT_FALSE(QFileInfo::exists(snapshots->dirOf("j2")));
}

TEST_F(ResultSnapshotsTest, RestoreChecksTheManifestAgainstTheJobsResultHash) {
  transcribe(kBook, 0, 10'000);
  transcribe(kBook, 1, 10'000);
  auto job = jobFor("j1");
  const auto manifest = await(snapshots->take(job)).manifest;
  ASSERT_TRUE(manifest);
  // In the ready state restore compares the manifest with resultSha256, so both are set before the
  // first call.
  job->state = PhoneJobState::ready;
  job->resultSha256 = manifest->sha256();
  ResultSnapshotsSetup setup;
  setup.locks = locks;
  // This instance has taken nothing itself, as after a program start, so what it restores and
  // serves comes from the files on disk.
  ResultSnapshots fresh(dao, shared, store, setup);
  EXPECT_TRUE(await(fresh.restore(job)));
  ASSERT_TRUE(await(fresh.blobFor("phone-a", manifest->files[0].sha256)));

  // Key order and spacing do not matter; a changed value does.
  const QString path = snapshots->dirOf("j1") + "/manifest.v1.json";
  sync::WireJson json = testing::parse(testing::readAll(path));
  testing::writeAll(path, QByteArray::fromStdString(json.dump(2)));
  EXPECT_TRUE(await(fresh.restore(job)));
  json["createdAtMs"] = 5;
  testing::writeAll(path, QByteArray::fromStdString(json.dump()));
  EXPECT_FALSE(await(fresh.restore(job)));
  // The altered manifest passes now although resultSha256 is still set on the job: the state
  // decides whether the hash is compared.
  job->state = PhoneJobState::processing;
  EXPECT_TRUE(await(fresh.restore(job)));  // no result hash to hold it to yet

  // A copy that went missing: not intact.
  QFile::remove(snapshots->dirOf("j1") + "/c1.json");
  // The job is still processing here, so it is the missing copy that fails the check and not the
  // hash.
  EXPECT_FALSE(await(fresh.restore(job)));
  EXPECT_FALSE(await(fresh.restore(jobFor("never"))));
}

TEST_F(ResultSnapshotsTest, ACopyIsServedOnlyToThePhoneWhoseJobMadeIt) {
  transcribe(kBook, 0, 10'000);
  transcribe(kBook, 1, 10'000);
  const auto mine = await(snapshots->take(jobFor("j1", "phone-a"))).manifest;
  ASSERT_TRUE(mine);
  const QString sha = mine->files[0].sha256;
  EXPECT_EQ(await(snapshots->blobFor("phone-b", sha)), std::nullopt);
  const auto blob = await(snapshots->blobFor("phone-a", sha));
  ASSERT_TRUE(blob);
  EXPECT_EQ(blob->size, kTranscript.size());
  EXPECT_EQ(blob->contentType, "application/json");

  // Both chapters hold the same text: the second job's copy serves when the
  // first one's are gone.
  ASSERT_TRUE(await(snapshots->take(jobFor("j2", "phone-a"))).manifest);
  QFile::remove(snapshots->dirOf("j1") + "/c0.json");
  // c1.json has the same hash as c0.json, so either one could answer for j1. Both have to go
  // before the lookup moves on to j2.
  QFile::remove(snapshots->dirOf("j1") + "/c1.json");
  const auto second = await(snapshots->blobFor("phone-a", sha));
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->file.startsWith(snapshots->dirOf("j2")));
  await(snapshots->drop("j2"));
  EXPECT_FALSE(QFileInfo::exists(snapshots->dirOf("j2")));
  EXPECT_EQ(await(snapshots->blobFor("phone-a", sha)), std::nullopt);
  // The job id becomes part of a path, so an id that would climb out of the results folder is
  // refused with an exception.
  EXPECT_THROW(snapshots->dirOf("../j1"), sync::WireArgumentError);
}

TEST_F(ResultSnapshotsTest, AFolderThatIsALinkIsReplacedAndItsTargetLeftAlone) {
  transcribe(kBook, 0, 10'000);
  transcribe(kBook, 1, 10'000);
  const QString outside = dir.filePath("outside");
  write(outside + "/precious.json", "keep me");
  // No take has run yet, and a link can't be made in a folder that does not exist.
  QDir().mkpath(store->resultsDir());
  ASSERT_TRUE(QFile::link(outside, snapshots->dirOf("j1")));
  const SnapshotOutcome taken = await(snapshots->take(jobFor("j1")));
  ASSERT_TRUE(taken.manifest);
  EXPECT_FALSE(QFileInfo(snapshots->dirOf("j1")).isSymLink());
  EXPECT_EQ(folderOf("j1"), (QStringList{"c0.json", "c1.json", "manifest.v1.json"}));
  EXPECT_EQ(QDir(outside).entryList(QDir::Files), QStringList{"precious.json"});

  // Dropping a job whose folder became a link removes the link only.
  ASSERT_TRUE(QDir(snapshots->dirOf("j1")).removeRecursively());
  ASSERT_TRUE(QFile::link(outside, snapshots->dirOf("j1")));
  await(snapshots->drop("j1"));
  EXPECT_FALSE(QFileInfo(snapshots->dirOf("j1")).isSymLink());
  // exists() follows links and would also be false for a link whose target is gone, so the
  // isSymLink check above is needed too.
  EXPECT_FALSE(QFileInfo::exists(snapshots->dirOf("j1")));
  EXPECT_TRUE(QFileInfo::exists(outside + "/precious.json"));
  EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
}

}  // namespace
}  // namespace vn::phoneengine
