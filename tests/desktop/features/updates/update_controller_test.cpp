// Updating the app against an update server on loopback over real TLS: the
// manifest's rules, the check's verdicts and log lines, the download with its
// checks, stall and cancel, and the hand-off to a fake installer launcher.
// The manifest's installer address may carry no port, so the client used here
// maps the update host's default port onto the test server's.
#include "desktop/features/updates/update_controller.h"

#include "desktop/features/updates/about_version_row.h"
#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/controls/vn_buttons.h"

#include "shared/features/transcription/transcribe_jobs_providers.h"
#include "shared/core/storage/file_digest.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/app_log_lines.h"
#include "tests/support/data_folder/scoped_app_log.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/test_tls.h"
#include "tests/support/wait_until.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QVBoxLayout>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vn::updates {
namespace {

using test::ReceivedRequest;
using test::ScriptedAnswer;

// One name serves three purposes that have to agree: the certificate is made for it, the
// manifest's address must be on it, and the client connects to it.
const QString kHost = QStringLiteral("localhost");
// Has the form of a SHA-256 digest, 64 lower-case hex digits, but belongs to no file here. It
// serves the tests that never get as far as downloading.
const QString kDigest = QString(64, QLatin1Char('a'));

// The four values go in as raw JSON, so a test can put a number where a string belongs or the
// other way round; strings have to pass through quoted() first. The single arg() call fills all
// the places at once, so a percent sign inside a value isn't taken for a place to fill.
QString manifestText(const QString& version, const QString& url, const QString& sha, const QString& size) {
  return QStringLiteral(R"({"windows":{"version":%1,"url":%2,"sha256":%3,"size":%4,"released":"2026-12-01"}})")
      .arg(version, url, sha, size);
}
QString quoted(const QString& s) { return '"' + s + '"'; }
QString goodManifest(const QString& version = QStringLiteral("1.0.2")) {
  return manifestText(quoted(version), quoted("https://localhost/Varnolet-Setup.exe"), quoted(kDigest), "1000");
}

// Turns a parse into a string to compare: the refusal's message, or "(accepted)" when the manifest
// passes. It also checks that what() is the same message behind the type's name, which is the form
// that ends up in the log.
QString refusal(const QString& text) {
  try {
    UpdateManifest::parse(text, kHost);
  } catch (const ManifestError& e) {
    EXPECT_EQ(QString::fromStdString(e.what()), "ManifestError: " + e.message());
    return e.message();
  }
  return QStringLiteral("(accepted)");
}

TEST(UpdateManifestTest, AValidManifestIsReadAndExtraMembersIgnored) {
  // The leading zero in "01.0.2" is dropped, since the parts are read as numbers, and the address
  // keeps its query. The unknown members and the null release date get in nobody's way.
  const UpdateManifest m = UpdateManifest::parse(
      R"({"other":1,"windows":{"version":"01.0.2","url":"https://localhost/a/Setup.exe?x=1","sha256":")" + kDigest +
          R"(","size":1000,"released":null,"notes":"hi"}})",
      kHost);
  EXPECT_EQ(m.version, (sync::AppVersion{1, 0, 2}));
  EXPECT_EQ(m.url, QUrl("https://localhost/a/Setup.exe?x=1"));
  EXPECT_EQ(m.sha256, kDigest);
  EXPECT_EQ(m.size, 1000);
}

