// Model downloads over real TLS on 127.0.0.1: resume by Range, a server that
// ignores it, no length, cut bodies, 416 on a complete part, status errors,
// the checks before the rename, HTTPS only, and cancel.
#include "shared/core/whisper/models/model_manager.h"
#include "tests/shared/core/whisper/model_download_support.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace vn::whisper {
namespace {

using test::ScriptedAnswer;

// Runs ModelManager::download against scripted answers and compares three things afterwards: the
// events sent, the requests the server saw and the files left in the folder. Most of the work goes
// through the fixture's download(), which returns when the run has ended; the cancel test drives
// the run itself to stop it midway. A part to resume from is planted before the download. A run
// makes up to three attempts, 5 and 10 ms apart, and each serve() brings a new server with an
// empty request list.
class ModelDownloadTest : public DownloadFixture {};

TEST_F(ModelDownloadTest, AFreshDownloadEndsInPlaceAndRemovesTheEarlierFiles) {
  write(inFolder("ggml-tiny.en.bin"), "old model");
  write(inFolder("ggml-tiny.en.bin.part"), "old part");
  serve([&](const test::ReceivedRequest&) { return whole(); });
  const auto events = download();
  ASSERT_GE(events.size(), 2u);
  // In order: fraction, received, total, finished, error.
  EXPECT_EQ(events.back(), (ModelDownload{1.0, kSize, kSize, true, std::nullopt}));
  for (std::size_t i = 0; i + 1 < events.size(); ++i) {
    EXPECT_FALSE(events[i].finished);
    EXPECT_EQ(events[i].total, kSize);
    EXPECT_DOUBLE_EQ(events[i].fraction, double(events[i].received) / kSize);
    if (i > 0) {
      EXPECT_GE(events[i].received, events[i - 1].received);
    }
  }
  EXPECT_EQ(read(target()), modelBytes());
  // The exact list shows that the two earlier files are gone and that no .part is left beside the
  // model.
  EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList{"ggml-tiny.en-q5_1.bin"});
  ASSERT_EQ(server_->requests().size(), 1u);
  EXPECT_EQ(server_->requests()[0].target, "/files/ggml-tiny.en-q5_1.bin");
  EXPECT_EQ(server_->requests()[0].header("range"), "");
}

TEST_F(ModelDownloadTest, APartResumesWith206) {
  write(part(), modelBytes().left(1000));
  serve([&](const test::ReceivedRequest& r) {
    // The range starts at the part's length: 1000 bytes are there, at offsets 0 to 999, so the
    // next one wanted is 1000. The answer brings the other 9000.
    EXPECT_EQ(r.header("range"), "bytes=1000-");
    return ScriptedAnswer(206, {{"Content-Range", "bytes 1000-9999/10000"}}, modelBytes().mid(1000));
  });
  const auto events = download();
  ASSERT_GE(events.size(), 2u);
  // Progress counts the bytes already in the part, and the total stays the whole 10000 rather than
  // the 9000 of this body.
  EXPECT_GT(events.front().received, 1000);
  for (const ModelDownload& e : events) EXPECT_EQ(e.total, kSize);
  EXPECT_EQ(events.back(), (ModelDownload{1.0, kSize, kSize, true, std::nullopt}));
  EXPECT_EQ(read(target()), modelBytes());
}

TEST_F(ModelDownloadTest, AServerThatIgnoresTheRangeRestartsTheFile) {
  // Filler that differs from the model, so a part that was kept would show in the final bytes.
  // Appending would give 11000 bytes.
  write(part(), QByteArray(1000, 'x'));
  serve([&](const test::ReceivedRequest&) { return ScriptedAnswer(200, {}, modelBytes()); });
  const auto events = download();
  ASSERT_FALSE(events.empty());
  EXPECT_LE(events.front().received, kSize);
  EXPECT_TRUE(events.back().finished);
  EXPECT_EQ(read(target()), modelBytes()) << "the stale part was dropped, not appended to";
}

TEST_F(ModelDownloadTest, WithoutALengthTheTotalFollowsTheBytes) {
  serve([&](const test::ReceivedRequest&) {
    // The last argument leaves the length out of the answer.
    ScriptedAnswer a(200, {}, modelBytes(), false);
    a.pieceBytes = 2500;
    a.pieceDelayMs = 5;
    return a;
  });
  const auto events = download();
  ASSERT_GE(events.size(), 2u);
  for (std::size_t i = 0; i + 1 < events.size(); ++i) {
    // With no length there is nothing to divide by: after 2500 bytes an event reads fraction 0.0,
    // received 2500, total 2500. Only the closing event goes to 1.0.
    EXPECT_EQ(events[i].fraction, 0.0);
    EXPECT_EQ(events[i].total, events[i].received);
  }
  EXPECT_EQ(events.back(), (ModelDownload{1.0, kSize, kSize, true, std::nullopt}));
}

