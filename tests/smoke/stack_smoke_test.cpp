// Stack smoke tests: each case does one real operation with one dependency and
// checks its result, so a broken install shows up before any feature test.
#include <mpv/client.h>
#include <onnxruntime_c_api.h>
#include <qrencode.h>
#include <qt6keychain/keychain.h>
#include <sqlite3.h>
#include <whisper.h>
#include <ggml-backend.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/audio/audio_fixtures.h"
#include "tests/support/test_env.h"
#include "tests/support/test_tls.h"

namespace {

// Runs each library or tool through a short real task: storing a row, probing and playing a WAV,
// transcribing, running a model, a TLS exchange, a QR code, the keychain and a widget image. Audio
// comes either from sine, as float samples in memory at this rate, or from ffmpeg as a file in a
// temporary directory. The C libraries hand out raw handles, so the order of creating and
// releasing them matters. The Qt cases wait by running the event loop, since both sides of an
// exchange may live in this thread.
constexpr int kSampleRate = 16000;

std::vector<float> sine(double seconds, double hz = 440.0) {
  std::vector<float> samples(static_cast<size_t>(seconds * kSampleRate));
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = 0.3f * static_cast<float>(std::sin(2.0 * M_PI * hz * static_cast<double>(i) / kSampleRate));
  }
  return samples;
}

