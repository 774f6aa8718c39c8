// A phone's end of a TLS connection to the loopback server, for the tests:
// it pins nothing by chain, checks the desktop's key itself, and takes
// whole answers (head and Content-Length body) off what arrived.
#pragma once

#include "shared/core/sync/link/pairing_proofs.h"
#include "tests/support/wait_until.h"

#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>

#include <chrono>
#include <optional>

namespace vn::phonelink::testing {

// A loopback port nobody listens on now, below the ephemeral range,
// released at once.
int freePort();

struct TlsClient {
  QSslSocket socket;
  QByteArray received;
  bool reading = true;  // false: bytes stay in the socket until a test takes them

  // `from` binds the client to another loopback address, as another phone.
  explicit TlsClient(int port, const QHostAddress& from = {}) {
    QSslConfiguration configuration = socket.sslConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket.setSslConfiguration(configuration);
    QObject::connect(&socket, &QSslSocket::readyRead, [this] {
      if (reading) received += socket.readAll();
    });
    if (!from.isNull()) socket.bind(from);
    socket.connectToHostEncrypted("127.0.0.1", quint16(port));
  }
  // Encrypted, with the desktop's key.
  bool secured(const sync::SpkiFingerprint& expected) {
    if (!test::waitUntil([&] { return socket.isEncrypted() || socket.state() == QAbstractSocket::UnconnectedState; })) {
      return false;
    }
    return socket.isEncrypted() && sync::SpkiFingerprint::ofCertificateDer(socket.peerCertificate().toDer()) == expected;
  }
  void send(const QByteArray& bytes) { socket.write(bytes); }
  std::optional<QByteArray> answer(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::optional<QByteArray> whole;
    test::waitUntil(
        [&] {
          const qsizetype end = received.indexOf("\r\n\r\n");
          if (end < 0) return socket.state() == QAbstractSocket::UnconnectedState;
          const QByteArray head = received.left(end).toLower();
          const qsizetype at = head.indexOf("content-length: ");
          const qsizetype length = at < 0 ? 0 : head.mid(at + 16, head.indexOf("\r\n", at) - at - 16).toLongLong();
          if (received.size() < end + 4 + length) return socket.state() == QAbstractSocket::UnconnectedState;
          whole = received.left(end + 4 + length);
          received.remove(0, end + 4 + length);
          return true;
        },
        limit);
    return whole;
  }
  bool closedWithin(std::chrono::milliseconds limit) {
    return test::waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, limit);
  }
};

}  // namespace vn::phonelink::testing
