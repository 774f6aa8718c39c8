// Resumable downloads into a ".part" file against a scripted loopback server:
// 206 appends, 200 restarts, 416 finishes or starts over once, checks before
// the rename, and what is left on disk after each failure.
#include "shared/core/net/http_client.h"

#include "tests/support/await_task.h"
#include "tests/support/loopback_http_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vn::net {
namespace {

using test::LoopbackHttpServer;
using test::ReceivedRequest;
using test::ScriptedAnswer;

// Steps by 7 through the alphabet: a, h, o, v, c and so on. As 7 and 26 share no factor, the
// pattern repeats only after 26 bytes, so pieces joined at a wrong offset, say 500 bytes off, give
// different content and not just a different length.
QByteArray payload(int size) {
  // The content may start out undefined because the loop sets each byte.
  QByteArray bytes(size, Qt::Uninitialized);
  for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7) % 26);
  return bytes;
}

// Answers ranges the way a file server does.
ScriptedAnswer serveRange(const ReceivedRequest& r, const QByteArray& file) {
  // Knows only the open form "bytes=1000-", the one these cases send; with anything else, or no
  // range at all, the whole file is returned.
  const auto match = QRegularExpression(R"(^bytes=(\d+)-$)").match(QString::fromLatin1(r.header("range")));
  if (!match.hasMatch()) return {200, {}, file};
  const qint64 start = match.captured(1).toLongLong();
  const QByteArray size = QByteArray::number(file.size());
  // A start equal to the size is already out of range, as no byte is left to send. That is how a
  // complete part comes to get a 416. Below it, a start of 1000 gives "bytes 1000-9999/10000" and
  // 9000 bytes.
  if (start >= file.size()) return {416, {{"Content-Range", "bytes */" + size}}, {}};
  return {206,
          {{"Content-Range", "bytes " + QByteArray::number(start) + "-" + QByteArray::number(file.size() - 1) + "/" + size}},
          file.mid(start)};
}

// Each case prepares what is on disk, sets how the server answers, downloads, and then checks the
// target, the part and the ranges asked for. The members depend on each other from top to bottom:
// script reads file, target needs dir, and part is derived from target, so their order matters.
class HttpDownloadTest : public ::testing::Test {
 protected:
  const QByteArray file = payload(10000);
  std::function<ScriptedAnswer(const ReceivedRequest&)> script = [this](const ReceivedRequest& r) {
    return serveRange(r, file);
  };
  // Looks script up for each request, so a test can change the server's behaviour between two
  // attempts.
  LoopbackHttpServer server{[this](const ReceivedRequest& r) { return script(r); }};
  HttpClient client;
  QTemporaryDir dir;
  QString target = dir.filePath("model.bin");
  QString part = HttpClient::partPathFor(target);
  std::vector<HttpProgress> progress;

  void SetUp() override { ASSERT_TRUE(server.isListening()); }
  DownloadRequest request() {
    DownloadRequest r;
    r.http.url = server.url("/model.bin");
    // A test that sets its own onProgress replaces this, and progress then stays empty.
    r.http.onProgress = [this](const HttpProgress& p) { progress.push_back(p); };
    r.targetPath = target;
    return r;
  }
  HttpResult<DownloadedFile> download(DownloadRequest r) { return test::await(client.download(std::move(r))); }
  HttpResult<DownloadedFile> download() { return download(request()); }
  static QByteArray read(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as empty, so comparing it with the 10000 bytes fails
    // instead of crashing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  static void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // The range header of the request with that index, empty if none was sent. at() throws if there
  // were not that many requests.
  QByteArray rangeOf(std::size_t request) const { return server.requests().at(request).header("range"); }
};

TEST_F(HttpDownloadTest, AFreshDownloadLandsWholeAtTheTarget) {
  const auto result = download();
  ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
  // The last value says that nothing was resumed.
  EXPECT_EQ(result.value(), (DownloadedFile{target, 10000, false}));
  EXPECT_EQ(read(target), file);
  EXPECT_FALSE(QFile::exists(part));
  EXPECT_EQ(rangeOf(0), "");
  // Offsets and sizes count bytes of the file itself. A compressed answer would make the length of
  // the part useless as a place to resume from.
  EXPECT_EQ(server.requests()[0].header("accept-encoding"), "identity");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), (HttpProgress{10000, 10000}));
}

