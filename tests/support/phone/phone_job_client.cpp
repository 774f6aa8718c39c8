// A phone for trying transcription jobs by hand against a running Varnolet
// on this machine: it pairs over loopback TLS by the pairing link's token,
// sends one audio file as a book of its own (a cover too, when given),
// uploads it chunk by chunk over one kept connection, follows the job with
// long polls, and fetches, checks and acknowledges the result.
//
//   vn_phone_job_client --link 'varnolet://pair?...' --audio FILE [--title TITLE]
//                       [--language en] [--cover PNG] [--minutes 10]
//
// It prints each answer of the desktop as it comes.
#include "shared/core/sync/job_records.h"
#include "shared/core/sync/link/pairing_records.h"
#include "tests/support/phone/phone_tls_client.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

using namespace vn;
using phonelink::testing::TlsClient;
using Json = sync::WireJson;

namespace {

// Runs the exchange as one straight sequence in main, each step using what the answer before it
// gave: the pairing gives the authorization, the created job its id and upload slots, the result
// the hashes of its files. All requests pass through Desktop::send, which gives nothing when the
// connection or the answer fails. The exit code is 2 for unusable arguments or audio, 1 when a
// needed answer is missing or refused or the job does not become ready, and 0 after the
// acknowledgement.
void say(const QString& text) {
  std::printf("%s\n", text.toUtf8().constData());
  // Flushed by line, so progress shows at once even when the output is piped.
  std::fflush(stdout);
}

QByteArray randomBytes(int n) {
  QByteArray bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(QRandomGenerator::system()->bounded(256));
  return bytes;
}

QString sha256Of(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// An answer reduced to its status and body; the headers are dropped.
struct Reply {
  int status = 0;
  QByteArray body;
  // A body that is not JSON gives a discarded value here instead of an exception. The callers
  // check the status before they parse.
  Json json() const { return Json::parse(body.toStdString(), nullptr, false); }
  QString text() const { return QString::number(status) + u' ' + QString::fromUtf8(body.left(400)); }
};

// One kept connection to the desktop, opened again when the desktop closed it.
class Desktop {
 public:
  explicit Desktop(int port) : port_(port) {}
  // Empty until pairing succeeds; while it is empty no Authorization header is sent.
  QByteArray auth;

  std::optional<Reply> send(const QByteArray& method, const QString& path, const QByteArray& body = {},
                            const QByteArray& type = "application/json", QList<QByteArray> headers = {},
                            std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    // Checked before each request, so a connection closed between two steps is replaced without
    // the caller noticing. Nothing is sent a second time: a request that gets no answer is
    // reported as such.
    if (!client_ || client_->socket.state() != QAbstractSocket::ConnectedState) {
      client_ = std::make_unique<TlsClient>(port_);
      // The wait ends on success or on a failed connection, so a refusal does not use up the whole
      // wait; the second check tells the two apart.
      if (!test::waitUntil([&] { return client_->socket.isEncrypted() ||
                                        client_->socket.state() == QAbstractSocket::UnconnectedState; }) ||
          !client_->socket.isEncrypted()) {
        return std::nullopt;
      }
    }
    QByteArray request = method + ' ' + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nVN-Proto: 1\r\nVN-App: 1.4.0\r\n";
    if (!auth.isEmpty()) request += "Authorization: " + auth + "\r\n";
    for (const QByteArray& header : headers) request += header + "\r\n";
    // A POST with no body still states a length of 0, so the desktop knows that nothing follows. A
    // GET carries neither header.
    if (!body.isEmpty() || method == "POST" || method == "PUT") {
      request += "Content-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    client_->send(request + "\r\n" + body);
    const std::optional<QByteArray> whole = client_->answer(limit);
    if (!whole) return std::nullopt;
    // In "HTTP/1.1 200 OK" the three digits of the status start at offset 9. The body is what
    // follows the blank line.
    return Reply{whole->mid(9, 3).toInt(), whole->mid(whole->indexOf("\r\n\r\n") + 4)};
  }

 private:
  int port_;
  std::unique_ptr<TlsClient> client_;
};

// Asks ffprobe for the container's duration, printed as bare seconds: 12.5 becomes 12500 ms. None
// when ffprobe is not installed, fails, takes over 30 seconds, or prints something other than a
// positive number.
std::optional<qint64> durationMsOf(const QString& path) {
  QProcess probe;
  probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path});
  if (!probe.waitForFinished(30'000) || probe.exitCode() != 0) return std::nullopt;
  bool ok = false;
  const double seconds = probe.readAllStandardOutput().trimmed().toDouble(&ok);
  if (!ok || seconds <= 0) return std::nullopt;
  return qint64(seconds * 1000);
}

// Goes by the suffix alone, in any case; the content is not looked at, and an unknown suffix is
// sent as WAV.
QString mimeOf(const QString& path) {
  const QString ext = QFileInfo(path).suffix().toLower();
  if (ext == u"mp3") return QStringLiteral("audio/mpeg");
  if (ext == u"m4a" || ext == u"m4b") return QStringLiteral("audio/mp4");
  if (ext == u"ogg") return QStringLiteral("audio/ogg");
  if (ext == u"flac") return QStringLiteral("audio/flac");
  return QStringLiteral("audio/wav");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser args;
  args.addHelpOption();
  args.addOption({"link", "Pair with the token of this pairing link.", "link"});
  args.addOption({"audio", "The book's one audio file.", "file"});
  args.addOption({"title", "The book's title.", "title", "A Phone Book"});
  args.addOption({"language", "The language the phone asks for.", "language", "en"});
  args.addOption({"cover", "A PNG picture sent as the book's cover after the upload.", "file"});
  args.addOption({"minutes", "How long to follow the job.", "minutes", "10"});
  args.process(app);
  // Checked before anything is sent, so a wrong call leaves no pairing behind.
  if (!args.isSet("link") || !args.isSet("audio")) {
    say("Give --link and --audio.");
    return 2;
  }

  // The link's query carries the port as "p" and the token as "t". The host is not read from it,
  // since the client speaks to this machine only.
  const QUrlQuery link(QUrl(args.value("link")).query());
  Desktop desktop(link.queryItemValue("p").toInt());
  sync::PairRequest pair;
  // A random number in the id, so that repeated runs seldom appear as the same phone.
  pair.phoneId = QStringLiteral("job-phone-") + QString::number(QRandomGenerator::system()->bounded(100000));
  pair.name = QStringLiteral("Job Phone");
  // Random bytes of the required length stand where a phone would send its public key.
  pair.phonePubKey = randomBytes(sync::kPhoneKeyBytes);
  pair.platform = QStringLiteral("android");
  pair.appVersion = QStringLiteral("1.4.0");
  pair.token = link.queryItemValue("t");
  const auto paired = desktop.send("POST", "/v1/pair", QByteArray::fromStdString(pair.toJson().dump()));
  if (!paired || paired->status != 200) {
    say("Not paired: " + (paired ? paired->text() : QStringLiteral("no answer")));
    return 1;
  }
  const Json pairing = paired->json();
  // Set once here and sent with every later request, as the pair's id and secret joined by a
  // colon.
  desktop.auth = "VN " + QByteArray::fromStdString(pairing.value("pairId", "")) + ':' +
                 QByteArray::fromStdString(pairing.value("pairSecret", ""));
  // Only printed: a failed hello does not stop the run.
  const auto hello = desktop.send("GET", "/v1/hello");
  say("hello: " + (hello ? QString::number(hello->status) : QStringLiteral("no answer")));

  QFile audio(args.value("audio"));
  if (!audio.open(QIODevice::ReadOnly)) {
    say("The audio file cannot be read.");
    return 2;
  }
  // The whole file is held in memory, and the hash, the size and the chunks are all taken from
  // this one copy, so they agree even if the file changes meanwhile.
  const QByteArray bytes = audio.readAll();
  const std::optional<qint64> durationMs = durationMsOf(audio.fileName());
  if (!durationMs) {
    say("ffprobe cannot tell the audio's length.");
    return 2;
  }
  sync::JobCreateRequest job;
  job.clientJobId = QStringLiteral("try-") + QString::number(QRandomGenerator::system()->bounded(1'000'000));
  job.kind = QStringLiteral("transcribe");
  job.book.title = args.value("title");
  job.book.category = QStringLiteral("fiction");
  job.book.durationMs = *durationMs;
  // One chapter spans the whole audio, from 0 to its full duration. Its "file-1" must match the id
  // in the source below, which ties the chapter to the uploaded file.
  job.book.chapters.push_back({QStringLiteral("ch-1"), 0, 0, *durationMs, *durationMs, QStringLiteral("file-1"),
                               QStringLiteral("Chapter One")});
  job.options.language = args.value("language");
  job.sources.push_back({QStringLiteral("audio"), QStringLiteral("file-1"), sha256Of(bytes), bytes.size(), mimeOf(audio.fileName())});
  job.formats = Json{{"timingVersion", sync::kDesktopTimingVersion}};
  const auto created = desktop.send("POST", "/v1/jobs", QByteArray::fromStdString(job.toJson().dump()));
  // Both 200 and 201 count as accepted, and both are read for the job's id and uploads.
  if (!created || (created->status != 200 && created->status != 201)) {
    say("Not created: " + (created ? created->text() : QStringLiteral("no answer")));
    return 1;
  }
  say("created: " + created->text());
  const Json answer = created->json();
  const QString jobId = QString::fromStdString(answer.value("jobId", ""));

  // With no upload slots in the answer the loop does nothing and the run goes on to the polling.
  for (const Json& slot : answer.value("uploads", Json::array())) {
    // A slot without a transfer id has nowhere to send chunks to.
    if (!slot.contains("transferId")) continue;
    const QString tid = QString::fromStdString(slot["transferId"].get<std::string>());
    const qint64 chunkSize = slot.value("chunkSize", qint64(8'388'608));
    // Only the chunks the desktop lists as missing are sent, so one that already holds part of the
    // file gets just the rest.
    for (const Json& index : slot.value("missing", Json::array())) {
      const qint64 n = index.get<qint64>();
      // With chunks of 8,388,608 bytes, a file of 20,000,000 has index 2 start at 16,777,216;
      // mid() stops at the end of the file, so that last chunk is 3,222,784 bytes.
      const QByteArray chunk = bytes.mid(n * chunkSize, chunkSize);
      // The header carries the hash of this chunk alone; the commit below carries that of the
      // whole file.
      const auto stored = desktop.send("PUT", QStringLiteral("/v1/transfers/%1/chunks/%2").arg(tid).arg(n), chunk,
                                       "application/octet-stream", {"VN-Chunk-SHA256: " + sha256Of(chunk).toLatin1()});
      say(QStringLiteral("chunk %1: ").arg(n) + (stored ? stored->text() : QStringLiteral("no answer")));
    }
    const auto committed = desktop.send("POST", QStringLiteral("/v1/transfers/%1/commit").arg(tid),
                                        QByteArray::fromStdString(Json{{"sha256", sha256Of(bytes).toStdString()}}.dump()));
    say("commit: " + (committed ? committed->text() : QStringLiteral("no answer")));
  }
  if (args.isSet("cover")) {
    QFile cover(args.value("cover"));
    if (cover.open(QIODevice::ReadOnly)) {
      const auto put = desktop.send("PUT", QStringLiteral("/v1/jobs/%1/cover").arg(jobId), cover.readAll(), "image/png");
      say("cover: " + (put ? put->text() : QStringLiteral("no answer")));
    }
  }

  // Long polls until the job ends or the time is up.
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(args.value("minutes").toInt());
  // At 0 the first poll goes without a query and asks for no wait; later ones name the last update
  // seen.
  qint64 since = 0;
  Json status;
  while (std::chrono::steady_clock::now() < until) {
    // The 25 seconds asked for must stay below the 60 that send() waits by default, or a quiet
    // poll would be taken for a missing answer and end the run.
    const QString query = since ? QStringLiteral("?since=%1&waitMs=25000").arg(since) : QString();
    const auto polled = desktop.send("GET", QStringLiteral("/v1/jobs/%1").arg(jobId) + query);
    if (!polled || polled->status != 200) {
      say("status: " + (polled ? polled->text() : QStringLiteral("no answer")));
      return 1;
    }
    status = polled->json();
    // A poll that comes back with the same update time prints nothing.
    if (status.value("updatedAtMs", qint64(0)) != since) say("status: " + QString::fromUtf8(polled->body));
    since = status.value("updatedAtMs", qint64(0));
    const std::string state = status.value("state", "");
    // Any other state, an unknown one included, keeps the loop going until the time is up. The
    // time is checked between polls, so the last one may run past it.
    if (state == "ready" || state == "failed" || state == "cancelled" || state == "expired") break;
  }
  // Also reached when the time ran out on a job still at work, which is then left unacknowledged.
  if (status.value("state", "") != "ready") return 1;

  const auto result = desktop.send("GET", QStringLiteral("/v1/jobs/%1/result").arg(jobId));
  if (!result || result->status != 200) {
    say("result: " + (result ? result->text() : QStringLiteral("no answer")));
    return 1;
  }
  say("result: " + QString::fromUtf8(result->body));
  for (const Json& file : result->json().value("files", Json::array())) {
    // The blob is addressed by its hash, so the same value fetches the file and checks the bytes
    // received.
    const QString sha = QString::fromStdString(file.value("sha256", ""));
    const auto blob = desktop.send("GET", QStringLiteral("/v1/blobs/%1").arg(sha));
    if (!blob || blob->status != 200) {
      say("blob: " + (blob ? blob->text() : QStringLiteral("no answer")));
      return 1;
    }
    say(QStringLiteral("blob %1: %2 bytes, %3: %4")
            .arg(QString::fromStdString(file.value("chapterId", "")))
            .arg(blob->body.size())
            .arg(sha256Of(blob->body) == sha ? QStringLiteral("hash checks") : QStringLiteral("HASH DIFFERS"))
            .arg(QString::fromUtf8(blob->body.left(160))));
  }
  // Comes last, after every listed file was answered with 200; a failed fetch returns earlier and
  // sends no acknowledgement.
  const auto acked = desktop.send("POST", QStringLiteral("/v1/jobs/%1/ack").arg(jobId),
                                  QByteArray::fromStdString(Json{{"phoneBookId", "phone-book-1"}, {"got", "transcript"}}.dump()));
  say("ack: " + (acked ? acked->text() : QStringLiteral("no answer")));
  return 0;
}
