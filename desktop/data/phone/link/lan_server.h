// The desktop's end of the phone protocol: a TLS HTTP/1.1 server on one port
// of 53917 to 53927, remembered across runs, that hands each request to one
// handler (the phone API) and writes its answer back.
#pragma once

#include "desktop/data/phone/link/api_exchange.h"
#include "desktop/data/phone/link/http_connection.h"
#include "desktop/data/phone/link/secure_acceptor.h"
#include "shared/core/util/async/serial_chain.h"
#include "shared/core/util/async/shared_task.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace vn::prefs {
class PreferenceStore;
}

namespace vn::phonelink {

// Where the last bound port is kept between runs.
class PortMemory {
 public:
  virtual ~PortMemory() = default;
  // None when nothing usable is kept; never throws for a bad value.
  virtual std::optional<int> read() = 0;
  // In the background; a failure is ignored.
  virtual void write(int port) = 0;
};

inline constexpr char kLanLastPortKey[] = "desktop_lan_last_port";

// The preference "desktop_lan_last_port", an integer.
class PrefsLanPortMemory : public PortMemory {
 public:
  explicit PrefsLanPortMemory(std::shared_ptr<prefs::PreferenceStore> store);
  std::optional<int> read() override;
  void write(int port) override;

 private:
  std::shared_ptr<prefs::PreferenceStore> store_;
};

struct LanServerOptions {
  // 53917 to 53927, ascending.
  QList<int> ports = defaultPorts();
  // The IPv6 any-address as one dual-stack socket, then the IPv4 any-address.
  QList<QHostAddress> targets{QHostAddress(QHostAddress::Any), QHostAddress(QHostAddress::AnyIPv4)};
  AcceptorLimits acceptor;
  ConnectionLimits connection;
  int stopGraceMs = 2'000;

  static QList<int> defaultPorts();
};

class LanServer : public QObject {
  Q_OBJECT
 public:
  LanServer(ApiHandler handler, std::shared_ptr<PortMemory> memory, LanServerOptions options = {},
            QObject* parent = nullptr);
  ~LanServer() override;

  // The bound port. Joins a start under way; answers the current port when
  // already listening. Throws LanBindException when no port could be bound.
  QCoro::Task<int> start(QSslConfiguration context);
  // Completes at once when nothing listens and no start is under way;
  // otherwise closes what is bound, letting requests finish for at most the
  // grace time before destroying their connections.
  QCoro::Task<void> stop();

  std::optional<quint16> port() const;
  std::optional<QHostAddress> boundAddress() const;
  // Requests being handled now.
  int requestsInFlight() const { return inFlight_; }

 signals:
  void drained();

 private:
  QCoro::Task<int> runStart(QSslConfiguration context, quint64 generation);
  QCoro::Task<bool> runStop(quint64 generation);
  int bind(const QSslConfiguration& context);
  QCoro::Task<void> closeListening();
  void onSecured(QSslSocket* socket);

  ApiHandler handler_;
  std::shared_ptr<PortMemory> memory_;
  LanServerOptions options_;
  async::SerialChain chain_;
  std::optional<async::SharedTask<int>> starting_;
  std::optional<async::SharedTask<bool>> stopping_;
  quint64 generation_ = 0;
  std::unique_ptr<SecureAcceptor> acceptor_;
  QList<QPointer<HttpConnection>> connections_;
  int inFlight_ = 0;
};

}  // namespace vn::phonelink
