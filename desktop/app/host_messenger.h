// The app module's end of the message transport to the host, as the services
// that talk to the host find it.
#pragma once

#include "host/embedding/messenger.h"
#include "shared/core/services/registry.h"

#include <memory>

namespace vn::app {

// A messenger with nobody on the other side: every message is answered, on the
// next event-loop turn, as having no handler. It stands in where no host runs.
class DetachedMessenger final : public embedding::Messenger {
 public:
  void send(const QString& channel, const QByteArray& message, AnswerHandler onAnswer = {}) override;
  void setMessageHandler(const QString& channel, MessageHandler handler) override;
};

// The host's messenger; the start-up overrides the detached default with it.
extern const services::Provider<std::shared_ptr<embedding::Messenger>> hostMessengerProvider;

}  // namespace vn::app
