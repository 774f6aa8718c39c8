// Phone job and transfer records: the state rules, the bitmap, the journal
// merge and the strict reader's exact messages.
#include "desktop/data/phone/jobs/phone_job.h"

#include "shared/core/sync/canonical_json.h"
#include "shared/core/sync/wire_errors.h"
#include "tests/desktop/data/phone/jobs/engine_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace vn::phoneengine {
namespace {

using sync::WireJson;
using sync::WireTransferState;
using testing::makeJob;
using testing::parse;

// Turns the outcome into text for the tables below. An exception other than FormatError gets the
// "other: " prefix, so the right words from the wrong type still fail the comparison, and an
// action that does not throw gives "no error".
std::string messageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const sync::FormatError& e) {
    return e.message().toStdString();
  } catch (const std::exception& e) {
    return std::string("other: ") + e.what();
  }
  return "no error";
}

sync::JobError someError() { return sync::JobError::of(sync::WireJobErrorCode::audioUnreadable, QStringLiteral("bad")); }

// A ready job can still become failed or cancelled, but not expired, processing or ready again.
// From failed, cancelled and expired the moves tried here are refused, while queued to queued
// counts as a move.
TEST(PhoneJobTest, MoveToFollowsTheTerminalRules) {
  using S = PhoneJobState;
  struct Case {
    S from;
    S to;
    bool moved;
  };
  const Case cases[] = {
      {S::waitingUpload, S::queued, true}, {S::queued, S::processing, true}, {S::processing, S::ready, true},
      {S::queued, S::queued, true},        {S::ready, S::failed, true},      {S::ready, S::cancelled, true},
      {S::ready, S::expired, false},       {S::ready, S::processing, false}, {S::ready, S::ready, false},
      {S::failed, S::queued, false},       {S::cancelled, S::cancelled, false}, {S::expired, S::failed, false},
  };
  for (const Case& c : cases) {
    PhoneJob job = makeJob(QStringLiteral("j1"));
    // Set directly, because moveTo would refuse some of these starting points or need an error for
    // them.
    job.state = c.from;
    job.updatedAtMs = 5000;
    // An error goes along for a move to failed, which throws without one. The refused move from
    // expired to failed gets one too, so its false comes from the state rule.
    const bool moved = job.moveTo(c.to, 9000, c.to == S::failed ? std::optional(someError()) : std::nullopt);
    EXPECT_EQ(moved, c.moved) << wireName(c.from).toStdString() << " -> " << wireName(c.to).toStdString();
    EXPECT_EQ(job.state, c.moved ? c.to : c.from);
    // A refused move must leave the time at 5000 as well, or the job would look changed when
    // nothing happened.
    EXPECT_EQ(job.updatedAtMs, c.moved ? 9000 : 5000);
  }
}

TEST(PhoneJobTest, MoveToFailedNeedsAnErrorAndTerminalTimeIsSetOnce) {
  PhoneJob job = makeJob(QStringLiteral("j1"));
  try {
    job.moveTo(PhoneJobState::failed, 10);
    FAIL() << "no error";
  } catch (const sync::WireArgumentError& e) {
    EXPECT_EQ(e.name(), "error");
    EXPECT_EQ(e.message(), "Must not be null");
  }
  // The error is checked before anything is changed, so the job is still in its old state after
  // the throw.
  EXPECT_EQ(job.state, PhoneJobState::waitingUpload);

  job.state = PhoneJobState::processing;
  // Values that make sense only while the job is being worked on. The move to ready has to clear
  // them together with pendingInsert.
  job.stage = QStringLiteral("transcribing");
  job.etaSec = 30;
  job.activeChapterId = QStringLiteral("ch-1");
  job.pendingInsert = true;
  ASSERT_TRUE(job.moveTo(PhoneJobState::ready, 2000));
  EXPECT_EQ(job.terminalAtMs, 2000);
  EXPECT_FALSE(job.stage || job.etaSec || job.activeChapterId || job.pendingInsert);
  ASSERT_TRUE(job.moveTo(PhoneJobState::cancelled, 3000));
  // The job has now ended twice, at 2000 as ready and at 3000 as cancelled. The first time stands,
  // so a later cancel does not restart a period counted from the end.
  EXPECT_EQ(job.terminalAtMs, 2000);
}

