// The in-process message transport: two messenger ends, one for the host and
// one for the app module, delivering through the main thread's event loop.
#pragma once

#include <QObject>
#include <QHash>
#include <memory>

#include "host/embedding/messenger.h"

namespace vn::embedding {

// What one end sends reaches the other end's handlers. Deliveries and answers
// are queued on the transport's thread, so a send from inside a handler never
// re-enters another handler. When the transport is destroyed, queued
// deliveries and answers are dropped.
class MessageTransport final : public QObject {
 public:
  explicit MessageTransport(QObject* parent = nullptr);
  ~MessageTransport() override;

  Messenger& hostEnd();
  Messenger& appEnd();

 private:
  class End;
  void deliver(End& to, const QString& channel, const QByteArray& message, Messenger::AnswerHandler onAnswer);

  std::unique_ptr<End> host_;
  std::unique_ptr<End> app_;
};

}  // namespace vn::embedding