TEST_F(HttpDownloadTest, A206AppendsToThePart) {
  // The first 1000 bytes are genuine, so the target comes out right only if the rest is added
  // behind them.
  write(part, file.left(1000));
  const auto result = download();
  ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
  EXPECT_TRUE(result.value().resumed);
  EXPECT_EQ(read(target), file);
  EXPECT_EQ(rangeOf(0), "bytes=1000-");
  ASSERT_FALSE(progress.empty());
  // Progress counts the whole file: it starts at the 1000 bytes already there, and the total is
  // 10000, not the 9000 still to come.
  for (const HttpProgress& p : progress) {
    EXPECT_EQ(p.total, 10000);
    EXPECT_GE(p.received, 1000);
  }
  EXPECT_EQ(progress.back().received, 10000);
}

TEST_F(HttpDownloadTest, A200ToARangeRestartsFromZero) {
  // Bytes that do not occur in the file, so any that survive would show in the target.
  write(part, QByteArray(1000, '?'));
  // Ignores the range and sends everything. Appending that would give 11000 bytes, so the part has
  // to be emptied first.
  script = [this](const ReceivedRequest&) { return ScriptedAnswer{200, {}, file}; };
  const auto result = download();
  ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
  EXPECT_FALSE(result.value().resumed);
  EXPECT_EQ(read(target), file) << "the old part's bytes are gone";
  EXPECT_EQ(progress.front().received, 0);
}

TEST_F(HttpDownloadTest, A206FromTheWrongOffsetStartsOver) {
  write(part, file.left(1000));
  script = [this](const ReceivedRequest& r) {
    if (r.header("range").isEmpty()) return ScriptedAnswer{200, {}, file};
    // Byte 1000 was asked for, but the answer starts at 500. Appended as it is, it would repeat
    // 500 bytes, so the offset in Content-Range must be compared with the length of the part.
    return ScriptedAnswer{206, {{"Content-Range", "bytes 500-9999/10000"}}, file.mid(500)};
  };
  const auto result = download();
  ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
  EXPECT_EQ(read(target), file);
  ASSERT_EQ(server.requests().size(), 2u);
  // The second request asks for no range, which lets the server send the file from its start.
  EXPECT_EQ(rangeOf(1), "");
}

TEST_F(HttpDownloadTest, A416WithACompletePartIsDone) {
  // The part holds all 10000 bytes, so the request is for "bytes=10000-" and the 416 names a total
  // of 10000. The two agree, and the file is finished without another request.
  write(part, file);
  const auto result = download();
  ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
  EXPECT_EQ(read(target), file);
  EXPECT_FALSE(QFile::exists(part));
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(HttpDownloadTest, A416WithoutATotalIsDoneWhenThePartHasTheExpectedSize) {
  write(part, file);
  // This 416 does not say how long the file is, so the size the caller expects is the only proof
  // that the part is complete.
  script = [](const ReceivedRequest&) { return ScriptedAnswer{416, {}, {}}; };
  DownloadRequest r = request();
  r.expectedSize = file.size();
  const auto result = download(r);
  ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
  EXPECT_EQ(read(target), file);
}

TEST_F(HttpDownloadTest, A416OtherwiseDeletesThePartAndStartsOverOnce) {
  // The server reports 10000 where the part has 12000, so the part cannot belong to this file, and
  // it is dropped instead of being resumed.
  write(part, QByteArray(12000, '?'));  // longer than the server's file
  const auto result = download();
  ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
  EXPECT_EQ(read(target), file);
  ASSERT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(rangeOf(0), "bytes=12000-");
  EXPECT_EQ(rangeOf(1), "");
}

TEST_F(HttpDownloadTest, A416LoopIsAnErrorAfterOneFreshStart) {
  write(part, file.left(1000));
  // Refuses even a request without a range, and its total of 99 does not fit the part of 1000
  // bytes. Starting over cannot help, so it may be tried only once.
  script = [](const ReceivedRequest&) { return ScriptedAnswer{416, {{"Content-Range", "bytes */99"}}, {}}; };
  const auto result = download();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, HttpErrorKind::httpStatus);
  EXPECT_EQ(result.error().status, 416);
  EXPECT_EQ(server.requests().size(), 2u) << "never loops";
  // The part had been deleted for the fresh start, and the second 416 brought nothing to replace
  // it.
  EXPECT_FALSE(QFile::exists(part));
  EXPECT_FALSE(QFile::exists(target));
}

