// The phone link of the real service set, end to end: a phone pairs over
// loopback TLS with the pairing window's token, sends a job for a book of
// its own, uploads the audio, and the job runs through the real
// transcription queue (the speech bridge with the generated tiny model) to
// ready; the phone fetches the result and its transcript. Then the book is
// deleted on the desktop and the job fails as deleted there. A job whose
// title is half a megabyte leaves the Library page and the phone pane quick,
// and a session that claims to last for ever leaves Insights drawing.
#include "desktop/app/runtime/real_services.h"
#include "desktop/data/insights/insights_providers.h"
#include "desktop/data/phone/jobs/pc_place_layout.h"
#include "desktop/data/settings/app_settings.h"
#include "desktop/features/library_page/library_page.h"
#include "desktop/data/phone/link/lan_phone_link.h"
#include "desktop/data/phone/link/phone_link_provider.h"
#include "desktop/features/phone/parts/named_text.h"
#include "desktop/services/phone/phone_engine_wiring.h"
#include "desktop/services/phone/phone_uploads.h"
#include "desktop/features/phone/settings_phone_pane.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_theme.h"
#include "shared/core/audio/audio_player_providers.h"
#include "shared/core/player/player_session_providers.h"
#include "shared/core/player/sleep_timer.h"
#include "shared/features/analytics/playback_signals.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/sync/canonical_json.h"
#include "shared/core/sync/job_records.h"
#include "shared/core/sync/link/base64url.h"
#include "shared/core/whisper/engine/desktop_engine.h"
#include "shared/core/whisper/engine/hardware_read.h"
#include "shared/core/whisper/engine/speed_test_store.h"
#include "shared/core/prefs/engine_models/engine_model.h"
#include "shared/core/whisper/varnolet_ffi.h"
#include "shared/features/transcription/transcribe_jobs_providers.h"
#include "shared/theme/display_settings.h"
#include "tests/support/audio/audio_fixtures.h"
#include "tests/support/audio/fake_audio_player.h"
#include "tests/support/phone/phone_tls_client.h"
#include "tests/support/test_env.h"
#include "tests/support/transcription_jobs/transcribe_jobs_fixture.h"
#include "tests/support/wait_until.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QScrollArea>
#include <QUuid>
#include <QVBoxLayout>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <limits>