// Makes a 1 s 16 kHz mono sine WAV with the ffmpeg program (once for the
// cases that need one).
QString makeSineWav(const QTemporaryDir& dir) {
  // The file lives in the caller's directory, so the path is good only as long as that
  // QTemporaryDir exists.
  const QString path = dir.filePath(QStringLiteral("sine.wav"));
  vn::test::makeFfmpegFile({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-ar", "16000", "-ac", "1", path});
  return path;
}

// Writes through one connection and reads through a second, so the row must really have come from
// the file.
TEST(StackSmoke, SqliteFileRoundTrip) {
  QTemporaryDir dir;
  const QByteArray path = dir.filePath(QStringLiteral("smoke.sqlite")).toUtf8();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.constData(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE books(id TEXT PRIMARY KEY, title TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_stmt* insert = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO books VALUES(?, ?)", -1, &insert, nullptr), SQLITE_OK);
  // SQLITE_STATIC means SQLite keeps the pointer without copying, which suits literals. Parameters
  // count from 1, result columns from 0.
  sqlite3_bind_text(insert, 1, "b1", -1, SQLITE_STATIC);
  sqlite3_bind_text(insert, 2, "Moby-Dick", -1, SQLITE_STATIC);
  ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
  // Statements go first: sqlite3_close refuses with SQLITE_BUSY while one is still open.
  sqlite3_finalize(insert);
  sqlite3_close(db);

  // Read-only without the create flag, so a file that was never written fails here.
  ASSERT_EQ(sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* select = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT title FROM books WHERE id = ?", -1, &select, nullptr), SQLITE_OK);
  sqlite3_bind_text(select, 1, "b1", -1, SQLITE_STATIC);
  ASSERT_EQ(sqlite3_step(select), SQLITE_ROW);
  // The text belongs to the statement and is gone after finalize, so it is compared before that.
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)), "Moby-Dick");
  sqlite3_finalize(select);
  sqlite3_close(db);
}

TEST(StackSmoke, FfprobeReportsDurationOfGeneratedWav) {
  QTemporaryDir dir;
  const QString wav = makeSineWav(dir);
  const auto r = vn::test::run(QStringLiteral("ffprobe"),
                               {"-v", "error", "-print_format", "json", "-show_format", "-show_streams", wav});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const auto probe = nlohmann::json::parse(r.out.toStdString());
  // ffprobe writes the duration and the sample rate as JSON strings, hence the conversion here and
  // the quoted rate below.
  EXPECT_NEAR(std::stod(probe["format"]["duration"].get<std::string>()), 1.0, 0.01);
  EXPECT_EQ(probe["streams"][0]["sample_rate"], "16000");
}

TEST(StackSmoke, MpvPlaysToEndOfFile) {
  QTemporaryDir dir;
  const QByteArray wav = makeSineWav(dir).toUtf8();
  mpv_handle* mpv = mpv_create();
  ASSERT_NE(mpv, nullptr);
  // Null outputs let it play without a sound device or display, and config=no keeps the user's own
  // mpv settings out. They are set before mpv_initialize, which is when the config would be read.
  mpv_set_option_string(mpv, "ao", "null");
  mpv_set_option_string(mpv, "vo", "null");
  mpv_set_option_string(mpv, "config", "no");
  ASSERT_EQ(mpv_initialize(mpv), 0);
  // mpv finds the end of the arguments by the null pointer.
  const char* cmd[] = {"loadfile", wav.constData(), nullptr};
  ASSERT_EQ(mpv_command(mpv, cmd), 0);
  bool reachedEof = false;
  // At most 200 waits of 0.1 s, about 20 s for a 1 s file. Other events use up turns too.
  for (int i = 0; i < 200 && !reachedEof; ++i) {
    mpv_event* ev = mpv_wait_event(mpv, 0.1);
    if (ev->event_id == MPV_EVENT_END_FILE) {
      const auto* end = static_cast<mpv_event_end_file*>(ev->data);
      // A file that fails to load also ends with this event, so the reason has to be end of file.
      reachedEof = end->reason == MPV_END_FILE_REASON_EOF;
      break;
    }
  }
  // Comes before the check; the event data may not be used after this.
  mpv_terminate_destroy(mpv);
  EXPECT_TRUE(reachedEof);
}

// Loads the ggml backends once for the suite and gives each test its own context, so no decoding
// state passes from one test to the next.
class WhisperSmoke : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Drops whisper's log output; the lambda captures nothing, so it converts to the C callback.
    whisper_log_set([](ggml_log_level, const char*, void*) {}, nullptr);
    // Must happen before the first context is made, which needs a backend to run on.
    ggml_backend_load_all_from_path(vn::test::stageDir().toUtf8().constData());
  }
  void SetUp() override {
    whisper_context_params cparams = whisper_context_default_params();
    cparams.use_gpu = false;
    ctx_ = whisper_init_from_file_with_params(vn::test::modelPath("tiny-whisper.bin").toUtf8().constData(), cparams);
    // A failure here skips the test body, but TearDown still runs, hence its null check.
    ASSERT_NE(ctx_, nullptr);
  }
  void TearDown() override {
    if (ctx_) whisper_free(ctx_);
  }
  static whisper_full_params params() {
    whisper_full_params p = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    p.n_threads = 2;
    p.language = "en";
    // Without this the t0 and t1 values read by the first test would not be filled in.
    p.token_timestamps = true;
    p.print_progress = false;
    p.print_realtime = false;
    p.print_timestamps = false;
    p.no_context = true;
    return p;
  }
  whisper_context* ctx_ = nullptr;
};

TEST_F(WhisperSmoke, FixedModelTranscribesItsTokenWithTimes) {
  const auto samples = sine(2.0);
  ASSERT_EQ(whisper_full(ctx_, params(), samples.data(), static_cast<int>(samples.size())), 0);
  ASSERT_GE(whisper_full_n_segments(ctx_), 1);
  bool found = false;
  // Looks through the tokens of the first segment and checks the times of each match. The leading
  // space is part of the token's text.
  for (int t = 0; t < whisper_full_n_tokens(ctx_, 0); ++t) {
    if (std::string(whisper_full_get_token_text(ctx_, 0, t)) != " Hello") continue;
    const whisper_token_data data = whisper_full_get_token_data(ctx_, 0, t);
    EXPECT_GE(data.t0, 0);
    EXPECT_GT(data.t1, data.t0);
    found = true;
  }
  EXPECT_TRUE(found) << "segment text: " << whisper_full_get_segment_text(ctx_, 0);
}