TEST(UpdateManifestTest, EachRuleRefusesWithItsMessage) {
  const QString url = quoted("https://localhost/Setup.exe");
  // Each manifest breaks one rule and is otherwise valid, so the message shows which rule spoke.
  // The value is quoted without its JSON type: the bare number 102 and the string "1000" are
  // refused for their type, though their digits look fine in the message. The last size is one
  // below 2 to the power of 64, too large for a signed 64-bit number.
  const std::pair<QString, QString> cases[] = {
      {"[1, 2", "not JSON"},
      {"[]", "no windows entry"},
      {R"({"windows":[]})", "no windows entry"},
      {R"({"mac":{}})", "no windows entry"},
      {manifestText(quoted("1.0"), url, quoted(kDigest), "1"), "bad version: 1.0"},
      {manifestText(quoted("1.0.2-beta"), url, quoted(kDigest), "1"), "bad version: 1.0.2-beta"},
      {manifestText(quoted("v1.0.2"), url, quoted(kDigest), "1"), "bad version: v1.0.2"},
      {manifestText(quoted("1.0.99999999999999999999"), url, quoted(kDigest), "1"),
       "bad version: 1.0.99999999999999999999"},
      {manifestText("102", url, quoted(kDigest), "1"), "bad version: 102"},
      {manifestText(quoted("1.0.2"), quoted("http://localhost/Setup.exe"), quoted(kDigest), "1"),
       "bad url: http://localhost/Setup.exe"},
      {manifestText(quoted("1.0.2"), quoted("https://elsewhere.test/Setup.exe"), quoted(kDigest), "1"),
       "bad url: https://elsewhere.test/Setup.exe"},
      {manifestText(quoted("1.0.2"), quoted("https://localhost:443/Setup.exe"), quoted(kDigest), "1"),
       "bad url: https://localhost:443/Setup.exe"},
      {manifestText(quoted("1.0.2"), quoted("https://me@localhost/Setup.exe"), quoted(kDigest), "1"),
       "bad url: https://me@localhost/Setup.exe"},
      {R"({"windows":{"version":"1.0.2","sha256":")" + kDigest + R"(","size":1}})", "bad url: null"},
      {manifestText(quoted("1.0.2"), url, quoted(kDigest.toUpper()), "1"), "bad sha256: " + kDigest.toUpper()},
      {manifestText(quoted("1.0.2"), url, quoted("abc"), "1"), "bad sha256: abc"},
      {manifestText(quoted("1.0.2"), url, quoted(kDigest), "0"), "bad size: 0"},
      {manifestText(quoted("1.0.2"), url, quoted(kDigest), "-5"), "bad size: -5"},
      {manifestText(quoted("1.0.2"), url, quoted(kDigest), quoted("1000")), "bad size: 1000"},
      {manifestText(quoted("1.0.2"), url, quoted(kDigest), "10.5"), "bad size: 10.5"},
      {manifestText(quoted("1.0.2"), url, quoted(kDigest), "18446744073709551615"), "bad size: 18446744073709551615"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(refusal(text), message) << text.toStdString();
}

TEST(UpdateManifestTest, TheSizeRuleCountsCodeUnitsAndUtf8Bytes) {
  const QString base = goodManifest();
  // Spaces after the closing brace are still valid JSON, so the text can be filled up to exactly
  // the limit and stay acceptable; one more space goes over it.
  const QString fits = base + QString(UpdateManifest::kMaxChars - base.size(), QLatin1Char(' '));
  EXPECT_EQ(refusal(fits), "(accepted)");
  EXPECT_EQ(refusal(fits + ' '), "body over 64 KB");
  // As many code units, but "é" takes two bytes in UTF-8.
  QString wide = base;
  // The new member goes in before the last brace. Its opening takes six characters and its closing
  // quote one, hence the 7 that is taken off the filling.
  wide.insert(wide.size() - 1, QStringLiteral(R"(,"n":")") + QString(UpdateManifest::kMaxChars - base.size() - 7, QChar(0xE9)) + '"');
  // Checks that sum: if the text were longer than the limit in code units, the refusal below would
  // come from the wrong half of the rule.
  ASSERT_EQ(wide.size(), UpdateManifest::kMaxChars);
  EXPECT_EQ(refusal(wide), "body over 64 KB");
}

TEST(UpdateManifestTest, OnlyALaterVersionIsNewer) {
  const sync::AppVersion running{1, 0, 1};
  // The parts are compared from the left, so 0.9.9 is older than 1.0.1 despite its larger later
  // numbers, and an equal version doesn't count as newer.
  const std::pair<sync::AppVersion, bool> cases[] = {{{1, 0, 1}, false}, {{1, 0, 0}, false}, {{0, 9, 9}, false},
                                                     {{1, 0, 2}, true},  {{1, 1, 0}, true},  {{2, 0, 0}, true}};
  for (const auto& [release, newer] : cases) EXPECT_EQ(isNewer(release, running), newer) << release.toString().toStdString();
}

// ---- against the server ----

class PortMappedClient final : public UpdateClient {
 public:
  explicit PortMappedClient(int port) : port_(port) {}
  // The port is put in only here, after the controller has built its address, so the rules about
  // addresses still see one without a port. The rest of the request takes the real client's path,
  // TLS included.
  QCoro::Task<net::HttpResult<net::HttpResponse>> fetch(net::HttpRequest request) override {
    request.url.setPort(port_);
    return UpdateClient::fetch(std::move(request));
  }
  QCoro::Task<net::HttpResult<net::DownloadedFile>> download(net::DownloadRequest request) override {
    // A download carries its web request one level further in, so the port is set there.
    request.http.url.setPort(port_);
    return UpdateClient::download(std::move(request));
  }

 private:
  int port_;
};

// Gives the tests a switch for "a transcription is running" by making the protected state change
// callable from outside.
class BusyFlag final : public services::Notifier<bool> {
 public:
  BusyFlag() : Notifier(false) {}
  void set(bool busy) { setState(busy); }
};
const services::NotifierProvider<BusyFlag> busyFlagProvider{
    "testBusyFlagProvider", [](services::Ref&) { return std::make_shared<BusyFlag>(); }};

struct Launch {
  QString file;
  QStringList arguments;
};

// Holds a whole updater except for the real installer and the real quit: server, trust, log,
// folder and registry. By default the manifest offers 1.0.2 and matches the installer bytes, so a
// check followed by an install succeeds unless a test changes something first.
struct UpdateFixture : ::testing::Test {
  QTemporaryDir dir;
  std::optional<test::ScopedAppLog> log;
  // Made before anything else needs it: the server presents this pair and the client is told to
  // trust its certificate.
  test::PemPair pem = test::makeSelfSigned(kHost);
  std::optional<test::ScopedTrust> trust;
  // 150000 bytes in a repeating pattern of 251 values, so that lost or swapped pieces change the
  // digest, which they wouldn't in a file of equal bytes. The largest product, 149999 times 7919,
  // still fits in an int.
  QByteArray installer = [] {
    QByteArray bytes;
    for (int i = 0; i < 150000; ++i) bytes.append(static_cast<char>((i * 7919) % 251));
    return bytes;
  }();
  QString manifest;
  // Called for each installer request, so a test can replace it after the server has started.
  std::function<ScriptedAnswer()> installerAnswer = [this] { return ScriptedAnswer{200, {}, installer}; };
  std::optional<test::LoopbackHttpServer> server;
  std::vector<Launch> launches;
  bool launchFails = false;
  int quits = 0;
  // Read when the registry is made. A test that changes it has to call makeRegistry again for it
  // to count.
  platform::VnPlatform platformUnderTest = platform::VnPlatform::windows;
  std::unique_ptr<services::Registry> registry;

  void SetUp() override {
    ASSERT_FALSE(pem.cert.isEmpty());
    // The log lives in the test's own temporary folder, so counting its lines isn't disturbed by
    // other tests.
    log.emplace(dir.filePath("support"));
    trust.emplace(pem.cert);
    // The digest and size are computed from the very bytes that the server sends.
    manifest = manifestFor("1.0.2", storage::sha256Hex(installer), installer.size());
    startServer([this](const ReceivedRequest& r) {
      // Matched by its beginning because the request carries a query that changes. The manifest
      // text is read at each request, so a test may change it between two checks.
      if (r.target.startsWith("/windows/latest.json")) return ScriptedAnswer{200, {}, manifest.toUtf8()};
      if (r.target == "/Varnolet-Setup.exe") return installerAnswer();
      return ScriptedAnswer{404};
    });
  }
  // A server of its own script and a fresh registry whose client reaches it.
  void startServer(test::LoopbackHttpServer::Script script) {
    // The registry goes first, as its client talks to the old server. The new server may listen on
    // another port, so a new registry has to be made after it and not before.
    registry.reset();
    server.reset();
    server.emplace(std::move(script), test::serverConfiguration(pem));
    ASSERT_TRUE(server->isListening());
    makeRegistry();
  }
  void makeRegistry() {
    // The port is copied into the client's factory. That lets the client go on asking for the same
    // port after a test has taken the server away.
    const int port = server->url("/").port();
    registry = std::make_unique<services::Registry>(std::vector<services::Override>{
        updateHostProvider.overrideWithValue(kHost),
        // The releases' installer path is Windows'; the Linux row has its own test.
        platform::vnPlatformProvider.overrideWithValue(platformUnderTest),
        updateClientProvider.overrideWith(
            [port](services::Ref&) -> std::shared_ptr<UpdateClient> { return std::make_shared<PortMappedClient>(port); }),
        updateDirProvider.overrideWithValue(UpdateFolder([this] { return folder(); })),
        installerLauncherProvider.overrideWithValue(InstallerLauncher([this](QString file, QStringList args) -> QCoro::Task<void> {
          // Noted down before the possible throw, so an attempt that fails is still recorded.
          launches.push_back({file, args});
          if (launchFails) throw std::runtime_error("Cannot start the installer: permission denied");
          co_return;
        })),
        appQuitProvider.overrideWithValue(AppQuit([this]() -> QCoro::Task<void> {
          // Only counts, so the test process keeps running where the app would end.
          ++quits;
          co_return;
        })),
        transcription::transcriptionRunningProvider.overrideWith([](services::Ref& ref) { return ref.watch(busyFlagProvider); }),
    });
  }
  // The registry's "transcription running" value watches this flag, so the switch reaches the
  // controller and the row by the same way as the real one.
  void busy(bool on) { registry->notifier(busyFlagProvider)->set(on); }
  void TearDown() override {
    // Whatever may still be using a connection goes before the server it is connected to.
    registry.reset();
    server.reset();
  }

  static QString manifestFor(const QString& version, const QString& sha, qint64 size) {
    return manifestText(quoted(version), quoted("https://localhost/Varnolet-Setup.exe"), quoted(sha),
                        QString::number(size));
  }
  // Two levels that the fixture doesn't create, so a download has to make its folder itself.
  QString folder() const { return dir.filePath("private/Varnolet"); }
  // Asked from the registry on each call and not kept, because several tests replace the registry
  // halfway and a kept pointer would be the old controller.
  std::shared_ptr<UpdateController> controller() { return registry->notifier(updateControllerProvider); }
  const UpdateState& state() { return controller()->state(); }
  void check() { test::await(controller()->check()); }
  void install() { test::await(controller()->install()); }
  // Parses the manifest as it stands now, so an expected state follows whatever version a test has
  // put in.
  UpdateManifest released() { return UpdateManifest::parse(manifest, kHost); }
  // Hidden files are listed too, so a partial download under a dotted name would be noticed.
  // Folders are left out, and a folder that doesn't exist gives an empty list.
  QStringList folderFiles() { return QDir(folder()).entryList(QDir::Files | QDir::Hidden); }
  std::vector<nlohmann::json> logged(const QString& feature) {
    // Log lines are written in the background; without this wait a line could be missing from the
    // file when it is read.
    diagnostics::AppLog::waitForWrites();
    std::vector<nlohmann::json> out;
    for (const auto& line : test::appLogLines(dir.filePath("support"))) {
      if (line.value("feature", "") == feature.toStdString()) out.push_back(line);
    }
    return out;
  }
  QString loggedError(const QString& feature) {
    const auto lines = logged(feature);
    // The newest line counts, so after two failures this gives the second one's reason. It is
    // empty when nothing was logged.
    return lines.empty() ? QString() : QString::fromStdString(lines.back().value("error", ""));
  }
  int manifestRequests() const {
    int n = 0;
    // Adds one for each request whose target begins with the manifest's path; the comparison
    // counts as 0 or 1.
    for (const auto& r : server->requests()) n += r.target.startsWith("/windows/latest.json");
    return n;
  }
};

TEST_F(UpdateFixture, ACheckAsksForTheManifestAndFindsTheNewerRelease) {
  check();
  // On failure the logged error is printed, since the state alone doesn't carry the reason of a
  // failed check.
  ASSERT_EQ(state(), UpdateState(UpdateReady{released()})) << loggedError("update:check").toStdString();
  ASSERT_EQ(server->requests().size(), 1u);
  const ReceivedRequest& r = server->requests().front();
  EXPECT_EQ(r.method, "GET");
  // The path is followed by a query "t" of thirteen digits. The pattern is anchored at both ends,
  // so any further parameter would fail it.
  EXPECT_TRUE(QRegularExpression("^/windows/latest\\.json\\?t=[0-9]{13}$").match(QString::fromLatin1(r.target)).hasMatch())
      << r.target.toStdString();
}

TEST_F(UpdateFixture, TheSameOrAnOlderReleaseIsUpToDate) {
  // Measured against the running 1.0.1 that the row tests show: the first version is the same, the
  // second older. Neither leads to a download, so the made-up digest and size don't matter.
  for (const char* version : {"1.0.1", "1.0.0"}) {
    manifest = manifestFor(version, kDigest, 10);
    check();
    EXPECT_EQ(state(), UpdateState(UpdateUpToDate{})) << version;
  }
}

TEST_F(UpdateFixture, TwoQuickChecksAskOnce) {
  auto first = controller()->check();
  auto second = controller()->check();
  // A task runs from the call up to its first wait, so the state is already "checking" here
  // although neither task has been awaited.
  EXPECT_EQ(state(), UpdateState(UpdateChecking{}));
  // Awaited in the opposite order to their start, so the second call's task has to finish without
  // the test having waited for the first one.
  test::await(std::move(second));
  test::await(std::move(first));
  EXPECT_EQ(manifestRequests(), 1);
  EXPECT_TRUE(std::holds_alternative<UpdateReady>(state()));
  // Ready is left only by installing: another check does nothing.
  check();
  EXPECT_EQ(manifestRequests(), 1);
}

TEST_F(UpdateFixture, AnAnswerOtherThan200IsUnreachableWithoutALogLine) {
  for (int status : {404, 500}) {
    // The new server brings a new registry, so each status is met by a controller in its first
    // state and with nothing left over from the round before.
    startServer([status](const ReceivedRequest&) { return ScriptedAnswer{status, {}, "no"}; });
    check();
    EXPECT_EQ(state(), UpdateState(UpdateError{})) << status;
  }
  // The server did answer, so there is no line in the log. A connection that fails outright and a
  // manifest that is refused do leave one, as the next tests show.
  EXPECT_TRUE(logged("update:check").empty());
}

TEST_F(UpdateFixture, ABadManifestIsUnreachableAndLoggedWithItsReason) {
  // Upper-case hex digits are enough to have the manifest refused, even though they name the same
  // digest.
  manifest = manifestFor("1.0.2", kDigest.toUpper(), 10);
  check();
  EXPECT_EQ(state(), UpdateState(UpdateError{}));
  EXPECT_TRUE(loggedError("update:check").contains("ManifestError: bad sha256: ")) << loggedError("update:check").toStdString();
  // Not UTF-8 at all.
  startServer([](const ReceivedRequest&) { return ScriptedAnswer{200, {}, QByteArray("{\"windows\":\"\xff\xfe\"}")}; });
  check();
  EXPECT_EQ(state(), UpdateState(UpdateError{}));
  // The log is the same one as before the restart of the server; this reads its newest line, which
  // belongs to the second failure.
  EXPECT_TRUE(loggedError("update:check").contains("UTF-8")) << loggedError("update:check").toStdString();
}

TEST_F(UpdateFixture, AServerThatCannotBeReachedIsLogged) {
  server.reset();  // nothing listens on its port now
  check();
  EXPECT_EQ(state(), UpdateState(UpdateError{}));
  EXPECT_EQ(logged("update:check").size(), 1u);
  // A failed check may be tried again.
  check();
  // Two checks and two lines: the second one really tried again and wasn't swallowed by the error
  // state.
  EXPECT_EQ(logged("update:check").size(), 2u);
}

TEST_F(UpdateFixture, ACheckClearsLeftoverFilesButNotFolders) {
  ASSERT_TRUE(QDir().mkpath(folder() + "/inner"));
  for (const char* name : {"Varnolet-Setup-1.0.0.exe", ".hidden", "inner/kept"}) {
    // The file is closed at the end of each round, before the check starts removing: an open file
    // can't be deleted on Windows.
    QFile f(QDir(folder()).filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  check();
  EXPECT_TRUE(folderFiles().isEmpty()) << folderFiles().join(",").toStdString();
  EXPECT_TRUE(QFileInfo::exists(folder() + "/inner/kept"));
}

TEST_F(UpdateFixture, ADownloadIsVerifiedThenHandedToTheInstallerAndTheAppQuits) {
  installerAnswer = [this] {
    // Sent as ten pieces of 15000 bytes with a short pause between them, so the progress passes
    // through several values and doesn't jump straight to the end.
    ScriptedAnswer a{200, {}, installer};
    a.pieceBytes = 15000;
    a.pieceDelayMs = 5;
    return a;
  };
  check();
  std::vector<int> percents;
  // Called at each state change; the states other than downloading are passed over, so the list
  // holds just the percentages in the order they were announced.
  QObject::connect(controller().get(), &services::NotifierBase::changed, [&] {
    if (const auto* d = std::get_if<UpdateDownloading>(&state())) percents.push_back(d->percent());
  });
  // With a transcription running, the download still goes ahead but stops before the installer
  // starts. That leaves the "downloaded" state and its file to be looked at.
  busy(true);
  install();
  const QString file = QDir(folder()).filePath("Varnolet-Setup-1.0.2.exe");
  ASSERT_EQ(state(), UpdateState(UpdateDownloaded{released(), file})) << loggedError("update:download").toStdString();
  EXPECT_TRUE(launches.empty()) << "a transcription was running";
  ASSERT_FALSE(percents.empty());
  EXPECT_EQ(percents.front(), 0);
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  // No two neighbours are equal, so a new state is announced only when the whole percentage
  // changes, however many pieces arrive in between.
  EXPECT_EQ(std::adjacent_find(percents.begin(), percents.end()), percents.end()) << "one state per whole percent";
  QFile written(file);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), installer);

  busy(false);
  // The second call starts from "downloaded" and hands over the file that is already there.
  install();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].file, file);
  // The whole list is compared, order included, so a switch that is added, dropped or moved shows
  // up here.
  EXPECT_EQ(launches[0].arguments,
            (QStringList{"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/CLOSEAPPLICATIONS", "/UPDATE"}));
  EXPECT_EQ(state(), UpdateState(UpdateInstalling{released()}));
  EXPECT_EQ(quits, 1);
}

TEST_F(UpdateFixture, AnInstallerThatCannotStartIsAFailureAndTheAppStays) {
  launchFails = true;
  check();
  install();
  // The error keeps the release with it, and its kind tells it apart from a download that went
  // wrong.
  EXPECT_EQ(state(), UpdateState(UpdateError{UpdateErrorKind::installerFailed, released()}));
  EXPECT_TRUE(loggedError("update:launch").contains("permission denied"));
  EXPECT_EQ(quits, 0);
}

TEST_F(UpdateFixture, AFileChangedAfterItsCheckIsNotStarted) {
  check();
  // Holds the update between the verified download and the start, which gives the test time to
  // touch the file.
  busy(true);
  install();
  const auto* downloaded = std::get_if<UpdateDownloaded>(&state());
  ASSERT_NE(downloaded, nullptr);
  QFile file(downloaded->file);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
  // Four more bytes change both the length and the digest of a file that had passed its check.
  file.write("tail");
  // Closing writes the buffered bytes to disk; the next install must find the changed file there.
  file.close();
  busy(false);
  install();
  EXPECT_TRUE(launches.empty());
  // Reported as an installer that couldn't start and not as a bad download, because the download
  // itself had passed.
  EXPECT_EQ(state(), UpdateState(UpdateError{UpdateErrorKind::installerFailed, released()}));
  EXPECT_EQ(quits, 0);
}

TEST_F(UpdateFixture, DownloadsThatDoNotCheckOutLeaveNoFileAndSayWhy) {
  // Each case makes an answer from the good installer bytes and names the beginning of the log
  // line it must lead to. Only the beginning is compared, as the text after a network error comes
  // from the network code.
  struct Case {
    const char* name;
    std::function<ScriptedAnswer(const QByteArray&)> answer;
    QString logged;
  };
  const QString size = QString::number(installer.size());
  const std::vector<Case> cases = {
      {"another digest",
       [](const QByteArray& body) {
         QByteArray changed = body;
         // Flips a single bit, so the length still fits and only the digest can tell the
         // difference.
         changed[10] = static_cast<char>(changed[10] ^ 1);
         return ScriptedAnswer{200, {}, changed};
       },
       "DownloadError(mismatch): sha256 differs"},
      {"one byte more, declared", [](const QByteArray& body) { return ScriptedAnswer{200, {}, body + "x"}; },
       "DownloadError(mismatch): over " + size + " bytes"},
      {"one byte more, undeclared",
       [](const QByteArray& body) { return ScriptedAnswer{200, {}, body + "x", false}; },
       "DownloadError(mismatch): over " + size + " bytes"},
      {"a clean early end",
       [](const QByteArray& body) { return ScriptedAnswer{200, {}, body.left(1000), false}; },
       "DownloadError(mismatch): 1000 bytes, expected " + size},
      {"a broken connection",
       [](const QByteArray& body) {
         ScriptedAnswer a{200, {}, body};
         // The connection ends after 1000 bytes although the answer is the full installer, so it
         // counts as a network error. The case before it ends just as early but in a regular way,
         // and there the size check has to notice.
         a.stopAfter = 1000;
         return a;
       },
       "DownloadError(network): "},
      {"not found", [](const QByteArray&) { return ScriptedAnswer{404, {}, "gone"}; }, "DownloadError(network): HTTP 404"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Refers to the case in the list, which outlives the loop, and takes the installer bytes at
    // the time of the request.
    installerAnswer = [&c, this] { return c.answer(installer); };
    // A fresh controller for each case, so that an error left by one case plays no part in the
    // next.
    registry.reset();
    makeRegistry();
    check();
    ASSERT_TRUE(std::holds_alternative<UpdateReady>(state()));
    install();
    EXPECT_EQ(state(), UpdateState(UpdateError{UpdateErrorKind::badDownload, released()}));
    EXPECT_TRUE(loggedError("update:download").startsWith(c.logged)) << loggedError("update:download").toStdString();
    // Neither the finished file nor a partial one may stay behind, whichever check refused it.
    EXPECT_TRUE(folderFiles().isEmpty()) << folderFiles().join(",").toStdString();
    EXPECT_TRUE(launches.empty());
  }
  // "Try again" asks for a fresh manifest first.
  const int asked = manifestRequests();
  check();
  EXPECT_EQ(manifestRequests(), asked + 1);
}

TEST_F(UpdateFixture, CancelWhileTheServerIsSilentReturnsToReadyWithinASecond) {
  installerAnswer = [this] {
    ScriptedAnswer a{200, {}, installer};
    // After 5000 bytes the server sends nothing more but keeps the connection open, so no new data
    // comes along to wake the download up.
    a.stopAfter = 5000;
    a.stall = true;
    return a;
  };
  check();
  // Not awaited yet, because the test has to cancel while it is still running.
  auto installing = controller()->install();
  ASSERT_TRUE(test::waitUntil([&] {
    const auto* d = std::get_if<UpdateDownloading>(&state());
    // All that the server will send has arrived, so from here on the client is really waiting in
    // silence.
    return d && d->received >= 5000;
  }));
  controller()->cancel();
  EXPECT_TRUE(controller()->cancelRequested());
  QElapsedTimer clock;
  clock.start();
  test::await(std::move(installing));
  // Half a second more than the second in the test's name, as room for a slow machine. The clock
  // starts after the cancel, so the time before it doesn't count.
  EXPECT_LT(clock.elapsed(), 1500);
  EXPECT_EQ(state(), UpdateState(UpdateReady{released()}));
  // Cancelling is the user's wish and no failure: the state goes back to ready, nothing is logged
  // and the partial file is gone.
  EXPECT_TRUE(logged("update:download").empty());
  EXPECT_TRUE(folderFiles().isEmpty()) << folderFiles().join(",").toStdString();
}

TEST_F(UpdateFixture, CancelAndInstallDoNothingOutsideTheirStates) {
  controller()->cancel();
  EXPECT_FALSE(controller()->cancelRequested());
  // Before any check there is no release to install, so this returns at once and asks the server
  // for nothing.
  install();
  EXPECT_EQ(state(), UpdateState(UpdateIdle{}));
  EXPECT_TRUE(server->requests().empty());
}

TEST_F(UpdateFixture, ASilentDownloadStopsAfterTheStallLimit) {
  installerAnswer = [this] {
    ScriptedAnswer a{200, {}, installer};
    a.stopAfter = 100;
    a.stall = true;
    return a;
  };
  // Used directly and with a limit of one second, so the test doesn't have to sit through the
  // limit that the controller uses.
  UpdateDownloader downloader(registry->read(updateClientProvider), std::chrono::seconds(1));
  UpdateManifest m = released();
  try {
    // The third argument says that nobody cancels and the last that nobody wants progress, so the
    // stall limit is the only thing that can end this.
    test::await(downloader.download(m, folder(), [] { return false; }, nullptr));
    FAIL() << "the download ended";
  } catch (const DownloadError& e) {
    EXPECT_EQ(e.kind(), DownloadErrorKind::network);
    EXPECT_EQ(e.message(), QString("no data for 1 s"));
  }
  EXPECT_TRUE(folderFiles().isEmpty());
}

// ---- the version row ----

TEST(VersionRowContentTest, EachStateHasItsTextsButtonAndNote) {
  using A = VersionRowAction;
  const UpdateManifest m{{1, 0, 2}, QUrl("https://localhost/x.exe"), kDigest, 200};
  const auto win = platform::VnPlatform::windows;
  // Only the state and the busy flag vary; the platform, the running version and the host stay the
  // same for the whole table.
  const auto content = [&](const UpdateState& s, bool busy = false) {
    return versionRowContent(s, busy, win, QStringLiteral("1.0.1"), kHost);
  };
  // The percentage is cut and not rounded: 99 of 200 bytes is 49.5 and shows as 49. An expected
  // size of 0 shows 0 percent and must not be divided by. "Ready" and "downloaded" look alike to
  // the user. A running transcription keeps the button's text but takes its action away and adds
  // the note.
  const struct {
    UpdateState state;
    bool busy;
    QString main, button;
    A action;
    bool spinning;
    std::optional<QString> note;
    std::optional<int> percent;
  } cases[] = {
      {UpdateIdle{}, false, "1.0.1 for Windows", "Check for updates", A::check, false, {}, {}},
      {UpdateChecking{}, false, "1.0.1 for Windows", "Checking\u2026", A::none, true, {}, {}},
      {UpdateUpToDate{}, false, "1.0.1 for Windows, up to date", "Check for updates", A::check, false, {}, {}},
      {UpdateReady{m}, false, "1.0.2 is ready", "Update and restart", A::install, false, {}, {}},
      {UpdateDownloaded{m, "f"}, false, "1.0.2 is ready", "Update and restart", A::install, false, {}, {}},
      {UpdateReady{m}, true, "1.0.2 is ready", "Update and restart", A::none, false,
       "Pause or finish the transcription first.", {}},
      {UpdateDownloading{m, 99, 200}, false, "Downloading 1.0.2, 49%", "Cancel", A::cancel, false, {}, 49},
      {UpdateDownloading{m, 5, 0}, false, "Downloading 1.0.2, 0%", "Cancel", A::cancel, false, {}, 0},
      {UpdateInstalling{m}, false, "1.0.2 is ready", "Update and restart", A::none, true, {}, {}},
      {UpdateError{}, false, "1.0.1 for Windows", "Try again", A::check, false, "Couldn't reach localhost.", {}},
      {UpdateError{UpdateErrorKind::badDownload, m}, false, "1.0.1 for Windows", "Try again", A::check, false,
       "The download didn't check out.", {}},
      {UpdateError{UpdateErrorKind::installerFailed, m}, false, "1.0.1 for Windows", "Try again", A::check, false,
       "Couldn't start the installer.", {}},
  };
  for (const auto& c : cases) {
    // All six parts are compared together, so a note or a percentage that turns up where none
    // belongs fails as well.
    EXPECT_EQ(content(c.state, c.busy), (VersionRowContent{c.main, c.button, c.action, c.spinning, c.note, c.percent}))
        << c.main.toStdString() << " / " << c.button.toStdString();
  }
  // On the Mac the row leads to the store even when a newer release is ready, so the state has no
  // influence there.
  EXPECT_EQ(versionRowContent(UpdateReady{m}, false, platform::VnPlatform::macos, "1.0.1", kHost),
            (VersionRowContent{"1.0.1 for Mac", "Open the App Store", A::openStore, false, {}, {}}));
  EXPECT_EQ(versionRowContent(UpdateIdle{}, false, platform::VnPlatform::linuxDesktop, "1.0.1", kHost).main,
            "1.0.1 for Linux");
  EXPECT_EQ(UpdatesCopy::upToDate("1.0.1", platform::VnPlatform::linuxDesktop), "1.0.1 for Linux, up to date");
}

// Puts the real row on the fixture's registry, so that a press goes through the controller to the
// loopback server and back into the texts.
struct RowFixture : UpdateFixture {
  std::unique_ptr<QWidget> window;
  // Owned by the window and only borrowed here, so it is valid from showRow() until the window
  // goes.
  AboutVersionRow* row = nullptr;

  // The row is tied to the registry of this moment, so a test that needs another platform makes
  // its registry first.
  void showRow() {
    window = std::make_unique<QWidget>();
    desktoptheme::installVnTheme(window.get(), desktoptheme::buildVnTheme(desktoptheme::VnPalette::light()));
    auto* column = new QVBoxLayout(window.get());
    row = new AboutVersionRow(*registry, window.get());
    column->addWidget(row);
    window->resize(700, 120);
    window->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    // The row refers to the registry, so the window that owns it goes before the base class lets
    // go of the registry.
    window.reset();
    UpdateFixture::TearDown();
  }
  template <class W = QWidget>
  W* keyed(const char* key) {
    return row->findChild<W*>(QString::fromLatin1(key));
  }
  kit::VnSecondaryButton* button() { return keyed<kit::VnSecondaryButton>("about-update-button"); }
  QString mainText() { return keyed<QLabel>("about-version")->text(); }
  QLabel* note() { return keyed<QLabel>("about-update-line"); }
};

TEST_F(RowFixture, TheRowChecksAndAReadyReleaseWaitsForTheTranscription) {
  showRow();
  EXPECT_EQ(mainText(), "1.0.1 for Windows");
  // Asks whether the note would show if the window does, so the answer doesn't depend on the
  // window itself being on screen.
  EXPECT_FALSE(note()->isVisibleTo(window.get()));
  button()->activate();
  // Read straight after the press with no events in between, so the button turns busy at once and
  // not only when the answer comes.
  EXPECT_EQ(button()->busy(), true) << "Checking\u2026";
  ASSERT_TRUE(test::waitUntil([&] { return mainText() == "1.0.2 is ready"; }));
  busy(true);
  // The flag changes nothing in the update's own state, which is still "ready"; the row has to
  // listen to the transcription as well and follow without a press.
  EXPECT_EQ(row->content().action, VersionRowAction::none);
  EXPECT_TRUE(note()->isVisibleTo(window.get()));
  EXPECT_EQ(note()->text(), "Pause or finish the transcription first.");
  busy(false);
  EXPECT_EQ(row->content().action, VersionRowAction::install) << "enabled again with nothing else done";
  EXPECT_FALSE(note()->isVisibleTo(window.get()));
}

TEST_F(RowFixture, ASecondQuickPressDoesNotCancelTheDownloadButALaterOneDoes) {
  installerAnswer = [this] {
    ScriptedAnswer a{200, {}, installer};
    // The server stops after 30000 of 150000 bytes, which holds the row at 20 percent until the
    // test cancels.
    a.stopAfter = 30000;
    a.stall = true;
    return a;
  };
  check();
  showRow();
  button()->activate();  // Update and restart
  EXPECT_EQ(button()->busy(), false);
  // The press turned the button into "Cancel" under the user's pointer. For a short while presses
  // on it are ignored, so a double click doesn't end the download it has just started.
  EXPECT_TRUE(row->cancelGuarded());
  button()->activate();  // the double press lands on Cancel
  EXPECT_FALSE(controller()->cancelRequested());
  ASSERT_TRUE(test::waitUntil([&] {
    const auto* d = std::get_if<UpdateDownloading>(&state());
    // Waits for both the last byte that will come and the end of that guard, as the next press is
    // meant to count.
    return d && d->received >= 30000 && !row->cancelGuarded();
  }));
  EXPECT_EQ(mainText(), QStringLiteral("Downloading 1.0.2, %1%").arg(30000 * 100 / installer.size()));
  auto* ring = keyed("about-update-ring");
  ASSERT_TRUE(ring->isVisibleTo(window.get()));
  EXPECT_EQ(ring->size(), QSize(16, 16));
  // The ring has no text of its own, so its accessible name has to carry the same percentage as
  // the line beside it.
  EXPECT_EQ(ring->accessibleName(), QStringLiteral("%1%").arg(30000 * 100 / installer.size()));
  button()->activate();
  EXPECT_TRUE(controller()->cancelRequested());
  ASSERT_TRUE(test::waitUntil([&] { return mainText() == "1.0.2 is ready"; }));
  EXPECT_FALSE(ring->isVisibleTo(window.get()));
}

TEST_F(RowFixture, AFailedDownloadOffersTryAgainWhichChecksAfresh) {
  // Only the installer fails here; the manifest is still served well, so both checks in this test
  // succeed.
  installerAnswer = [] { return ScriptedAnswer{500, {}, "down"}; };
  check();
  showRow();
  button()->activate();
  ASSERT_TRUE(test::waitUntil([&] { return note()->isVisibleTo(window.get()); }));
  EXPECT_EQ(note()->text(), "The download didn't check out.");
  EXPECT_EQ(row->content().button, "Try again");
  const int asked = manifestRequests();
  button()->activate();
  ASSERT_TRUE(test::waitUntil([&] { return mainText() == "1.0.2 is ready"; }));
  // One more manifest request and then "ready" again: trying again checks anew and leaves the
  // download to a further press.
  EXPECT_EQ(manifestRequests(), asked + 1);
}

// Here the releases' Windows installer is never fetched or started: the row
// says a newer version exists, and install() asks the server for nothing.
TEST_F(RowFixture, OnLinuxANewerReleaseIsOnlyAnnouncedAndNothingIsDownloaded) {
  platformUnderTest = platform::VnPlatform::linuxDesktop;
  // SetUp has already made a registry for Windows, so the changed platform needs a new one before
  // the row is built.
  makeRegistry();
  showRow();
  EXPECT_EQ(mainText(), "1.0.1 for Linux");
  button()->activate();
  ASSERT_TRUE(test::waitUntil([&] { return mainText() == "1.0.2 is available"; }));
  // The button keeps its usual text but does nothing, since there is nothing that this platform
  // could install.
  EXPECT_EQ(row->content().action, VersionRowAction::none);
  EXPECT_EQ(row->content().button, "Check for updates");
  const std::size_t asked = server->requests().size();
  install();
  // The install call leaves the state as it was; it goes neither to downloading nor to an error.
  EXPECT_EQ(state(), UpdateState(UpdateReady{released()}));
  EXPECT_EQ(server->requests().size(), asked) << "no installer is downloaded";
  EXPECT_TRUE(launches.empty());
  EXPECT_EQ(quits, 0);
  EXPECT_TRUE(folderFiles().isEmpty());
}

TEST(MacVersionRowTest, TheStoreAddressIsTriedBeforeItsWebForm) {
  std::vector<QUrl> opened;
  // Declared after the list that its opener fills and before the window, so the row goes first,
  // then the registry, then the list.
  services::Registry registry({platform::vnPlatformProvider.overrideWithValue(platform::VnPlatform::macos),
                               urlOpenerProvider.overrideWithValue(UrlOpener([&opened](QUrl url) -> QCoro::Task<bool> {
                                 opened.push_back(url);
                                 // Answers that the address couldn't be opened, which is what
                                 // makes the row go on to the second one. Had it answered true,
                                 // the web form would not be needed.
                                 co_return false;
                               }))});
  QWidget window;
  desktoptheme::installVnTheme(&window, desktoptheme::buildVnTheme(desktoptheme::VnPalette::light()));
  auto* row = new AboutVersionRow(registry, &window);
  EXPECT_EQ(row->findChild<QLabel*>("about-version")->text(), "1.0.1 for Mac");
  row->findChild<kit::VnSecondaryButton*>("about-update-button")->activate();
  ASSERT_TRUE(test::waitUntil([&] { return opened.size() == 2; }));
  EXPECT_EQ(opened[0], QUrl(kAppStoreUrl));
  EXPECT_EQ(opened[1], QUrl(kAppStoreWebUrl));
  // Asks whether the controller was ever made, without making it by the question.
  EXPECT_FALSE(registry.exists(updateControllerProvider)) << "the Mac row never reads the updater";
}

}  // namespace
}  // namespace vn::updates