// touch gives the given time or the last one plus 1, whichever is larger, so two changes never
// share an updatedAtMs.
TEST(PhoneJobTest, QueuePositionLastsOnlyWhileQueuedAndTouchAlwaysMovesOn) {
  PhoneJob job = makeJob(QStringLiteral("j1"));
  job.state = PhoneJobState::queued;
  job.queuePos = 3;
  ASSERT_TRUE(job.moveTo(PhoneJobState::queued, 2000));
  EXPECT_EQ(job.queuePos, 3);
  ASSERT_TRUE(job.moveTo(PhoneJobState::processing, 2000));
  EXPECT_EQ(job.queuePos, std::nullopt);
  // Same millisecond twice, and a clock that went back.
  EXPECT_EQ(job.updatedAtMs, 2001);
  job.updatedAtMs = 1000;
  // From 1000, the same time gives 1001, the earlier 900 gives 1002, and 5000 is taken as it is
  // because it lies ahead.
  EXPECT_EQ(job.touch(1000), 1001);
  EXPECT_EQ(job.touch(900), 1002);
  EXPECT_EQ(job.touch(5000), 5000);
}

// Out-of-range values are brought into 0 to 100 on writing, and NAN becomes 0. The decimal point
// stays even for whole numbers, so 7 is written as 7.0.
TEST(PhoneJobTest, PercentIsAlwaysWrittenAsARealNumberWithinRange) {
  PhoneJob job = makeJob(QStringLiteral("j1"));
  const struct {
    double pct;
    const char* written;
  } cases[] = {{150, "\"pct\":100.0"}, {NAN, "\"pct\":0.0"}, {-3, "\"pct\":0.0"}, {42.5, "\"pct\":42.5"}, {7, "\"pct\":7.0"}};
  for (const auto& c : cases) {
    job.pct = c.pct;
    const std::string text = sync::compactJson(job.toJson());
    EXPECT_NE(text.find(c.written), std::string::npos) << text;
    const PhoneJob back = PhoneJob::fromJson(parse(text));
    // Compared with wirePct and not with pct: 150 comes back as 100, and NAN is not even equal to
    // itself.
    EXPECT_EQ(back.pct, job.wirePct());
  }
}

// Fills the optional fields with values different from their defaults, so that one the reader
// skips cannot pass unnoticed.
TEST(PhoneJobTest, AJobSurvivesItsJsonWhole) {
  PhoneJob job = makeJob(QStringLiteral("j1"));
  job.desktopBookId = QStringLiteral("book-1");
  job.state = PhoneJobState::failed;
  job.sources.push_back({QStringLiteral("audio"), QStringLiteral("f1"), QString(64, QLatin1Char('a')), 123, QStringLiteral("audio/mpeg")});
  job.error = someError();
  job.terminalAtMs = 4000;
  job.dedupedFrom = {{QStringLiteral("f1"), QStringLiteral("t-old")}};
  job.engineRetries = 2;
  job.audioCover = QStringLiteral("cover.jpg");
  job.redoChapters = std::vector<qint64>{0, 3};
  job.redoBegun = true;
  job.bookInsertedAtMs = 3500;
  const WireJson json = job.toJson();
  const PhoneJob back = PhoneJob::fromJson(json);
  // Compares the written text of both, so a value lost or altered on the way back shows as a
  // difference.
  EXPECT_EQ(sync::compactJson(back.toJson()), sync::compactJson(json));

  // Left out while absent or false.
  PhoneJob plain = makeJob(QStringLiteral("j2"));
  const std::string text = sync::compactJson(plain.toJson());
  EXPECT_EQ(text.find("redoChapters"), std::string::npos);
  EXPECT_EQ(text.find("redoBegun"), std::string::npos);
  // An absent desktopBookId is written as null, unlike the redo fields above, whose keys are left
  // out.
  EXPECT_NE(text.find("\"desktopBookId\":null"), std::string::npos);
}