// The callback asks to stop the first time it is called. The run must then report an error and
// leave no segments, and the counter proves that the callback was the way it stopped.
TEST_F(WhisperSmoke, AbortCallbackStopsTheRun) {
  auto p = params();
  // Atomic because whisper may ask from a worker thread; it has to outlive the whisper_full call.
  std::atomic<int> asked{0};
  p.abort_callback = [](void* user) {
    static_cast<std::atomic<int>*>(user)->fetch_add(1);
    return true;
  };
  p.abort_callback_user_data = &asked;
  const auto samples = sine(2.0);
  const int rc = whisper_full(ctx_, p, samples.data(), static_cast<int>(samples.size()));
  EXPECT_NE(rc, 0);
  EXPECT_GT(asked.load(), 0);
  EXPECT_EQ(whisper_full_n_segments(ctx_), 0);
}

// The model in the Tiny model's q5_1 form loads and gives the fixed
// transcript; with one weight's type changed in its table, whisper refuses it.
TEST_F(WhisperSmoke, TheTinyFormModelLoadsAndOneWithAWrongTensorTypeDoesNot) {
  // Works with contexts of its own, beside the one that SetUp opened.
  whisper_context_params cparams = whisper_context_default_params();
  cparams.use_gpu = false;
  const QString model = vn::test::modelPath("tiny-whisper-q5_1.bin");
  whisper_context* tiny = whisper_init_from_file_with_params(model.toUtf8().constData(), cparams);
  ASSERT_NE(tiny, nullptr);
  const auto samples = sine(2.0);
  ASSERT_EQ(whisper_full(tiny, params(), samples.data(), static_cast<int>(samples.size())), 0);
  ASSERT_GE(whisper_full_n_segments(tiny), 1);
  EXPECT_NE(std::string(whisper_full_get_segment_text(tiny, 0)).find("Hello"), std::string::npos)
      << whisper_full_get_segment_text(tiny, 0);
  whisper_free(tiny);

  QFile source(model);
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  QByteArray bytes = source.readAll();
  const qsizetype name = bytes.indexOf("decoder.token_embedding.weight");
  // indexOf gives -1 for a missing name, and the write below would then land before the array.
  ASSERT_GT(name, 0);
  // Two 4-byte dimensions stand between the type word and the name, so the word starts 2 * 4 + 4 =
  // 12 bytes back. Writing its lowest byte is enough for a small little-endian number.
  bytes[name - 12] = 1;  // the type word of a two-dimensional tensor: f16 in place of q5_1
  QTemporaryDir dir;
  const QString broken = dir.filePath("broken.bin");
  QFile out(broken);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(bytes);
  // Closing flushes the bytes before whisper opens the file by its path.
  out.close();
  whisper_context* refused = whisper_init_from_file_with_params(broken.toUtf8().constData(), cparams);
  EXPECT_EQ(refused, nullptr);
  if (refused) whisper_free(refused);
}

// Carries the model file's name, so one test body covers both models.
class OrtSmoke : public ::testing::TestWithParam<const char*> {};