TEST_F(HttpDownloadTest, SizeAndChecksumAreCheckedBeforeTheRename) {
  // An earlier file stands at the target, to show that a download that fails its check does not
  // touch it.
  write(target, "the old model");
  const QByteArray good = QCryptographicHash::hash(file, QCryptographicHash::Sha256).toHex();
  const struct {
    const char* what;
    std::optional<qint64> size;
    QByteArray sha256;
    bool ok;
  } cases[] = {
      {"wrong checksum", std::nullopt, QByteArray(64, '0'), false},
      {"wrong size", 9999, {}, false},
      {"right size and checksum, upper case", 10000, good.toUpper(), true},
  };
  for (const auto& c : cases) {
    DownloadRequest r = request();
    r.expectedSize = c.size;
    r.expectedSha256 = c.sha256;
    const auto result = download(r);
    EXPECT_EQ(result.ok(), c.ok) << c.what;
    // Gone after each outcome: renamed when good, deleted when bad. A part with wrong content
    // would otherwise be resumed and fail again on the next attempt.
    EXPECT_FALSE(QFile::exists(part)) << c.what;
    if (c.ok) {
      EXPECT_EQ(read(target), file) << c.what;
    } else {
      EXPECT_EQ(result.error().kind, HttpErrorKind::checksum) << c.what;
      EXPECT_EQ(read(target), "the old model") << c.what << ": the target is untouched";
    }
  }
}

TEST_F(HttpDownloadTest, TheCallersOwnCheckRunsOnThePartBeforeTheRename) {
  write(target, "the old model");
  QString checked;
  DownloadRequest r = request();
  // Returning nothing accepts the file; a text refuses it and becomes the error message word for
  // word.
  r.verify = [&](const QString& path) -> std::optional<QString> {
    checked = path;
    return read(path) == file ? std::nullopt : std::optional(QStringLiteral("not the file"));
  };
  ASSERT_TRUE(download(r).ok());
  // The check saw the part and not the target, so a refusal can still leave the old file in place.
  EXPECT_EQ(checked, part);
  EXPECT_EQ(read(target), file);

  // Puts the old content back, because the accepted download above has replaced it.
  write(target, "the old model");
  r.verify = [](const QString&) { return std::optional(QStringLiteral("the model header does not match")); };
  const auto refused = download(r);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, HttpErrorKind::checksum);
  EXPECT_EQ(refused.error().message, "the model header does not match");
  EXPECT_FALSE(QFile::exists(part));
  EXPECT_EQ(read(target), "the old model");
}

TEST_F(HttpDownloadTest, ADropMidBodyKeepsThePartAndTheNextAttemptResumes) {
  script = [this](const ReceivedRequest&) {
    // The answer announces 10000 bytes, but the connection ends after 4000.
    ScriptedAnswer a{200, {}, file};
    a.stopAfter = 4000;
    return a;
  };
  const auto dropped = download();
  ASSERT_FALSE(dropped.ok());
  EXPECT_EQ(dropped.error().kind, HttpErrorKind::network) << dropped.error().message.toStdString();
  EXPECT_FALSE(QFile::exists(target));
  // What did arrive is kept to the byte, since the next attempt resumes from the length of the
  // part.
  EXPECT_EQ(read(part), file.left(4000));

  // The server now honours ranges, so the second attempt asks for "bytes=4000-" and needs only the
  // missing 6000 bytes.
  script = [this](const ReceivedRequest& r) { return serveRange(r, file); };
  const auto resumed = download();
  ASSERT_TRUE(resumed.ok()) << resumed.error().message.toStdString();
  EXPECT_EQ(read(target), file);
  EXPECT_EQ(rangeOf(1), "bytes=4000-");
}