TEST_F(ModelDownloadTest, ThreeFailedAttemptsSendOneError) {
  int n = 0;
  // The attempts get 500, 500 and 503, so the error text tells which of them was reported.
  serve([&](const test::ReceivedRequest&) { return ScriptedAnswer(++n < 3 ? 500 : 503, {}, "busy"); });
  const auto events = download();
  // The two attempts that are followed by a retry send no event of their own.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (ModelDownload{0.0, 0, 0, false, QStringLiteral("HTTP 503")})) << "the last attempt's status";
  EXPECT_EQ(server_->requests().size(), 3u);
  EXPECT_FALSE(QFile::exists(target()));
}

TEST_F(ModelDownloadTest, AShortBodyIsNeverInstalledAndTheNextAttemptResumes) {
  int n = 0;
  serve([&](const test::ReceivedRequest& r) {
    if (++n == 1) {
      ScriptedAnswer cut(200, {}, modelBytes());
      // The answer announces 10000 bytes and ends after 4000. Those 4000 stay in the part, and the
      // second attempt of the same run asks for the rest.
      cut.stopAfter = 4000;
      return cut;
    }
    EXPECT_EQ(r.header("range"), "bytes=4000-");
    return ScriptedAnswer(206, {{"Content-Range", "bytes 4000-9999/10000"}}, modelBytes().mid(4000));
  });
  const auto events = download();
  EXPECT_TRUE(events.back().finished);
  EXPECT_EQ(server_->requests().size(), 2u);
  EXPECT_EQ(read(target()), modelBytes());
}

TEST_F(ModelDownloadTest, ACutBodyOnEveryAttemptKeepsThePart) {
  serve([&](const test::ReceivedRequest& r) {
    // Takes the offset out of the header: "bytes=2000-" loses its first six characters and the
    // closing dash, which leaves 2000. The three attempts start at 0, 1000 and 2000.
    const qint64 from = r.header("range").isEmpty() ? 0 : r.header("range").mid(6).chopped(1).toLongLong();
    ScriptedAnswer cut(from ? 206 : 200,
                       {{"Content-Range", QByteArray("bytes ") + QByteArray::number(from) + "-9999/10000"}},
                       modelBytes().mid(from));
    cut.stopAfter = 1000;
    return cut;
  });
  const auto events = download();
  ASSERT_FALSE(events.empty());
  const ModelDownload& last = events.back();
  ASSERT_TRUE(last.error.has_value());
  EXPECT_EQ(last.received, 3000) << "the part's length after three cut attempts";
  EXPECT_EQ(QFileInfo(part()).size(), 3000);
  EXPECT_FALSE(QFile::exists(target())) << "a short body is never renamed into place";
}

TEST_F(ModelDownloadTest, A416WithTheWholeFileInThePartFinishesIt) {
  // With all 10000 bytes in the part the range would start past the last offset, 9999, which a
  // server answers with 416. The size in its Content-Range equals the part's length, so the part
  // is complete and only has to be checked and renamed.
  write(part(), modelBytes());
  serve([&](const test::ReceivedRequest& r) {
    EXPECT_EQ(r.header("range"), "bytes=10000-");
    return ScriptedAnswer(416, {{"Content-Range", "bytes */10000"}});
  });
  const auto events = download();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events.back(), (ModelDownload{1.0, kSize, kSize, true, std::nullopt}));
  EXPECT_EQ(read(target()), modelBytes());
  EXPECT_FALSE(QFile::exists(part()));
}

TEST_F(ModelDownloadTest, A416ForAnotherSizeStartsAgainFromZero) {
  write(part(), QByteArray(5000, 'x'));
  serve([&](const test::ReceivedRequest& r) {
    // Each request with a range is refused, so the run can finish only by dropping the 5000 stale
    // bytes and asking without one.
    if (!r.header("range").isEmpty()) return ScriptedAnswer(416, {{"Content-Range", "bytes */10000"}});
    return whole();
  });
  const auto events = download();
  EXPECT_TRUE(events.back().finished);
  EXPECT_EQ(read(target()), modelBytes());
}

