// The single-instance lock and the file hand-over: names per data folder, the
// payload, the lock file, and real sends over a local socket in a private
// runtime folder.
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "host/single_instance.h"
#include "tests/host/host_test_support.h"

namespace {

using namespace vn::host;
using vn::test::host::PrivateFolder;

TEST(DataFolderSuffix, EverySpellingOfOneFolderNamesItAndLetterCaseTellsFoldersApart) {
  QTemporaryDir root;
  const QString folder = QDir(root.path()).filePath(QStringLiteral("CaseX"));
  // Both folders really exist, because a link can only lead to the same name when its target can
  // be resolved.
  ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_TRUE(QDir().mkpath(QDir(root.path()).filePath(QStringLiteral("casex"))));
  ASSERT_TRUE(QFile::link(folder, QDir(root.path()).filePath(QStringLiteral("link"))));
  const QString suffix = dataFolderSuffix(folder);
  // A dot and 16 hex digits, 17 characters in all, which is the size checked for the longest
  // accepted value below.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\.[0-9a-f]{16}$")).match(suffix).hasMatch()) << suffix.toStdString();
  for (const QString& spelling : {folder + u'/', folder + QStringLiteral("/./"), folder + QStringLiteral("/../CaseX"),
                                  QDir(root.path()).filePath(QStringLiteral("link"))}) {
    EXPECT_EQ(dataFolderSuffix(spelling), suffix) << spelling.toStdString();
  }
  EXPECT_NE(dataFolderSuffix(QDir(root.path()).filePath(QStringLiteral("casex"))), suffix);
  // This spelling has no folder behind it, so the name comes from the path as written, and letter
  // case still counts.
  EXPECT_NE(dataFolderSuffix(QDir(root.path()).filePath(QStringLiteral("CASEX"))), suffix) << "not made yet";
  EXPECT_EQ(dataFolderSuffix(QDir(root.path()).filePath(QStringLiteral("new/"))),
            dataFolderSuffix(QDir(root.path()).filePath(QStringLiteral("new"))));

  // A relative value is the folder below the current one.
  const QString before = QDir::currentPath();
  // The current folder belongs to the whole process, so it is put back for the tests that follow.
  ASSERT_TRUE(QDir::setCurrent(root.path()));
  EXPECT_EQ(dataFolderSuffix(QStringLiteral("CaseX")), suffix);
  EXPECT_EQ(dataFolderSuffix(QStringLiteral("./CaseX/")), suffix);
  QDir::setCurrent(before);

  // 2047 characters are the most that are accepted. One more counts as no folder at all, like an
  // unset or empty value, and gives the plain names without a suffix.
  const QString atLimit(2047, QLatin1Char('a'));
  const QString overLimit(2048, QLatin1Char('a'));
  EXPECT_EQ(dataFolderSuffix(atLimit).size(), 17);
  for (const std::optional<QString>& none : {std::optional<QString>(), std::optional<QString>(QString()),
                                             std::optional<QString>(overLimit)}) {
    EXPECT_EQ(dataFolderSuffix(none), QString());
  }
}

TEST(DataFolderSuffix, NamesComeFromTheEnvironmentOnEveryCall) {
  qputenv("VARNOLET_DATA_DIR", "/no-such-folder/ABC");
  const QString suffix = dataFolderSuffix(QStringLiteral("/no-such-folder/ABC"));
  EXPECT_EQ(lockName(), "com.varnolet.varnolet.single-instance" + suffix);
  EXPECT_EQ(handOverName(), "VarnoletSingleInstanceMessageWindow" + suffix);
  // A suffix kept from the first call would still show in the next check. Unsetting also keeps the
  // variable from reaching later tests.
  qunsetenv("VARNOLET_DATA_DIR");
  EXPECT_EQ(lockName(), "com.varnolet.varnolet.single-instance");
}

TEST(HandOverPayload, EachPathIsOneLineAndEmptyPiecesDrop) {
  // Paths travel as UTF-8, so ü becomes the two bytes c3 bc, and each path ends with a newline,
  // the last one included.
  EXPECT_EQ(encodeHandOverPayload({"/a b/ü.mp3", "c"}), QByteArray("/a b/\xc3\xbc.mp3\nc\n"));
  EXPECT_TRUE(encodeHandOverPayload({}).isEmpty());
  const struct {
    QByteArray payload;
    QStringList paths;
  } cases[] = {
      {"a\n\nb\n", {"a", "b"}},
      {"", {}},
      {"\n\n", {}},
      {"only", {"only"}},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeHandOverPayload(c.payload), c.paths) << c.payload.toStdString();
  const QByteArray frame = encodeHandOverFrame({"x"});
  // The frame starts with the four-byte tag and the payload length, highest byte first: "x" and
  // its newline make 2. The size 8 is given because the literal contains zero bytes, where a plain
  // C string would end.
  EXPECT_EQ(frame.left(8), QByteArray("VNS1\x00\x00\x00\x02", 8));
}

TEST(ForwardedFiles, ListsQueueUntilAHandlerTakesThemOldestFirst) {
  ForwardedFiles files;
  files.deliver({"a"});
  files.deliver({});
  files.deliver({"b", "c"});
  std::vector<QStringList> got;
  files.setHandler([&](const QStringList& paths) { got.push_back(paths); });
  // Setting the handler hands over the queue at once, each list separately. The empty one is kept,
  // since it still means that someone started the program again.
  EXPECT_EQ(got, (std::vector<QStringList>{{"a"}, {}, {"b", "c"}}));
  files.deliver({"d"});
  EXPECT_EQ(got.back(), QStringList{"d"});
  // An empty function takes the handler away, so "e" queues and the count stays at 4: three queued
  // lists and "d".
  files.setHandler({});
  files.deliver({"e"});
  EXPECT_EQ(files.queuedLists(), 1u);
  EXPECT_EQ(got.size(), 4u);
}

TEST(PrivateFolder, OnlyAnOwnerOnlyDirectoryCounts) {
  PrivateFolder root;
  const QDir dir(root.path());
  EXPECT_TRUE(isPrivateFolder(root.path()));
  dir.mkdir("open");
  ::chmod(QFile::encodeName(dir.filePath("open")).constData(), 0755);
  EXPECT_FALSE(isPrivateFolder(dir.filePath("open")));
  // The target is the folder that was accepted above, so only the link itself can be the reason
  // for the refusal.
  QFile::link(root.path(), dir.filePath("link"));
  EXPECT_FALSE(isPrivateFolder(dir.filePath("link"))) << "a symbolic link is not followed";
  EXPECT_FALSE(isPrivateFolder(dir.filePath("missing")));
  EXPECT_FALSE(isPrivateFolder("relative"));
}

TEST(InstanceLock, OneHolderAtATimeAndReleasedWithItsOwner) {
  PrivateFolder root;
  const QString path = QDir(root.path()).filePath("lock");
  auto [first, held] = InstanceLock::tryAcquire(path);
  EXPECT_EQ(first, InstanceLock::Outcome::acquired);
  // The lock is refused even to the process that holds it, so a second claim in one process is
  // noticed too.
  EXPECT_EQ(InstanceLock::tryAcquire(path).first, InstanceLock::Outcome::heldElsewhere);
  held.reset();
  // The returned lock is a temporary and goes at the end of the statement, so this check leaves
  // nothing held.
  EXPECT_EQ(InstanceLock::tryAcquire(path).first, InstanceLock::Outcome::acquired);
  // A folder that does not exist is no sign of another instance, so the outcome must differ from
  // heldElsewhere.
  EXPECT_EQ(InstanceLock::tryAcquire(QDir(root.path()).filePath("no/such/lock")).first,
            InstanceLock::Outcome::unavailable);
}

// With no folder for a lock the program starts anyway, without a guard: the lock is null and the
// empty socket path means there is no hand-over.
TEST(InstanceLock, AClaimWithoutARuntimeFolderStillRuns) {
  const InstanceClaim claim = claimSingleInstance(QString());
  EXPECT_TRUE(claim.isInstance);
  EXPECT_EQ(claim.lock, nullptr);
  EXPECT_TRUE(claim.socketPath.isEmpty());
}

// A receiver in this thread's event loop, senders on other threads.
class HandOverTest : public ::testing::Test {
 protected:
  // Must stay above socket, whose initializer uses its path.
  PrivateFolder root;
  QString socket = QDir(root.path()).filePath("endpoint");
  ForwardedFiles files;
  std::vector<QStringList> received;