// The reader converts nothing: 2.0 and 5.0 are refused where a whole number belongs, "5" is not a
// number and 1 is not a boolean. 9223372036854775808 is one more than a signed 64-bit integer can
// hold and must be refused, not wrapped to a negative time.
TEST(PhoneJobTest, TheStrictReaderNamesTheBrokenKey) {
  const WireJson good = makeJob(QStringLiteral("j1")).toJson();
  // Messages name the key of the job, even if the fault sits deeper, as in the second element of
  // redoChapters. The last row differs: an entry of sources that is not an object gets a message
  // without a key.
  const struct {
    const char* key;
    WireJson value;
    const char* message;
  } cases[] = {
      {"engineRetries", -1, "phone job: engineRetries"},
      {"redoChapters", WireJson::array({2, -1}), "phone job: redoChapters"},
      {"redoChapters", WireJson::array({2.0}), "phone job: redoChapters"},
      {"createdAtMs", 5.0, "phone job: createdAtMs"},
      {"createdAtMs", WireJson::parse("9223372036854775808"), "phone job: createdAtMs"},
      {"createdAtMs", WireJson::object(), "phone job: createdAtMs"},
      {"updatedAtMs", "5", "phone job: updatedAtMs"},
      {"jobId", "a/b", "phone job: jobId"},
      {"clientJobId", nullptr, "phone job: clientJobId"},
      {"phoneId", "", "phone job: phoneId"},
      {"desktopBookId", "..", "phone job: desktopBookId"},
      {"state", "paused", "phone job: state"},
      {"pct", "50", "phone job: pct"},
      {"acked", 1, "phone job: acked"},
      {"resultSha256", "ABC", "phone job: resultSha256"},
      {"dedupedFrom", WireJson::object({{"f1", "../x"}}), "phone job: dedupedFrom"},
      {"joinedClientJobIds", WireJson::array({"ok", 3}), "phone job: joinedClientJobIds"},
      {"sources", WireJson::object(), "phone job: sources"},
      {"sources", WireJson::array({1}), "not an object"},
  };
  for (const auto& c : cases) {
    // A fresh copy for each row, so just one key is wrong at a time.
    WireJson broken = good;
    broken[c.key] = c.value;
    EXPECT_EQ(messageOf([&] { PhoneJob::fromJson(broken); }), c.message) << c.key;
  }
}

// A bad cover name reads as absent instead of failing the job. Both kinds of slash and the dot
// names are turned away, which leaves plain file names.
TEST(PhoneJobTest, ACoverNameIsReadLenientlyAndTerminalTimeDefaultsToCreation) {
  WireJson json = makeJob(QStringLiteral("j1")).toJson();
  for (const WireJson& bad : {WireJson("a/b.jpg"), WireJson("a\\b.jpg"), WireJson(""), WireJson("."), WireJson(".."),
                            WireJson(5)}) {
    json["audioCover"] = bad;
    EXPECT_EQ(PhoneJob::fromJson(json).audioCover, std::nullopt) << bad.dump();
  }
  json["audioCover"] = "cover.png";
  EXPECT_EQ(PhoneJob::fromJson(json).audioCover, "cover.png");

  // An ended job needs an end time, so a missing one falls back to the creation time, 1000 here. A
  // queued job has not ended and gets none.
  json["terminalAtMs"] = nullptr;
  json["state"] = "ready";
  EXPECT_EQ(PhoneJob::fromJson(json).terminalAtMs, 1000);
  json["state"] = "queued";
  EXPECT_EQ(PhoneJob::fromJson(json).terminalAtMs, std::nullopt);
}

// The state is assigned directly because moveTo would clear these fields. They stay filled in
// throughout, so what is absent from a status was held back by toStatus.
TEST(PhoneJobTest, TheStatusShowsOnlyWhatTheStateAllows) {
  PhoneJob job = makeJob(QStringLiteral("j1"));
  job.stage = QStringLiteral("transcribing");
  job.etaSec = 60;
  job.queuePos = 2;
  job.activeChapterId = QStringLiteral("ch-2");
  job.resultSha256 = QString(64, QLatin1Char('b'));
  job.state = PhoneJobState::queued;
  sync::JobStatus status = job.toStatus();
  // The queue position shows while queued, the time left and the active chapter while processing,
  // and the result hash once ready.
  EXPECT_EQ(status.queuePos, 2);
  EXPECT_EQ(status.stage, "transcribing");
  EXPECT_EQ(status.etaSec, std::nullopt);
  EXPECT_EQ(status.resultSha256, std::nullopt);
  job.state = PhoneJobState::processing;
  status = job.toStatus();
  EXPECT_EQ(status.etaSec, 60);
  EXPECT_EQ(status.activeChapterId, "ch-2");
  EXPECT_EQ(status.queuePos, std::nullopt);
  job.state = PhoneJobState::ready;
  status = job.toStatus();
  EXPECT_EQ(status.stage, std::nullopt);
  EXPECT_EQ(status.resultSha256, job.resultSha256);
  EXPECT_EQ(status.state, sync::WireJobState::ready);
  job.state = PhoneJobState::failed;
  // This test stores no error in the job, yet a failed status must carry one. toStatus fills in
  // the code engine_failed without a message.
  ASSERT_TRUE(job.toStatus().error);
  EXPECT_EQ(job.toStatus().error->codeText, "engine_failed");
  EXPECT_EQ(job.toStatus().error->message, std::nullopt);
}

