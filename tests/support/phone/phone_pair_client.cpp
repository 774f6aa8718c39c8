// A phone for trying pairing by hand against a running Varnolet on this
// machine: it pairs over loopback TLS by the pairing link's token, or by
// compared numbers, says hello as a paired phone does, and can keep saying
// it so the desktop shows the phone as connected.
//
//   vn_phone_pair_client --link 'varnolet://pair?...' [--name NAME] [--stay SECONDS]
//   vn_phone_pair_client --sas --port 53917 [--name NAME] [--stay SECONDS]
//
// With --sas it prints the six digits the phone would show; confirm or
// reject them in Settings > Phone. It prints what the desktop answered.
#include "shared/core/sync/link/base64url.h"
#include "shared/core/sync/link/pairing_proofs.h"
#include "shared/core/sync/link/pairing_records.h"
#include "tests/support/phone/phone_tls_client.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <cstdio>
#include <optional>

using namespace vn;
using phonelink::testing::TlsClient;

namespace {

// When the status line has no readable number, status stays 0, and when the body is not a JSON
// object, json is empty. raw keeps the entire response, head included, so that a refusal can be
// printed word for word.
struct Answer {
  int status = 0;
  QJsonObject json;
  QByteArray raw;
};

// Draws from the operating system's generator, since the results serve as key and nonce. The bound
// of 256 is exclusive, so each byte takes a value from 0 to 255.
QByteArray randomBytes(int n) {
  QByteArray bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(QRandomGenerator::system()->bounded(256));
  return bytes;
}

// Opens a fresh TLS connection for one request and drops it on return. No value means that the
// connection never became encrypted or that no whole answer came; an HTTP error still comes back
// as an Answer, so callers must check the status too. The limit covers only the wait for the
// answer, not the handshake before it.
std::optional<Answer> call(int port, const QByteArray& method, const QByteArray& path, const QByteArray& body,
                           const QByteArray& auth, std::chrono::milliseconds limit,
                           std::optional<QByteArray>* fingerprint = nullptr) {
  TlsClient client(port);
  // A refused or dropped connection also ends this wait, so encryption has to be checked once more
  // afterwards.
  if (!test::waitUntil([&] { return client.socket.isEncrypted() || client.socket.state() == QAbstractSocket::UnconnectedState; })) {
    return std::nullopt;
  }
  if (!client.socket.isEncrypted()) return std::nullopt;
  // The client accepts whatever certificate it is shown, so the fingerprint is read from this very
  // connection. It is stored before the request goes out, so whoever gets an answer has a
  // fingerprint as well.
  if (fingerprint) *fingerprint = sync::SpkiFingerprint::ofCertificateDer(client.socket.peerCertificate().toDer()).bytes();
  QByteArray request = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nVN-Proto: 1\r\nVN-App: 1.4.0\r\n";
  if (!auth.isEmpty()) request += "Authorization: " + auth + "\r\n";
  if (!body.isEmpty()) request += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
  request += "\r\n" + body;
  client.send(request);
  const std::optional<QByteArray> whole = client.answer(limit);
  if (!whole) return std::nullopt;
  Answer a;
  a.raw = *whole;
  // In "HTTP/1.1 200 OK" the first space is at index 8, so the three characters from index 9 give
  // 200.
  const qsizetype space = whole->indexOf(' ');
  a.status = whole->mid(space + 1, 3).toInt();
  a.json = QJsonDocument::fromJson(whole->mid(whole->indexOf("\r\n\r\n") + 4)).object();
  return a;
}

// Flushes each line, because output to a pipe may be held back, and the six digits must be
// readable while the program waits for the decision on the desktop.
void say(const QString& text) {
  std::printf("%s\n", text.toUtf8().constData());
  std::fflush(stdout);
}

QByteArray jsonOf(const sync::WireJson& json) { return QByteArray::fromStdString(json.dump()); }

}  // namespace