  void SetUp() override {
    files.setHandler([this](const QStringList& paths) { received.push_back(paths); });
  }

  // forwardArguments blocks until it is done, while the server needs this thread's event loop to
  // receive. The send therefore runs on another thread and this one keeps the loop going until the
  // result is there.
  bool forwardAndWait(const QStringList& paths, ForwardOptions options = {}) {
    auto sent = std::async(std::launch::async, [=, this] { return forwardArguments(paths, socket, options); });
    while (sent.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) QTest::qWait(5);
    return sent.get();
  }
};

TEST_F(HandOverTest, ListsArriveWholeAndInOrder) {
  HandOverServer server(files);
  ASSERT_TRUE(server.listen(socket));
  QFileInfo info(socket);
  EXPECT_EQ(info.permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup), 0);
  EXPECT_TRUE(forwardAndWait({"/home/u/a.mp3", "b ü.m4b"}));
  // An empty list is sent and acknowledged like any other and arrives as an empty list.
  EXPECT_TRUE(forwardAndWait({}));
  EXPECT_EQ(received, (std::vector<QStringList>{{"/home/u/a.mp3", "b ü.m4b"}, {}}));
}

TEST_F(HandOverTest, AnEndpointThatAppearsLateIsFoundOnALaterAttempt) {
  HandOverServer server(files);
  // The endpoint appears after about 400 ms. Retrying every 100 ms finds it around the fifth of 40
  // attempts, which leaves several seconds for a slow machine.
  QTimer::singleShot(400, [&] { server.listen(socket); });
  EXPECT_TRUE(forwardAndWait({"late"}, {.attempts = 40, .retryDelay = std::chrono::milliseconds(100)}));
  EXPECT_EQ(received, std::vector<QStringList>{{"late"}});
}

