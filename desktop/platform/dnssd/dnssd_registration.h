// One DNS-SD service registration on the local network, through the avahi
// daemon on Linux: started, reporting later errors, and stopped.
#pragma once

#include <QMap>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <stdexcept>

namespace vn::dnssd {

// A registration the daemon refused or could not make; `type` names the
// failure ("DnsSdError.noDaemon", "DnsSdError.collision", ...).
class DnsSdError : public std::runtime_error {
 public:
  DnsSdError(QString type, const QString& message)
      : std::runtime_error(message.toStdString()), type_(std::move(type)) {}
  const QString& type() const { return type_; }

 private:
  QString type_;
};

class DnsSdRegistration : public QObject {
  Q_OBJECT
 public:
  ~DnsSdRegistration() override = default;
  // Completes once the daemon has established the service; throws DnsSdError.
  virtual QCoro::Task<void> start() = 0;
  // Withdraws the service; nothing is left registered afterwards.
  virtual void stop() = 0;

 signals:
  // A failure after the start (a name collision, the daemon going away).
  void failed(const vn::dnssd::DnsSdError& error);
};

// The avahi registration of `type` (for example "_varnolet._tcp") under
// `name` on `port` with the TXT entries.
std::unique_ptr<DnsSdRegistration> avahiRegistration(QString name, QString type, int port, QMap<QString, QString> txt);

}  // namespace vn::dnssd