// The tid, job, file and hash are fixed, so two transfers made with the same sizes count as the
// same one for a journal. The default chunk size is 8 MiB.
PhoneTransfer transferOf(qint64 size, qint64 chunkSize = 8'388'608) {
  return PhoneTransfer(QStringLiteral("t1"), QStringLiteral("j1"), QStringLiteral("f1"), QString(64, QLatin1Char('c')),
                       size, chunkSize, WireTransferState::open, 100, 0);
}

TEST(PhoneTransferTest, TheBitmapHasOneBitPerChunkLowestFirst) {
  // Zero bytes make zero chunks, and such a transfer must also survive being written and read
  // back.
  PhoneTransfer empty = transferOf(0);
  EXPECT_EQ(empty.chunkCount(), 0);
  EXPECT_TRUE(empty.missing().empty());
  EXPECT_EQ(empty.toJson()["received"], "");
  EXPECT_EQ(PhoneTransfer::fromJson(empty.toJson()).chunkCount(), 0);

  // One byte more than a full chunk, which gives a second chunk of length 1.
  PhoneTransfer two = transferOf(8'388'609);
  EXPECT_EQ(two.chunkCount(), 2);
  EXPECT_EQ(two.chunkLength(1), 1);
  two.markReceived(1);
  // Chunk 1 is the second-lowest bit of the first byte, so the byte is 0x02, which is "Ag==" in
  // base64.
  EXPECT_EQ(two.received(), QByteArray(1, '\x02'));
  EXPECT_EQ(two.toJson()["received"], "Ag==");
  EXPECT_EQ(two.missing(), std::vector<qint64>{0});
  // The byte has room for bit 2, but there are just two chunks. The limit is the chunk count, not
  // the size of the bitmap, and a refused index leaves the bits alone.
  EXPECT_THROW(two.markReceived(2), std::out_of_range);
  EXPECT_THROW(two.hasChunk(-1), std::out_of_range);
  EXPECT_EQ(two.received(), QByteArray(1, '\x02'));

  PhoneTransfer nine = transferOf(9, 1);
  nine.markReceived(8);
  nine.markReceived(0);
  // Chunk 8 is the lowest bit of the second byte and chunk 0 that of the first, so both bytes are
  // 0x01.
  EXPECT_EQ(nine.received(), QByteArray("\x01\x01", 2));
  nine.clearReceived(0);
  EXPECT_EQ(nine.missing(), (std::vector<qint64>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(PhoneTransferTest, BothBase64AlphabetsAreReadWithOrWithoutPadding) {
  // The bits of 0xfb 0xff split into 62, 63 and 60. The first two are the values for which the two
  // alphabets use different characters, so this pair tells them apart. Writing uses "-" and "_"
  // with padding.
  const QByteArray bits("\xfb\xff", 2);
  EXPECT_EQ(encodeBitmap(bits), "-_8=");
  for (const char* text : {"-_8=", "+/8=", "-_8", "+/8"}) EXPECT_EQ(decodeBitmap(QString::fromLatin1(text)), bits) << text;
  EXPECT_EQ(decodeBitmap(QStringLiteral("*!")), std::nullopt);

  // Sixteen full chunks need sixteen bits, exactly the two bytes of the sample.
  WireJson json = transferOf(16 * 8'388'608).toJson();
  json["received"] = "+/8=";
  EXPECT_EQ(PhoneTransfer::fromJson(json).received(), bits);
  json["received"] = "AAAA";  // three bytes for a two-byte bitmap
  EXPECT_EQ(messageOf([&] { PhoneTransfer::fromJson(json); }), "phone transfer: received");
}

// A chunk size of 0 is refused on reading, since no count of chunks could be worked out from it.
TEST(PhoneTransferTest, TheTransferReaderNamesTheBrokenKey) {
  const WireJson good = transferOf(100, 10).toJson();
  const struct {
    const char* key;
    WireJson value;
    const char* message;
  } cases[] = {
      {"size", -1, "phone transfer: size"},          {"chunkSize", 0, "phone transfer: chunkSize"},
      {"restarts", -1, "phone transfer: restarts"},  {"tid", "a b", "phone transfer: tid"},
      {"declaredSha", "x", "phone transfer: declaredSha"}, {"state", "paused", "phone transfer: state"},
      {"lastChunkAtMs", 1.5, "phone transfer: lastChunkAtMs"}, {"storedPath", 3, "phone transfer: storedPath"},
  };
  for (const auto& c : cases) {
    WireJson broken = good;
    broken[c.key] = c.value;
    EXPECT_EQ(messageOf([&] { PhoneTransfer::fromJson(broken); }), c.message) << c.key;
  }
  // The constructor checks the bitmap too: 100 bytes in chunks of 10 are ten chunks and need two
  // bytes, but one is passed. It throws WireArgumentError, which messageOf would mark as "other:
  // ", hence the separate try.
  try {
    PhoneTransfer(QStringLiteral("t"), QStringLiteral("j"), QStringLiteral("f"), QString(64, QLatin1Char('c')), 100, 10,
                  WireTransferState::open, 0, 0, QByteArray(1, '\0'));
    FAIL() << "no error";
  } catch (const sync::WireArgumentError& e) {
    EXPECT_EQ(e.name(), "received");
    EXPECT_EQ(e.message(), "bitmap length");
  }
}

TEST(PhoneTransferTest, AJournalMergesOnlyIntoItsOwnTransfer) {
  PhoneTransfer transfer = transferOf(30, 10);
  transfer.markReceived(0);
  transfer.lastChunkAtMs = 500;

  PhoneTransfer other = transferOf(30, 10);
  // Chunk 2 is bit value 4, written as "BA==". The journal's time of 100 is older than the 500 of
  // the transfer it will be applied to.
  other.markReceived(2);
  WireJson journal = other.journalJson();
  EXPECT_EQ(sync::compactJson(journal), R"({"version":1,"tid":"t1","size":30,"chunkSize":10,"received":"BA==","lastChunkAtMs":100})");

  // A tid of the right type but another value means a foreign journal, while a tid that is a
  // number is a format error naming the key. "AAAA" is three bytes where three chunks need one.
  const struct {
    const char* key;
    WireJson value;
    const char* message;
  } refusals[] = {
      {"tid", "t2", "transfer journal: not this transfer"},
      {"version", 2, "transfer journal: not this transfer"},
      {"size", 31, "transfer journal: not this transfer"},
      {"tid", 5, "transfer journal: tid"},
      {"received", "AAAA", "transfer journal: received"},
  };
  for (const auto& r : refusals) {
    WireJson broken = journal;
    broken[r.key] = r.value;
    EXPECT_EQ(messageOf([&] { transfer.applyJournal(broken); }), r.message) << r.key;
    // The journal is checked completely before it is applied, so a refusal, even for the bitmap
    // itself, changes neither the chunks nor the time.
    EXPECT_EQ(transfer.missing(), (std::vector<qint64>{1, 2}));
    EXPECT_EQ(transfer.lastChunkAtMs, 500);
  }
  // An older journal still replaces the bitmap; the time never goes back.
  transfer.applyJournal(journal);
  // Chunk 0 was held and is missing now, because the journal's bits take the place of the old ones
  // and are not added to them.
  EXPECT_EQ(transfer.missing(), (std::vector<qint64>{0, 1}));
  EXPECT_EQ(transfer.lastChunkAtMs, 500);
}

// No chunk is marked here, yet after the commit none is missing: the state decides, not the
// bitmap. The 7 is handed through as the expiry time.
TEST(PhoneTransferTest, AFinishedTransferReportsNothingMissing) {
  PhoneTransfer transfer = transferOf(30, 10);
  EXPECT_EQ(transfer.toStatus(7).missing, (std::vector<qint64>{0, 1, 2}));
  transfer.state = WireTransferState::committed;
  const sync::TransferStatus status = transfer.toStatus(7);
  EXPECT_TRUE(status.missing.empty());
  EXPECT_EQ(status.chunkCount, 3);
  EXPECT_EQ(status.expiresAtMs, 7);
}

}  // namespace
}  // namespace vn::phoneengine