TEST_F(HandOverTest, NoEndpointMeansFalseAfterTheLastAttempt) {
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(forwardAndWait({"lost"}, {.attempts = 4, .retryDelay = std::chrono::milliseconds(50)}));
  // The 200 ms count one delay of 50 for each of the four attempts, the last one included.
  EXPECT_GE(clock.elapsed(), 4 * 50);
  EXPECT_TRUE(received.empty());
}

TEST_F(HandOverTest, ForeignOrBrokenFramesAreIgnored) {
  HandOverServer server(files);
  // The cut frame announces 4 bytes and brings 3, so the server waits for the rest until this
  // time-out; 200 ms keeps that well inside the 2 seconds allowed below.
  server.setReadTimeout(std::chrono::milliseconds(200));
  ASSERT_TRUE(server.listen(socket));
  QByteArray wrongTag = encodeHandOverFrame({"x"});
  wrongTag[3] = '2';
  // Announces 4294967295 bytes and sends none, so the header alone has to be enough to drop the
  // connection.
  QByteArray tooLong("VNS1\xff\xff\xff\xff", 8);
  const QByteArray cutShort = encodeHandOverFrame({"abc"}).chopped(1);
  for (const QByteArray& frame : {wrongTag, tooLong, cutShort}) {
    QLocalSocket client;
    client.connectToServer(socket);
    ASSERT_TRUE(client.waitForConnected(1000));
    client.write(frame);
    client.flush();
    // Closed by the receiver without an acknowledgement.
    EXPECT_TRUE(QTest::qWaitFor([&] { return client.state() == QLocalSocket::UnconnectedState; }, 2000));
    EXPECT_EQ(client.bytesAvailable(), 0);
  }
  EXPECT_TRUE(received.empty());
  // Three bad clients must not stop the server from taking the next good one.
  EXPECT_TRUE(forwardAndWait({"still works"}));
}

}  // namespace
