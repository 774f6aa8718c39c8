// Covers of uploaded phone books over real files: the picture types, a
// pending cover replaced by a newer one, its use at insertion, a cover taken
// from the audio and replaced by the phone's, and the sweep of stale files.
#include "desktop/data/phone/jobs/phone_job_covers.h"

#include "tests/desktop/data/phone/jobs/job_engine_fixture.h"
#include "shared/core/storage/app_paths.h"
#include "tests/support/audio/audio_fixtures.h"

namespace vn::phoneengine {
namespace {

using namespace std::chrono_literals;
using namespace testing;

const QByteArray kJpeg = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(60, 'j');
const QByteArray kPng = QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(60, 'p');

TEST(CoverBytes, EachTypeMustBeginAsItsPictures) {
  const struct {
    const char* mime;
    QByteArray bytes;
    bool ok;
  } cases[] = {
      {"image/jpeg", kJpeg, true},
      {"image/jpeg", QByteArray("\xFF\xD8", 2), false},  // two bytes of a JPEG are not one
      {"image/png", kPng, true},
      {"image/png", kJpeg, false},
      {"image/webp", QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16), true},
      {"image/webp", QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16), false},
      {"image/gif", QByteArray("GIF89a"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(coverBytesMatch(c.mime, c.bytes), c.ok) << c.mime << " " << c.bytes.size();
}

class CoversTest : public JobEngineFixture {
 protected:
  // A 4 s WAV upload of its own, committed; the job then waits to be inserted.
  JobCreated uploadedJob(const QString& client, const QString& audioFile) {
    const QByteArray bytes = readAll(audioFile);
    auto source = sourceOf("f-" + client, bytes);
    source.mime = audioFile.endsWith(".mp3") ? "audio/mpeg" : "audio/wav";
    auto r = requestFor(client, {source});
    r.book.durationMs = 4'000;
    r.book.chapters.front().endMs = 4'000;
    r.book.chapters.front().durationMs = 4'000;
    const JobCreated made = create(r);
    EXPECT_EQ(upload(made, bytes).kind(), CommitResult::Kind::committed);
    return made;
  }
  void putCover(const QString& jobId, const QByteArray& bytes, const QString& mime) {
    await(engine->putCover("phone-a", jobId, bodyOf(bytes), bytes.size(), mime));
  }
  // The cover file as the library resolves it (the row keeps its name).
  std::optional<QString> coverOf(const QString& bookId) {
    return paths->resolve(await(dao->findById(bookId))->coverPath);
  }
};

TEST_F(CoversTest, APendingCoverIsReplacedByANewerOneAndAppliedAtInsertion) {
  restart(false);  // no importer yet: the job waits with its files
  const QString wav = dir.filePath("tone.wav");
  test::makeSineFile(wav, 4'000);
  const JobCreated made = uploadedJob("c1", wav);
  const QString jobId = made.response.jobId;
  putCover(jobId, kPng, "image/png");
  EXPECT_TRUE(QFileInfo::exists(store->coversDir() + "/" + jobId + ".png"));
  putCover(jobId, kJpeg, "image/jpeg");  // a newer one of another type replaces it
  EXPECT_FALSE(QFileInfo::exists(store->coversDir() + "/" + jobId + ".png"));
  EXPECT_TRUE(QFileInfo::exists(store->coversDir() + "/" + jobId + ".jpg"));
  // Bytes that are not a picture of their type are refused.
  EXPECT_EQ(errorOf([&] { putCover(jobId, kJpeg, "image/png"); }),
            R"(400 {"error":{"code":"BAD_REQUEST","details":{"limit":"mime"}}})");

  restart(true);
  const QString bookId = *store->job(jobId)->desktopBookId;
  ASSERT_TRUE(test::waitUntil([&] { return !store->job(jobId)->pendingInsert && coverOf(bookId).has_value(); }))
      << errors.join("; ").toStdString();
  const QString cover = *coverOf(bookId);
  EXPECT_TRUE(QFileInfo(cover).fileName().startsWith(bookId + "_cover_"));
  EXPECT_TRUE(cover.endsWith(".jpg"));
  EXPECT_EQ(readAll(cover), kJpeg);
  ASSERT_TRUE(test::waitUntil([&] { return !QFileInfo::exists(store->coversDir() + "/" + jobId + ".jpg"); }));
}

TEST_F(CoversTest, ACoverFromTheAudioGivesWayToThePhonesAndIsDeleted) {
  // An MP3 with an embedded picture, made by one ffmpeg run: a red 32x32
  // frame encoded as PNG and attached to the tone.
  const QString mp3 = dir.filePath("tagged.mp3");
  test::makeFfmpegFile({"-f", "lavfi", "-i", "sine=frequency=440:duration=4", "-f", "lavfi", "-i",
                        "color=c=red:s=32x32:d=0.04", "-map", "0:a", "-map", "1:v", "-frames:v", "1", "-c:a",
                        "libmp3lame", "-c:v", "png", "-id3v2_version", "3", "-disposition:v", "attached_pic", mp3});
  const JobCreated made = uploadedJob("c1", mp3);
  const QString jobId = made.response.jobId;
  ASSERT_TRUE(test::waitUntil([&] { return store->job(jobId)->audioCover.has_value(); }, 20s))
      << errors.join("; ").toStdString();
  const QString bookId = *store->job(jobId)->desktopBookId;
  const QString fromAudio = *coverOf(bookId);
  EXPECT_EQ(QFileInfo(fromAudio).fileName(), *store->job(jobId)->audioCover);
  EXPECT_TRUE(QFileInfo::exists(fromAudio));
  putCover(jobId, kPng, "image/png");
  const QString phones = *coverOf(bookId);
  EXPECT_NE(phones, fromAudio);
  EXPECT_EQ(readAll(phones), kPng);
  EXPECT_FALSE(QFileInfo::exists(fromAudio));
  EXPECT_FALSE(store->job(jobId)->audioCover);
  // A cover the book got in another way is left alone.
  putCover(jobId, kJpeg, "image/jpeg");
  EXPECT_EQ(*coverOf(bookId), phones);
}

TEST_F(CoversTest, CoversOfBooksNotUploadedOrNotYetCommittedAreNotUsed) {
  // The phone's book was found in the library: its cover stays the desktop's.
  const JobCreated found = create(requestForDesktopBook("found"));
  putCover(found.response.jobId, kJpeg, "image/jpeg");
  EXPECT_EQ(await(dao->findById(kBook))->coverPath, std::nullopt);
  // Files still being uploaded: the cover is not kept.
  const JobCreated uploading = create(requestFor("up"));
  ASSERT_EQ(uploading.response.state, sync::WireJobState::waitingUpload);
  putCover(uploading.response.jobId, kPng, "image/png");
  EXPECT_TRUE(QDir(store->coversDir()).entryList(QDir::Files).isEmpty());
  // A body longer or shorter than it said, and a job of another phone.
  const QString refused = R"(400 {"error":{"code":"BAD_REQUEST","details":{"limit":"mime"}}})";
  const QString jobId = uploading.response.jobId;
  EXPECT_EQ(errorOf([&] { await(engine->putCover("phone-a", jobId, bodyOf(kPng), kPng.size() + 1, "image/png")); }),
            refused.toStdString());
  EXPECT_EQ(errorOf([&] { await(engine->putCover("phone-a", jobId, bodyOf(kPng), kPng.size() - 1, "image/png")); }),
            refused.toStdString());
  EXPECT_EQ(errorOf([&] { await(engine->putCover("phone-b", jobId, bodyOf(kPng), kPng.size(), "image/png")); }),
            R"(404 {"error":{"code":"JOB_UNKNOWN"}})");
}

TEST_F(CoversTest, TheStartSweepsCoversOfNoWaitingJobAndStaleTemporaries) {
  QDir().mkpath(store->coversDir());
  write(store->coversDir() + "/gone-job.png", kPng);
  write(store->coversDir() + "/gone-job.png.tmp-4", kPng);
  const QString stale = QDir(books).filePath("b_cover_1.jpg.tmp-5");
  const QString staleCapitals = QDir(books).filePath("b_cover_3.JPG.tmp-7");
  const QString fresh = QDir(books).filePath("b_cover_2.jpg.tmp-6");
  write(stale, "x");
  write(staleCapitals, "z");
  write(fresh, "y");
  for (const QString& old : {stale, staleCapitals}) {
    QFile file(old);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::fromMSecsSinceEpoch(clock->nowMs() - 2 * 86'400'000LL), QFileDevice::FileModificationTime));
  }
  QFile young(fresh);
  ASSERT_TRUE(young.open(QIODevice::ReadWrite));
  ASSERT_TRUE(young.setFileTime(QDateTime::fromMSecsSinceEpoch(clock->nowMs()), QFileDevice::FileModificationTime));
  young.close();
  restart(true);
  EXPECT_FALSE(QFileInfo::exists(store->coversDir() + "/gone-job.png"));
  EXPECT_FALSE(QFileInfo::exists(store->coversDir() + "/gone-job.png.tmp-4"));
  EXPECT_FALSE(QFileInfo::exists(stale));
  EXPECT_FALSE(QFileInfo::exists(staleCapitals));
  EXPECT_TRUE(QFileInfo::exists(fresh));
}

}  // namespace
}  // namespace vn::phoneengine