TEST_F(ModelDownloadTest, AFileThatFailsItsChecksIsDeletedAndRetried) {
  struct Case {
    const char* what;
    QByteArray body;
  };
  QByteArray html("<!doctype html><title>Sign in</title>");
  // Padded to the expected size, so the length is right and the content has to give it away.
  html = html.leftJustified(kSize, ' ');
  QByteArray otherModel = modelBytes();
  // Byte 12 is the low byte of the fourth header value. 384 is 0x180, stored as 80 01, and becomes
  // 0x101, or 257, where the expectation wants 384.
  otherModel[12] = 0x01;  // another audio state width
  const Case cases[] = {
      {"a page instead of a model", html},
      {"another model", otherModel},
      {"too short", modelBytes().left(kSize - 1)},
  };
  for (const Case& c : cases) {
    resetFolder();
    serve([&](const test::ReceivedRequest&) { return ScriptedAnswer(200, {}, c.body); });
    const auto events = download();
    ASSERT_FALSE(events.empty()) << c.what;
    EXPECT_TRUE(events.back().error.has_value()) << c.what;
    EXPECT_FALSE(QFile::exists(target())) << c.what;
    // Unlike a cut body, these arrived complete by their own length, so there is nothing to resume
    // and the next attempt must not build on them.
    EXPECT_FALSE(QFile::exists(part())) << c.what << ": a mismatch deletes the part";
    EXPECT_EQ(server_->requests().size(), 3u) << c.what << ": each attempt starts from zero";
  }
}

TEST_F(ModelDownloadTest, APinnedDigestMustMatch) {
  expected_.sha256 = QCryptographicHash::hash(modelBytes(), QCryptographicHash::Sha256);
  serve([&](const test::ReceivedRequest&) { return whole(); });
  EXPECT_TRUE(download().back().finished);

  resetFolder();
  // The bytes are the same good model as before, so size and header pass and only the digest can
  // refuse it. The sources read expected_ when asked, so the change reaches the next download.
  expected_.sha256 = QCryptographicHash::hash("something else", QCryptographicHash::Sha256);
  serve([&](const test::ReceivedRequest&) { return whole(); });
  const auto events = download();
  EXPECT_TRUE(events.back().error.has_value());
  EXPECT_FALSE(QFile::exists(target()));
  EXPECT_FALSE(QFile::exists(part()));
}

TEST_F(ModelDownloadTest, PlainHttpIsRefused) {
  serve([&](const test::ReceivedRequest&) { return whole(); });
  // Set after serve(), which overwrites the address list. Only the scheme is wrong, and the error
  // names HTTPS, so the refusal is not just a failed connection.
  urls_ = {QStringLiteral("http://127.0.0.1:%1/files/x.bin").arg(server_->url("/").port())};
  const auto events = download();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].error->contains("HTTPS")) << events[0].error->toStdString();
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(ModelDownloadTest, AttemptsTakeTheAddressesInTurn) {
  serve([&](const test::ReceivedRequest& r) {
    return r.target.endsWith("/b") ? whole() : ScriptedAnswer(404, {}, "no");
  });
  // The first attempt gets 404 from /a and the second goes on to /b. With one address, as in the
  // other tests, each attempt asks the same one.
  urls_ = {server_->url("/a").toString(), server_->url("/b").toString()};
  EXPECT_TRUE(download().back().finished);
  ASSERT_EQ(server_->requests().size(), 2u);
  EXPECT_EQ(server_->requests()[0].target, "/a");
  EXPECT_EQ(server_->requests()[1].target, "/b");
  // The fixture replaces the delays with a few milliseconds, so the application's own 2 and 4
  // seconds are checked here without waiting for them.
  EXPECT_EQ((ModelSources::application([] { return QString(); }).retryDelays),
            (std::vector<std::chrono::milliseconds>{std::chrono::seconds(2), std::chrono::seconds(4)}));
}

TEST_F(ModelDownloadTest, CancelKeepsThePart) {
  serve([&](const test::ReceivedRequest&) {
    ScriptedAnswer slow = whole();
    slow.pieceBytes = 500;
    slow.pieceDelayMs = 30;
    return slow;
  });
  ModelManager manager(sources());
  auto run = manager.download(EngineModel::tiny);
  std::vector<ModelDownload> events;
  QObject::connect(run.get(), &ModelDownloadRun::event, [&](const ModelDownload& e) { events.push_back(e); });
  // Two events mean that bytes have arrived, while most of the 20 pieces, 30 ms apart, are still
  // to come.
  ASSERT_TRUE(waitUntil([&] { return events.size() >= 2; }));
  test::await(run->cancel());
  const std::size_t seen = events.size();
  // Waiting for isEnded() after a cancel would therefore run into the time limit; the awaited
  // cancel() is what tells that the run has stopped.
  EXPECT_FALSE(run->isEnded()) << "a cancelled run ends without its end signal";
  EXPECT_TRUE(QFile::exists(part()));
  EXPECT_GT(QFileInfo(part()).size(), 0);
  EXPECT_FALSE(QFile::exists(target()));
  settle();
  EXPECT_EQ(events.size(), seen) << "no event after the cancel";
}

}  // namespace
}  // namespace vn::whisper