TEST_P(OrtSmoke, TinyCtcModelGivesLogitsOfExpectedShape) {
  const OrtApi* api = OrtGetApiBase()->GetApi(VN_ORT_API_VERSION);
  // GetApi returns null when the installed library doesn't support the requested version.
  ASSERT_NE(api, nullptr);
  // A null status means success. Any other is reported with its message and released, and the
  // false result lets ASSERT_TRUE end the test.
  auto check = [api](OrtStatus* status) {
    if (!status) return true;
    ADD_FAILURE() << api->GetErrorMessage(status);
    api->ReleaseStatus(status);
    return false;
  };
  OrtEnv* env = nullptr;
  ASSERT_TRUE(check(api->CreateEnv(ORT_LOGGING_LEVEL_WARNING, "smoke", &env)));
  OrtSessionOptions* options = nullptr;
  ASSERT_TRUE(check(api->CreateSessionOptions(&options)));
  ASSERT_TRUE(check(api->SetIntraOpNumThreads(options, 1)));
  OrtSession* session = nullptr;
  const QByteArray model = vn::test::modelPath(QString::fromLatin1(GetParam())).toUtf8();
  ASSERT_TRUE(check(api->CreateSession(env, model.constData(), options, &session)));

  // The tensor made below uses this buffer without copying it, so it must stay alive and unchanged
  // until the run is over.
  auto samples = sine(1.0);
  OrtMemoryInfo* mem = nullptr;
  ASSERT_TRUE(check(api->CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &mem)));
  // One batch of 16000 samples.
  const int64_t shape[] = {1, static_cast<int64_t>(samples.size())};
  OrtValue* input = nullptr;
  ASSERT_TRUE(check(api->CreateTensorWithDataAsOrtValue(mem, samples.data(), samples.size() * sizeof(float), shape, 2,
                                                        ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &input)));
  const char* inNames[] = {"input_values"};
  const char* outNames[] = {"logits"};
  // Left null so that the runtime allocates the result, which is then released here like the other
  // handles.
  OrtValue* output = nullptr;
  ASSERT_TRUE(check(api->Run(session, nullptr, inNames, &input, 1, outNames, 1, &output)));

  OrtTensorTypeAndShapeInfo* info = nullptr;
  ASSERT_TRUE(check(api->GetTensorTypeAndShape(output, &info)));
  size_t dims = 0;
  ASSERT_TRUE(check(api->GetDimensionsCount(info, &dims)));
  // Checked first because out has room for just three sizes.
  ASSERT_EQ(dims, 3u);
  int64_t out[3] = {};
  ASSERT_TRUE(check(api->GetDimensions(info, out, 3)));
  EXPECT_EQ(out[0], 1);
  // Whole-number division: 15600 / 320 gives 48, plus 1 makes 49.
  EXPECT_EQ(out[1], (16000 - 400) / 320 + 1);
  EXPECT_EQ(out[2], 12);

  // Released from the results back to the environment, so nothing is freed while a later object
  // still uses it.
  api->ReleaseTensorTypeAndShapeInfo(info);
  api->ReleaseValue(output);
  api->ReleaseValue(input);
  api->ReleaseMemoryInfo(mem);
  api->ReleaseSession(session);
  api->ReleaseSessionOptions(options);
  api->ReleaseEnv(env);
}

INSTANTIATE_TEST_SUITE_P(FloatAndInt8, OrtSmoke, ::testing::Values("tiny-ctc.onnx", "tiny-ctc-int8.onnx"));

// A P-256 key and a self-signed certificate for CN=varnolet-smoke.
vn::test::PemPair makeSelfSigned() { return vn::test::makeSelfSigned(QStringLiteral("varnolet-smoke")); }

TEST(StackSmoke, OpensslMakesP256SelfSignedCertificate) {
  const vn::test::PemPair pem = makeSelfSigned();
  ASSERT_FALSE(pem.cert.isEmpty());
  const QSslCertificate cert(pem.cert, QSsl::Pem);
  EXPECT_FALSE(cert.isNull());
  EXPECT_EQ(cert.subjectInfo(QSslCertificate::CommonName).value(0), QStringLiteral("varnolet-smoke"));
  // The algorithm has to be named, because QSslKey does not work it out from the PEM text.
  const QSslKey key(pem.key, QSsl::Ec, QSsl::Pem);
  EXPECT_FALSE(key.isNull());
  EXPECT_EQ(key.length(), 256);
}

TEST(StackSmoke, TlsServerOnLoopbackAcceptsClient) {
  const vn::test::PemPair pem = makeSelfSigned();
  QSslServer server;
  server.setSslConfiguration(vn::test::serverConfiguration(pem));
  // Port 0 lets the system pick a free one, which the client reads back from serverPort.
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));

  QSslSocket client;
  QSslConfiguration clientConfig = QSslConfiguration::defaultConfiguration();
  // The self-signed certificate is its own issuer, so trusting it alone lets verification pass
  // without being switched off.
  clientConfig.setCaCertificates({QSslCertificate(pem.cert, QSsl::Pem)});
  client.setSslConfiguration(clientConfig);
  // The client connects to an IP address, which the certificate's name would not match, so the
  // expected name is given separately.
  client.setPeerVerifyName(QStringLiteral("varnolet-smoke"));
  client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.serverPort());
  // qWaitFor keeps the event loop running, which the server needs to do its half of the handshake
  // in this same thread.
  ASSERT_TRUE(QTest::qWaitFor([&] { return client.isEncrypted(); }, 10000)) << client.errorString().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 5000));
  // The socket is a child of the server, so it is not deleted here.
  auto* accepted = qobject_cast<QSslSocket*>(server.nextPendingConnection());
  ASSERT_NE(accepted, nullptr);
  client.write("ping");
  // A stream may deliver the four bytes in pieces, so it waits for all of them before reading.
  ASSERT_TRUE(QTest::qWaitFor([&] { return accepted->bytesAvailable() >= 4; }, 5000));
  EXPECT_EQ(accepted->readAll(), QByteArray("ping"));
  EXPECT_EQ(client.peerCertificate().subjectInfo(QSslCertificate::CommonName).value(0), QStringLiteral("varnolet-smoke"));
}

