// The URL opener and reveal-in-folder: which URLs are handed on, that they
// reach the opener as one argument with no shell in between, and revealing
// through a FileManager1 service on a bus of the test's own, or through the
// opener where no file manager answers.
#include "desktop/platform/url_opener.h"

#include "tests/support/await_task.h"
#include "tests/support/private_bus.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>


namespace vn::desktopplatform {
namespace {

// Checks which URLs may be opened, then follows accepted ones to a real child process and through
// the file manager path. FakeOpener puts its own xdg-open first on PATH and logs the arguments it
// receives, so the tests see what a started program was given. RevealTest adds a private bus with
// a recording file manager that is absent until publish() is called. A reveal therefore ends
// either in a recorded ShowItems call, in the opener's log, or in both when the service refuses.
TEST(UrlOpenerTest, OnlyLocalFilesAndWebAddressesAreOpenable) {
  const struct {
    const char* url;
    bool openable;
  } cases[] = {
      {"file:///home/reader/Books", true},
      {"file://localhost/home/reader/Books", true},
      {"http://example.org", true},
      {"https://example.org/path?q=1#top", true},
      {"HTTPS://EXAMPLE.ORG/", true},
      {"file://fileserver/share/book.m4b", false},
      {"http:///no-host", false},
      {"https://", false},
      {"ftp://example.org/file", false},
      {"javascript:alert(1)", false},
      {"mailto:reader@example.org", false},
      {"data:text/html,<b>x</b>", false},
      {"smb://fileserver/share", false},
      {"vbscript:msgbox", false},
      {"shell:startup", false},
      {"/home/reader/Books", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isOpenableUrl(QUrl(QString::fromUtf8(c.url))), c.openable) << c.url;
  // openUrl applies the same check itself, so callers that skip isOpenableUrl still get false.
  EXPECT_FALSE(test::await(openUrl(QUrl("ftp://example.org/file"))));
}

// Plays xdg-open: a program early on PATH that writes each argument it got
// on a line of its own.
class FakeOpener {
 public:
  FakeOpener() : oldPath_(qgetenv("PATH")) {
    QDir().mkpath(dir_.filePath("bin"));
    QFile script(dir_.filePath("bin/xdg-open"));
    script.open(QIODevice::WriteOnly);
    // Appends, so several runs add up in one list; the log lies one level above bin, where calls()
    // looks for it.
    script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$(dirname \"$0\")/../calls\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The old PATH stays behind the new entry because the script itself needs dirname from it.
    qputenv("PATH", dir_.filePath("bin").toLocal8Bit() + ':' + oldPath_);
  }
  // PATH is process-wide, so it must be put back before later tests run; the folder is removed
  // afterwards, when dir_ is destroyed.
  ~FakeOpener() { qputenv("PATH", oldPath_); }
  QStringList calls() const {
    QFile f(dir_.filePath("calls"));
    // No log file means the opener never ran, which counts as no calls.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  QString work() const { return dir_.path(); }

 private:
  QTemporaryDir dir_;
  QByteArray oldPath_;
};

TEST(UrlOpenerTest, TheUrlReachesTheOpenerAsOneArgumentWithoutAShell) {
  FakeOpener opener;
  // The name mixes a space, both kinds of quotes, command substitution and a pipe; a shell that
  // read it unquoted would create pwned files.
  const QString dir = opener.work() + "/a b's \"c\";$(touch pwned-1)`touch pwned-2`|touch pwned-3";
  ASSERT_TRUE(QDir().mkpath(dir));
  const QUrl folder = QUrl::fromLocalFile(dir);
  EXPECT_TRUE(test::await(openUrl(folder)));
  const QUrl web("https://example.org/search?q=a;touch%20pwned-4&x=$(touch pwned-5)");
  EXPECT_TRUE(test::await(openUrl(web)));
  // Two URLs must give exactly two lines, as an argument split at a space would add more. The log
  // is read without a wait, so openUrl's task must not finish before the opener has written.
  EXPECT_EQ(opener.calls(), (QStringList{folder.toString(QUrl::FullyEncoded), web.toString(QUrl::FullyEncoded)}));
  EXPECT_EQ(QUrl(opener.calls().value(0)).toLocalFile(), dir) << "the path survives the trip";
  EXPECT_TRUE(QDir(opener.work()).entryList({"pwned*"}).isEmpty());
  // A stray touch would write to the working directory the child inherits, so that is checked as
  // well as the opener's folder.
  EXPECT_TRUE(QDir::current().entryList({"pwned*"}).isEmpty());
}

class RevealTest : public ::testing::Test {
 protected:
  test::PrivateBus bus;
  test::RecordingBusObject service{QStringLiteral("ShowItems"), [](const QDBusMessage& call) { return call.createReply(); },
                                   QStringLiteral("cannot show")};
  test::BusServiceHost host{bus, service};
  FakeOpener opener;
  QString book;

  void SetUp() override {
    ASSERT_TRUE(bus.isUp()) << "dbus-daemon is needed";
    ASSERT_TRUE(QDir().mkpath(opener.work() + "/Books/Jane Austen"));
    // The "#" would start a fragment if the path were not encoded, cutting the name to "Emma ";
    // the space tests encoding in the folder part.
    book = opener.work() + "/Books/Jane Austen/Emma #1.m4b";
    QFile f(book);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  void publish() { ASSERT_TRUE(host.publish(kFileManagerService, QStringLiteral("/org/freedesktop/FileManager1"))); }
  bool reveal(const QString& path) { return test::await(revealInFolder(path, QDBusConnection(bus.connectionName()))); }
  QList<QVariantList> received() const { return service.calls(); }
};

TEST_F(RevealTest, TheFileManagerShowsTheItem) {
  publish();
  EXPECT_TRUE(reveal(book));
  const auto calls = received();
  ASSERT_EQ(calls.size(), 1);
  // ShowItems takes a list of URIs and a startup id, which is expected to be empty.
  ASSERT_EQ(calls[0].size(), 2);
  EXPECT_EQ(calls[0][0].toStringList(), QStringList{QUrl::fromLocalFile(book).toString(QUrl::FullyEncoded)});
  EXPECT_EQ(QUrl(calls[0][0].toStringList().value(0)).toLocalFile(), book);
  EXPECT_EQ(calls[0][1].toString(), QString());
  EXPECT_TRUE(opener.calls().isEmpty()) << "no fallback needed";
}

TEST_F(RevealTest, WithoutAFileManagerTheContainingFolderOpens) {
  EXPECT_TRUE(reveal(book));
  // The fallback opens the parent folder, not the book, which would start a player instead.
  EXPECT_EQ(opener.calls(), QStringList{QUrl::fromLocalFile(opener.work() + "/Books/Jane Austen").toString(QUrl::FullyEncoded)});
}

TEST_F(RevealTest, AFileManagerThatRefusesAlsoFallsBack) {
  // The service is present but answers with an error, so the call is recorded once and the opener
  // still runs once.
  service.refuse = true;
  publish();
  EXPECT_TRUE(reveal(book));
  EXPECT_EQ(received().size(), 1);
  EXPECT_EQ(opener.calls().size(), 1);
}

TEST_F(RevealTest, NoBusAndNoPath) {
  EXPECT_TRUE(test::await(revealInFolder(book, QDBusConnection(QStringLiteral("not-connected")))));
  EXPECT_EQ(opener.calls().size(), 1) << "a missing bus goes straight to the fallback";
  // An empty path fails before the fallback: the opener count stays at the 1 left by the call
  // above.
  EXPECT_FALSE(reveal(QString()));
  EXPECT_EQ(opener.calls().size(), 1);
}

}  // namespace
}  // namespace vn::desktopplatform