// The part survives only where a later attempt could still use it: a 503 may pass, while a 404, a
// refused redirect or a file over the limit would end the same way again.
TEST_F(HttpDownloadTest, WhatEachFailureLeavesOnDisk) {
  const struct {
    const char* what;
    std::function<ScriptedAnswer(const ReceivedRequest&)> answer;
    HttpErrorKind kind;
    bool keepsPart;
  } cases[] = {
      {"declared over the cap", [](const ReceivedRequest&) { return ScriptedAnswer{200, {}, payload(5000)}; },
       HttpErrorKind::tooLarge, false},
      {"streamed over the cap",
       [](const ReceivedRequest&) { return ScriptedAnswer{200, {}, payload(5000), false}; }, HttpErrorKind::tooLarge,
       false},
      {"redirect to file:", [](const ReceivedRequest&) { return ScriptedAnswer::redirect(302, "file:///etc/passwd"); },
       HttpErrorKind::redirect, false},
      {"redirect to ftp:", [](const ReceivedRequest&) { return ScriptedAnswer::redirect(302, "ftp://127.0.0.1/x"); },
       HttpErrorKind::redirect, false},
      {"not found", [](const ReceivedRequest&) { return ScriptedAnswer{404, {}, "gone"}; }, HttpErrorKind::httpStatus,
       false},
      {"server trouble", [](const ReceivedRequest&) { return ScriptedAnswer{503, {}, "later"}; },
       HttpErrorKind::httpStatus, true},
  };
  for (const auto& c : cases) {
    // Written anew for each case, as most of them delete it.
    write(part, payload(100));
    script = c.answer;
    DownloadRequest r = request();
    // The two big answers carry 5000 bytes, five times this limit; one is caught by its announced
    // length and the other while it streams in.
    r.http.maxBodyBytes = 1000;
    const auto result = download(r);
    ASSERT_FALSE(result.ok()) << c.what;
    EXPECT_EQ(result.error().kind, c.kind) << c.what << ": " << result.error().message.toStdString();
    EXPECT_EQ(QFile::exists(part), c.keepsPart) << c.what;
    EXPECT_FALSE(QFile::exists(target)) << c.what;
  }
}

TEST_F(HttpDownloadTest, CancellingKeepsThePartForLater) {
  script = [this](const ReceivedRequest&) {
    // Ten pieces of 1000 bytes, 20 ms apart, so the cancel at 2000 leaves most of the file still
    // to come.
    ScriptedAnswer a{200, {}, file};
    a.pieceBytes = 1000;
    a.pieceDelayMs = 20;
    return a;
  };
  auto token = std::make_shared<HttpCancelToken>();
  DownloadRequest r = request();
  r.http.cancel = token;
  r.http.onProgress = [&](const HttpProgress& p) {
    if (p.received >= 2000) token->cancel();
  };
  const auto result = download(r);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, HttpErrorKind::cancelled);
  // Stopping is the user's choice and says nothing against the bytes already there, so they stay
  // for a later attempt.
  EXPECT_TRUE(QFile::exists(part));
  EXPECT_FALSE(QFile::exists(target));
}

TEST_F(HttpDownloadTest, AFolderThatIsNotThereIsAFileError) {
  DownloadRequest r = request();
  // The part belongs in the same missing folder, so it cannot be created, and the download does
  // not make the folder itself.
  r.targetPath = dir.filePath("no-such-folder/model.bin");
  const auto result = download(r);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, HttpErrorKind::file);
  // The system's own error is passed along with the general kind, so a caller can tell a missing
  // folder from, say, a full disk. This must hold before the value is read below.
  ASSERT_TRUE(result.error().osError.has_value());
  EXPECT_TRUE(platform::isMissing(*result.error().osError));
}

}  // namespace
}  // namespace vn::net