TEST(StackSmoke, QrencodeEncodesPairingLink) {
  // Version 0 lets the library pick the smallest code that fits, and the final 1 keeps upper and
  // lower case apart.
  QRcode* code = QRcode_encodeString("varnolet://pair?h=127.0.0.1&p=53917", 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  ASSERT_NE(code, nullptr);
  // 21 modules is the width of the smallest QR code.
  EXPECT_GE(code->width, 21);
  QRcode_free(code);
}

TEST(StackSmoke, KeychainStoresOrFailsCleanly) {
  // The process id keeps runs at the same time from sharing an entry.
  const QString service = QStringLiteral("varnolet-smoke-%1").arg(QCoreApplication::applicationPid());
  QKeychain::WritePasswordJob write(service);
  // The job is on the stack, so it must not delete itself when finished, as jobs do by default.
  // The read and delete jobs need the same.
  write.setAutoDelete(false);
  write.setKey(QStringLiteral("probe"));
  write.setTextData(QStringLiteral("secret-value"));
  QSignalSpy wrote(&write, &QKeychain::Job::finished);
  write.start();
  // wait only sees a signal that arrives while it waits; the count covers a job that finished
  // before that.
  ASSERT_TRUE(wrote.wait(15000) || wrote.count() == 1);
  if (write.error() != QKeychain::NoError) {
    // scripts/test starts a real Secret Service; only elsewhere may it be missing.
    EXPECT_TRUE(qEnvironmentVariableIsEmpty("VN_TEST_SECRET_SERVICE")) << write.errorString().toStdString();
    // No Secret Service here: the failure must be a reported error, not a hang.
    EXPECT_FALSE(write.errorString().isEmpty());
    return;
  }
  QKeychain::ReadPasswordJob read(service);
  read.setAutoDelete(false);
  read.setKey(QStringLiteral("probe"));
  QSignalSpy readDone(&read, &QKeychain::Job::finished);
  read.start();
  ASSERT_TRUE(readDone.wait(15000) || readDone.count() == 1);
  EXPECT_EQ(read.textData(), QStringLiteral("secret-value"));
  // Clears the entry from the user's keychain; the outcome is not checked.
  QKeychain::DeletePasswordJob remove(service);
  remove.setAutoDelete(false);
  remove.setKey(QStringLiteral("probe"));
  QSignalSpy removed(&remove, &QKeychain::Job::finished);
  remove.start();
  removed.wait(15000);
}

TEST(StackSmoke, WidgetRendersOffscreenToPng) {
  QLabel label(QStringLiteral("Varnolet"));
  label.setStyleSheet(QStringLiteral("background: #202020; color: white;"));
  label.resize(200, 80);
  const QImage grab = label.grab().toImage();
  // On a scaled screen the grabbed image has more pixels than the label's 200 by 80 units.
  ASSERT_EQ(grab.size(), QSize(200, 80) * label.devicePixelRatioF());
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("label.png"));
  ASSERT_TRUE(grab.save(path, "PNG"));
  const QImage back(path);
  EXPECT_EQ(back.size(), grab.size());
  // A corner pixel shows background and no text, and PNG is lossless, so the colour must match
  // exactly.
  EXPECT_EQ(back.pixelColor(1, 1), QColor(0x20, 0x20, 0x20));
}

}  // namespace