namespace vn::runtime {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
using vn::test::await;

struct Answer {
  int status = 0;
  QByteArray body;
  json value() const { return body.isEmpty() ? json() : json::parse(body.toStdString()); }
};

class PhoneEndToEnd : public transcription::test::TranscribeJobsTest {
 protected:
  void SetUp() override {
    TranscribeJobsTest::SetUp();
    forcedCpu_ = qgetenv("VARNOLET_FORCE_CPU");
    qputenv("VARNOLET_FORCE_CPU", "1");
    // The tiny model the tests generate, installed as the tiny model.
    const QString models = dir_.filePath("models");
    QDir().mkpath(models);
    ASSERT_TRUE(QFile::copy(vn::test::modelPath("tiny-whisper-scripted.bin"),
                            QDir(models).filePath(whisper::engineModelFileName(whisper::EngineModel::tiny))));
    qputenv("VARNOLET_MODELS_DIR", QFile::encodeName(models));
    whisper::VarnoletFfi::setSearchFolder(vn::test::stageDir());
    await(prefs_->setString("desktop_engine_model", "tiny"));
    await(prefs_->setBool("desktop_use_gpu", false));
    // A speed test of this processor chose one thread: the tiny model's
    // threads wait on each other at every step, which crawls on a loaded
    // machine, and one thread is a setup the engine takes as it is.
    const whisper::HardwareRead processor = whisper::HardwareRead::processorOnly();
    whisper::SpeedSetup one;
    one.model = whisper::EngineModel::tiny;
    one.device.name = processor.cpuName;
    one.device.onProcessor = true;
    one.threads = 1;
    speedTests_ = await(whisper::SpeedTestStore::open(prefs_, dir_.filePath("speed_test_candidate.json")));
    await(speedTests_->saveResult(
        whisper::SpeedKey::of(processor, {whisper::EngineModel::tiny, false}, whisper::DesktopEngine::forcedCpu()),
        {one, true, false, QDateTime::currentDateTime()}));
  }
  void TearDown() override {
    phone_.reset();
    if (registry_) {
      auto link = registry_->read(phonelink::phoneLinkProvider);
      await(link->shutdown());
    }
    registry_.reset();
    qunsetenv("VARNOLET_MODELS_DIR");
    if (forcedCpu_.isNull()) {
      qunsetenv("VARNOLET_FORCE_CPU");
    } else {
      qputenv("VARNOLET_FORCE_CPU", forcedCpu_);
    }
    TranscribeJobsTest::TearDown();
  }
  services::Registry& real() {
    if (!registry_) {
      OverrideList overrides = realDataOverrides(paths_, prefs_);
      overrides.push_back(db::databaseProvider.overrideWithValue(db_));
      if (withPlayer_) {
        overrides.push_back(audio::audioPlayerProvider.overrideWithValue(
            std::shared_ptr<audio::AudioPlayer>(std::make_shared<vn::test::FakeAudioPlayer>())));
      }
      registry_ = std::make_unique<services::Registry>(std::move(overrides));
    }
    return *registry_;
  }
  // One request over the kept connection.
  Answer call(const QByteArray& method, const QString& path, const QByteArray& body = {},
              const QByteArray& contentType = "application/json", QList<QByteArray> headers = {}) {
    QByteArray request = method + " " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nVN-Proto: 1\r\n";
    if (!auth_.isEmpty()) request += "Authorization: " + auth_ + "\r\n";
    for (const QByteArray& header : headers) request += header + "\r\n";
    if (!body.isEmpty() || method == "POST" || method == "PUT") {
      request += "Content-Type: " + contentType + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    phone_->send(request + "\r\n" + body);
    const std::optional<QByteArray> whole = phone_->answer(30s);
    if (!whole) return {};
    const qsizetype end = whole->indexOf("\r\n\r\n");
    return {whole->mid(9, 3).toInt(), whole->mid(end + 4)};
  }
  static QByteArray jsonBody(const json& value) { return QByteArray::fromStdString(value.dump()); }
  // A book of the phone's own: `ms` of real audio in one file of one chapter,
  // and the job request that names it.
  struct PhoneBook {
    QByteArray bytes;
    QString sha;
    sync::JobCreateRequest request;
  };
  PhoneBook phoneBook(const QString& fileName, int ms, const QString& title, const QString& chapterTitle) {
    const QString audio = dir_.filePath(fileName);
    vn::test::makeSineFile(audio, ms);
    QFile file(audio);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    PhoneBook book;
    book.bytes = file.readAll();
    book.sha = QString::fromLatin1(QCryptographicHash::hash(book.bytes, QCryptographicHash::Sha256).toHex());
    sync::JobCreateRequest& request = book.request;
    request.clientJobId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    request.kind = "transcribe";
    request.book.title = title;
    request.book.category = "fiction";
    request.book.topology = sync::WireTopology::singleFile;
    request.book.durationMs = ms;
    request.book.chapters.push_back({"c1", 0, 0, ms, ms, "f1", chapterTitle});
    request.options.language = "en";
    request.sources.push_back({"audio", "f1", book.sha, book.bytes.size(), "audio/mpeg"});
    request.formats = sync::WireJson{{"timingVersion", 3}};
    return book;
  }
  // The real phone link starts and opens its pairing window, and a phone
  // pairs over the kept connection with the window's token; its credentials
  // go to auth_.
  void startAndPair(std::shared_ptr<phonelink::LanPhoneLink>& link, std::string& phoneId) {
    link = std::dynamic_pointer_cast<phonelink::LanPhoneLink>(real().read(phonelink::phoneLinkProvider));
    ASSERT_TRUE(link);
    await(link->start());
    await(link->openPairingView());
    ASSERT_TRUE(link->listening());
    const std::optional<QString> token = link->controller().currentToken();
    ASSERT_TRUE(token);
    phone_ = std::make_unique<phonelink::testing::TlsClient>(*link->current().port);
    ASSERT_TRUE(test::waitUntil([&] { return phone_->socket.isEncrypted(); }));
    phoneId = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    json pair = {{"token", token->toStdString()},
                 {"phoneId", phoneId},
                 {"name", "Test Phone"},
                 {"phonePubKey", sync::b64urlEncode(QByteArray(32, 'k')).toStdString()},
                 {"platform", "android"},
                 {"appVersion", "2.0.0"},
                 {"formats", json::array()},
                 {"features", json::array()}};
    const Answer paired = call("POST", "/v1/pair", jsonBody(pair));
    ASSERT_EQ(paired.status, 200) << paired.body.toStdString();
    const json pairing = paired.value();
    auth_ = "VN " + QByteArray::fromStdString(pairing["pairId"].get<std::string>()) + ":" +
            QByteArray::fromStdString(pairing["pairSecret"].get<std::string>());
  }

  // false: the set is built as start-up builds it when libmpv cannot start.
  bool withPlayer_ = true;
  std::unique_ptr<services::Registry> registry_;
  std::shared_ptr<whisper::SpeedTestStore> speedTests_;
  std::unique_ptr<phonelink::testing::TlsClient> phone_;
  QByteArray auth_;
  QByteArray forcedCpu_;
};

TEST_F(PhoneEndToEnd, APhonesBookIsUploadedTranscribedOnTheQueueAndFetched) {
  // The settings hand the tiny model to the engine, and the speed tests'
  // store joins it, as the start-up does.
  real().read(settings::settingsRepositoryProvider)->load();
  real().read(whisper::desktopEngineProvider)->attachSpeedTestStore(speedTests_);
  real().read(phone::transcriptionRestoredProvider)->open();
  std::shared_ptr<phonelink::LanPhoneLink> link;
  std::string phoneId;
  ASSERT_NO_FATAL_FAILURE(startAndPair(link, phoneId));
  const Answer hello = call("GET", "/v1/hello");
  ASSERT_EQ(hello.status, 200) << hello.body.toStdString();
  EXPECT_EQ(hello.value()["features"], json::array({"jobs1", "jobs.cover1", "library1", "progress1"}));
  // The place exchange answers: a book this desktop does not hold is unknown.
  json place = {{"chapterId", "c0"}, {"chapterMs", 0}, {"stampMs", 1}};
  json record = {{"desktopBookId", "nobody"}, {"layout", "0123456789abcdef"}, {"place", place},
                 {"finishedAtMs", nullptr}, {"pcSessionsThroughMs", nullptr}, {"sessions", json::array()}};
  json exchange = {{"deviceId", phoneId}, {"nowMs", QDateTime::currentMSecsSinceEpoch()}, {"records", json::array({record})}};
  const Answer exchanged = call("POST", "/v1/sync/exchange", jsonBody(exchange));
  ASSERT_EQ(exchanged.status, 200) << exchanged.body.toStdString();
  EXPECT_EQ(exchanged.value()["records"][0]["status"], "unknown");
  EXPECT_EQ(hello.value()["jobLanguages"], json::array({"en"}));
  EXPECT_TRUE(hello.value().contains("freeBytes")) << "the job side knows the documents root's free space";

  // A book of the phone's own: one file, uploaded.
  const auto [bytes, sha, request] = phoneBook("phone-book.mp3", 6'000, "A Phone Book", QStringLiteral("One"));
  const Answer created = call("POST", "/v1/jobs", QByteArray::fromStdString(sync::compactJson(request.toJson())));
  ASSERT_EQ(created.status, 201) << created.body.toStdString();
  const json job = created.value();
  const QString jobId = QString::fromStdString(job["jobId"].get<std::string>());
  ASSERT_EQ(job["uploads"].size(), 1u);
  const QString transfer = QString::fromStdString(job["uploads"][0]["transferId"].get<std::string>());
  const Answer chunk = call("PUT", "/v1/transfers/" + transfer + "/chunks/0", bytes, "application/octet-stream",
                            {"VN-Chunk-SHA256: " + sha.toLatin1()});
  ASSERT_EQ(chunk.status, 204) << chunk.body.toStdString();
  EXPECT_EQ(real().read(phone::phoneUploadsProvider), std::vector<QString>{jobId}) << "the run status sees the upload";
  const Answer committed = call("POST", "/v1/transfers/" + transfer + "/commit", jsonBody({{"sha256", sha.toStdString()}}));
  ASSERT_EQ(committed.status, 200) << committed.body.toStdString();

  // Queued, then run by the one transcription queue to ready; the phone
  // waits with long polls, each answered by the job's next change (a poll
  // that did not wait would spin against the desktop's own thread).
  json status = call("GET", "/v1/jobs/" + jobId).value();
  std::set<std::string> states{status.value("state", "")};
  int polls = 0;
  QElapsedTimer polling;
  polling.start();
  const QDeadlineTimer deadline(180s);
  while (status["state"] != "ready" && status["state"] != "failed" && !deadline.hasExpired()) {
    const qint64 since = status.value("updatedAtMs", qint64(0));
    status = call("GET", "/v1/jobs/" + jobId + "?since=" + QString::number(since) + "&waitMs=5000").value();
    states.insert(status.value("state", ""));
    ++polls;
  }
  ASSERT_EQ(status["state"], "ready") << status.dump();
  EXPECT_TRUE(states.count("processing")) << "the phone saw it run";
  // Progress moves a job at most once a second, so a poll that waits is
  // answered a few times a second at most; one that spins, hundreds.
  EXPECT_LT(polls, 20 + 2 * polling.elapsed() / 1000) << "each poll waited for a change";
  const QString bookId = QString::fromStdString(status["desktopBookId"].get<std::string>());
  const auto book = await(dao_->findById(bookId));
  ASSERT_TRUE(book);
  EXPECT_TRUE(book->transcriptReady) << "the desktop's own queue transcribed it";
  EXPECT_EQ(link->current().jobs.size(), 1u);
  EXPECT_EQ(link->current().jobs[0].state, sync::WireJobState::ready);

  const Answer result = call("GET", "/v1/jobs/" + jobId + "/result");
  ASSERT_EQ(result.status, 200) << result.body.toStdString();
  const json manifest = result.value();
  EXPECT_EQ(manifest["producer"]["whisperModel"], "tiny");
  ASSERT_FALSE(manifest["files"].empty());
  for (const json& entry : manifest["files"]) {
    const QString fileSha = QString::fromStdString(entry["sha256"].get<std::string>());
    const Answer blob = call("GET", "/v1/blobs/" + fileSha);
    ASSERT_EQ(blob.status, 200);
    EXPECT_EQ(QString::fromLatin1(QCryptographicHash::hash(blob.body, QCryptographicHash::Sha256).toHex()), fileSha);
  }

  // The desktop's book, now in the library, is pulled back through the
  // real catalogue and bundle exporter: listed, its manifest, every file.
  // A catalogue read is reused for 2 s, so the read made at the link's start
  // may answer first, without the book.
  Answer listed;
  ASSERT_TRUE(test::waitUntil([&] {
    listed = call("GET", "/v1/library");
    return listed.status != 200 || !listed.value()["items"].empty();
  }));
  ASSERT_EQ(listed.status, 200) << listed.body.toStdString();
  const json items = listed.value()["items"];
  ASSERT_EQ(items.size(), 1u) << listed.body.toStdString();
  EXPECT_EQ(items[0]["desktopBookId"], bookId.toStdString());
  EXPECT_EQ(items[0]["transcript"], "complete");
  EXPECT_EQ(listed.value()["pullAllowed"], true);
  const Answer pulled = call("GET", "/v1/library/" + bookId + "/manifest");
  ASSERT_EQ(pulled.status, 200) << pulled.body.toStdString();
  const json bundle = pulled.value();
  bool audioPulled = false;
  for (const json& entry : bundle["files"]) {
    const QString fileSha = QString::fromStdString(entry["sha256"].get<std::string>());
    const Answer blob = call("GET", "/v1/blobs/" + fileSha);
    ASSERT_EQ(blob.status, 200) << entry.dump();
    EXPECT_EQ(QString::fromLatin1(QCryptographicHash::hash(blob.body, QCryptographicHash::Sha256).toHex()), fileSha);
    if (entry["role"] == "audio") audioPulled = blob.body == bytes;
  }
  EXPECT_TRUE(audioPulled) << bundle.dump();
  EXPECT_EQ(call("GET", "/v1/library/" + bookId + "/manifest").body, pulled.body) << "unchanged: the same bytes";
  ASSERT_TRUE(test::waitUntil([&] { return link->current().pullPhones.size() == 1; })) << "the phone joined the roster";

  // Deleting the book on the desktop fails the job as deleted there, told
  // by the library's stream before the phone asks again.
  await(db_->customUpdate(QStringLiteral("UPDATE books SET deleted_at = 5 WHERE id = ?"), db::sqlArgs(bookId),
                          {{QStringLiteral("books"), db::UpdateKind::update}}));
  ASSERT_TRUE(test::waitUntil([&] {
    return !link->current().jobs.empty() && link->current().jobs[0].state == sync::WireJobState::failed;
  }));
  EXPECT_EQ(link->current().jobs[0].error, sync::WireJobErrorCode::bookDeletedOnPc);
  const Answer gone = call("GET", "/v1/jobs/" + jobId);
  EXPECT_EQ(gone.status, 410);
  EXPECT_TRUE(gone.body.contains("JOB_GONE")) << gone.body.toStdString();
}

// A paired phone sends, with one ordinary session, one that claims to run
// from 1970 to the end of the integer range with as much time as an integer
// holds. It is kept ending a day after the exchange at most and crediting a
// day at most, so the sums over every session stay in range: the all-time
// Insights figures and the badge board still compute. Before, the sum of the
// two overflowed and both failed for as long as the row stayed.
TEST_F(PhoneEndToEnd, ASessionWithoutEndFromAPhoneLeavesInsightsDrawing) {
  real().read(settings::settingsRepositoryProvider)->load();
  addBook("b1", 600'000);
  std::shared_ptr<phonelink::LanPhoneLink> link;
  std::string phoneId;
  ASSERT_NO_FATAL_FAILURE(startAndPair(link, phoneId));
  ASSERT_EQ(call("GET", "/v1/hello").status, 200);

  const auto book = await(dao_->findById("b1"));
  ASSERT_TRUE(book);
  const auto layout = phoneengine::PcPlaceLayout::of(*paths_, *book, await(dao_->chaptersFor("b1")));
  constexpr qint64 top = std::numeric_limits<qint64>::max();
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  const auto session = [](const char* id, qint64 start, qint64 end, qint64 played) {
    return json{{"sessionId", id},         {"startedAtMs", start},  {"endedAtMs", end},      {"startPositionMs", 0},
                {"endPositionMs", nullptr}, {"totalPlayedMs", played}, {"thresholdReached", true}, {"pauseCount", 0},
                {"seekBackCount", 0},      {"readAlongMs", played},  {"playbackSpeed", 1.0},   {"coverMs", played},
                {"lyricsMs", played}};
  };
  json place = {{"chapterId", layout.entries().front().first.toStdString()}, {"chapterMs", 0}, {"stampMs", 1}};
  json record = {{"desktopBookId", "b1"},
                 {"layout", layout.digest().toStdString()},
                 {"place", place},
                 {"finishedAtMs", nullptr},
                 {"pcSessionsThroughMs", nullptr},
                 {"sessions", json::array({session("s-endless", 0, top, top),
                                           session("s-hour", now - 7'200'000, now - 3'600'000, 3'600'000)})}};
  json exchange = {{"deviceId", phoneId}, {"nowMs", now}, {"records", json::array({record})}};
  const Answer exchanged = call("POST", "/v1/sync/exchange", jsonBody(exchange));
  ASSERT_EQ(exchanged.status, 200) << exchanged.body.toStdString();
  const json answer = exchanged.value()["records"][0];
  ASSERT_NE(answer["status"], "unknown") << answer.dump();
  ASSERT_NE(answer["status"], "rebind") << answer.dump();

  const auto rows = await(db_->customSelect(
      QStringLiteral("SELECT total_played_ms AS played, ended_at AS ended FROM listening_sessions WHERE id = ?"),
      db::sqlArgs(QStringLiteral("s-endless"))));
  ASSERT_EQ(rows.size(), 1u) << "the session is kept, bounded";
  EXPECT_EQ(std::get<qint64>(rows[0].value(QStringLiteral("played"))), 86'400'000);
  EXPECT_LE(std::get<qint64>(rows[0].value(QStringLiteral("ended"))), (now + 2 * 86'400'000) / 1000);

  const auto allTime = real().notifier(insights::insightsOverviewProvider(insights::TimeRange::all()));
  const auto board = real().notifier(insights::insightsMilestonesProvider);
  ASSERT_TRUE(test::waitUntil([&] { return !allTime->state().isLoading() && !board->state().isLoading(); }, 30s));
  ASSERT_FALSE(allTime->state().hasError()) << "the all-time figures compute";
  ASSERT_TRUE(allTime->state().hasValue());
  EXPECT_EQ(allTime->state().value->listened.value, 86'400'000 + 3'600'000);
  EXPECT_FALSE(board->state().hasError()) << "the badge board computes";
  EXPECT_TRUE(board->state().hasValue());
}

// Start-up goes on when libmpv cannot start, with no audio back end in the
// real set. A book of the library is still transcribed by the queue: the
// run's keep-awake reads a player that plays nothing instead of failing.
TEST_F(PhoneEndToEnd, WithoutAnAudioBackEndALibraryBookIsTranscribedOnTheQueue) {
  withPlayer_ = false;
  real().read(settings::settingsRepositoryProvider)->load();
  real().read(whisper::desktopEngineProvider)->attachSpeedTestStore(speedTests_);
  // A book kept where the user has it: one file, of the size recorded.
  const QString audio = dir_.filePath("kept.mp3");
  vn::test::makeSineFile(audio, 4'000);
  db::AudioSourceRecordsCompanion::InsertOptions source;
  source.fingerprint = QStringLiteral("f0");
  source.sizeBytes = QFileInfo(audio).size();
  await(db_->insert(db_->audioSourceRecords(),
                    db::AudioSourceRecordsCompanion::insert(QStringLiteral("s0"), "desktop_path", audio, "kept.mp3",
                                                            QDateTime::fromMSecsSinceEpoch(kStart), source)));
  const QString kA = transcription::test::kA;
  addBook(kA, 4'000, QStringLiteral("s0"));
  addChapter(kA, 0, 4'000, QStringLiteral("s0"));

  auto jobs = real().notifier(transcription::transcribeJobsControllerProvider);
  EXPECT_EQ(await(jobs->enqueue(kA)), transcription::EnqueueResult::enqueued);
  ASSERT_TRUE(test::waitUntil(
      [&] {
        const transcription::JobState* job = jobs->state().job(kA);
        return !job || job->done || job->isFailed();
      },
      90s));
  const transcription::JobState* job = jobs->state().job(kA);
  ASSERT_FALSE(job && job->isFailed()) << job->stage.toStdString() << " " << job->error.value_or("").toStdString();
  EXPECT_TRUE(await(dao_->findById(kA))->transcriptReady);
  // The other readers of the player: the listening recorder, the sleep
  // timer and the player session.
  EXPECT_FALSE(real().read(audio::audioPlayerProvider)->playing());
  EXPECT_FALSE(real().read(analytics::playbackSignalsProvider)->isPlaying());
  EXPECT_NO_THROW(real().notifier(player::sleepTimerProvider));
  EXPECT_FALSE(real().read(player::playerSessionProvider).bookId);
}

// A paired phone sends a job whose title is 500,000 characters (about half a
// megabyte, under the body's cap), uploads its one chunk and commits. The
// book is kept with its title cut, and the Library page and the phone pane,
// built offscreen, are ready as quickly as for an ordinary title: before, the
// cover label laid the whole title out many times over and froze the window
// for minutes.
TEST_F(PhoneEndToEnd, AHugeTitleFromAPhoneFreezesNeitherTheLibraryNorThePhonePane) {
  real().read(settings::settingsRepositoryProvider)->load();
  std::shared_ptr<phonelink::LanPhoneLink> link;
  std::string phoneId;
  ASSERT_NO_FATAL_FAILURE(startAndPair(link, phoneId));
  ASSERT_EQ(call("GET", "/v1/hello").status, 200);

  const QString huge = QStringLiteral("Word ").repeated(100'000);
  auto [bytes, sha, request] = phoneBook("long-title.mp3", 3'000, huge, huge.left(200'000));
  request.book.author = huge.left(200'000);
  const QByteArray body = QByteArray::fromStdString(sync::compactJson(request.toJson()));
  ASSERT_GT(body.size(), 900'000) << "under the body's cap of 1 MiB";
  const Answer created = call("POST", "/v1/jobs", body);
  ASSERT_EQ(created.status, 201) << created.body.left(500).toStdString();
  const json job = created.value();
  const QString jobId = QString::fromStdString(job["jobId"].get<std::string>());
  const QString transfer = QString::fromStdString(job["uploads"][0]["transferId"].get<std::string>());
  ASSERT_EQ(call("PUT", "/v1/transfers/" + transfer + "/chunks/0", bytes, "application/octet-stream",
                 {"VN-Chunk-SHA256: " + sha.toLatin1()})
                .status,
            204);
  const QByteArray commit = jsonBody({{"sha256", sha.toStdString()}});
  ASSERT_EQ(call("POST", "/v1/transfers/" + transfer + "/commit", commit).status, 200);
  ASSERT_TRUE(
      test::waitUntil([&] { return !link->current().jobs.empty() && link->current().jobs[0].desktopBookId; }, 30s));
  const QString bookId = *link->current().jobs[0].desktopBookId;
  // The book is made of the upload once the commit is stored.
  std::optional<db::Book> book;
  ASSERT_TRUE(test::waitUntil([&] { return (book = await(dao_->findById(bookId))).has_value(); }, 30s));
  EXPECT_EQ(book->title.size(), 499) << "500 code points, trimmed";
  EXPECT_EQ(book->author->size(), 499);

  // The window as the application shows it, offscreen.
  QWidget window;
  services::ProviderScope::attach(&window, &real());
  desktoptheme::installVnTheme(&window, desktoptheme::buildVnTheme(desktoptheme::VnPalette::light()));
  theme::provideDisplaySettings(&window, {true, false});
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  window.resize(1280, 900);
  window.show();

  // Generous for a loaded machine and an unoptimised build; an ordinary
  // title takes well under a second here.
  constexpr qint64 kQuickMs = 5'000;
  QElapsedTimer watch;
  watch.start();
  auto* library = new libraryscreen::LibraryPage(real(), &window);
  layout->addWidget(library);
  ASSERT_TRUE(test::waitUntil([&] {
    QWidget* card = window.findChild<QWidget*>(QStringLiteral("library-card-") + bookId);
    return card && card->isVisibleTo(&window);
  }, 60s));
  window.grab();
  const qint64 libraryMs = watch.elapsed();
  EXPECT_LT(libraryMs, kQuickMs) << "the Library page took " << libraryMs << " ms";
  delete library;

  // The settings window scrolls its pane, as here.
  watch.restart();
  auto* scroll = new QScrollArea(&window);
  scroll->setWidgetResizable(true);
  scroll->setWidget(new phone::SettingsPhonePane(real(), scroll));
  layout->addWidget(scroll);
  QWidget* line = nullptr;
  const QString stopName = QStringLiteral("phone-job-stop-") + jobId;
  ASSERT_TRUE(test::waitUntil([&] {
    line = window.findChild<QWidget*>(QStringLiteral("phone-job-") + jobId);
    const QWidget* stop = window.findChild<QWidget*>(stopName);
    return line && line->isVisibleTo(&window) && stop && !stop->rect().isEmpty();
  }, 60s));
  window.grab();
  const qint64 paneMs = watch.elapsed();
  EXPECT_LT(paneMs, kQuickMs) << "the phone pane took " << paneMs << " ms";
  // The job line keeps to one line of its row: its Stop button and the
  // phone's own buttons below stay in view.
  const phone::NamedText* text = line->findChild<phone::NamedText*>();
  ASSERT_TRUE(text);
  EXPECT_LT(text->height(), 2 * QFontMetrics(text->font()).height());
  for (const QString& name : {stopName, QStringLiteral("phone-forget")}) {
    QWidget* button = window.findChild<QWidget*>(name);
    ASSERT_TRUE(button) << name.toStdString();
    const QRect area(button->mapTo(scroll->viewport(), QPoint(0, 0)), button->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(area))
        << name.toStdString() << " at " << area.x() << "," << area.y() << " size " << area.width() << "x"
        << area.height() << " in " << scroll->viewport()->width() << "x" << scroll->viewport()->height()
        << " pane " << scroll->widget()->width() << " min " << scroll->widget()->minimumSizeHint().width();
  }
  std::printf("[ timing ] Library page %lld ms, phone pane %lld ms\n", static_cast<long long>(libraryMs),
              static_cast<long long>(paneMs));
}

}  // namespace
}  // namespace vn::runtime