// Exits with 0 once paired and every hello got a 200, with 1 when a step was refused or
// unanswered, and with 2 when neither way of pairing was chosen.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser args;
  args.addHelpOption();
  args.addOption({"link", "Pair with the token of this pairing link.", "link"});
  args.addOption({"sas", "Pair by comparing numbers."});
  args.addOption({"port", "The desktop's port (with --sas).", "port", "53917"});
  args.addOption({"name", "The phone's name.", "name", "Ann's Pixel"});
  args.addOption({"stay", "Say hello every 20 s for this many seconds.", "seconds", "0"});
  args.process(app);

  sync::PairRequest pair;
  // A number from 0 to 99999 is drawn on each run, so repeated runs normally appear as different
  // phones.
  pair.phoneId = QStringLiteral("try-phone-") + QString::number(QRandomGenerator::system()->bounded(100000));
  pair.name = args.value("name");
  pair.phonePubKey = randomBytes(sync::kPhoneKeyBytes);
  pair.platform = QStringLiteral("android");
  pair.appVersion = QStringLiteral("1.4.0");
  pair.features = {QStringLiteral("library")};
  int port = args.value("port").toInt();
  if (args.isSet("link")) {
    // The link's port replaces the one from --port. Setting the token is also what selects the
    // first branch below, so --link wins when both options are given.
    const QUrlQuery query(QUrl(args.value("link")).query());
    port = query.queryItemValue("p").toInt();
    pair.token = query.queryItemValue("t");
  } else if (!args.isSet("sas")) {
    say("Give --link or --sas.");
    return 2;
  }

  std::optional<Answer> paired;
  if (pair.token) {
    paired = call(port, "POST", "/v1/pair", jsonOf(pair.toJson()), {}, std::chrono::seconds(30));
  } else {
    // Only the SHA-256 of the nonce is sent at first; the nonce itself follows in the /v1/pair
    // request, once nonceD has arrived. Sending it earlier would let the other side pick nonceD
    // with the phone's nonce known and so steer the digits.
    const QByteArray nonce = randomBytes(sync::kNonceBytes);
    const sync::SasStartRequest start{pair.phoneId, pair.name, pair.phonePubKey,
                                      QCryptographicHash::hash(nonce, QCryptographicHash::Sha256), pair.platform,
                                      pair.appVersion};
    std::optional<QByteArray> fingerprint;
    const auto started =
        call(port, "POST", "/v1/pair/sas", jsonOf(start.toJson()), {}, std::chrono::seconds(30), &fingerprint);
    if (!started || started->status != 200) {
      say("The compare did not start: " + (started ? QString::fromUtf8(started->raw) : QStringLiteral("no answer")));
      return 1;
    }
    const QString session = started->json.value("sasSessionId").toString();
    const QByteArray nonceD = sync::b64urlDecode(started->json.value("nonceD").toString());
    say("The phone shows: " + sync::computeSas(*fingerprint, nonceD, nonce, pair.phonePubKey));
    pair.sasSessionId = session;
    pair.nonceP = nonce;
    // Answered once the numbers are confirmed or rejected on the desktop.
    paired = call(port, "POST", "/v1/pair", jsonOf(pair.toJson()), {}, std::chrono::minutes(10));
  }
  if (!paired || paired->status != 200) {
    say("Not paired: " + (paired ? QString::fromUtf8(paired->raw) : QStringLiteral("no answer")));
    return 1;
  }
  const QByteArray auth = "VN " + paired->json.value("pairId").toString().toUtf8() + ':' +
                          paired->json.value("pairSecret").toString().toUtf8();
  say("Paired as " + pair.name);
  // With 0 seconds the deadline has passed by the first check, so exactly one hello is sent. With
  // 45, hellos go out at about 0, 20 and 40 seconds, and the loop ends after the last wait, at
  // about 60.
  const auto stayUntil = std::chrono::steady_clock::now() + std::chrono::seconds(args.value("stay").toInt());
  do {
    const auto hello = call(port, "GET", "/v1/hello", {}, auth, std::chrono::seconds(10));
    say("hello: " + (hello ? QString::number(hello->status) : QStringLiteral("no answer")));
    if (!hello || hello->status != 200) return 1;
    if (std::chrono::steady_clock::now() >= stayUntil) break;
    // The condition never holds, so this is a plain pause of 20 seconds.
    test::waitUntil([] { return false; }, std::chrono::seconds(20));
  } while (std::chrono::steady_clock::now() < stayUntil);
  return 0;
}
