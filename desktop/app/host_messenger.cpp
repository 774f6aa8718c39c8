// The detached messenger and the host messenger slot.
#include "desktop/app/host_messenger.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace vn::app {

// Stands in for a host that is not there: send() drops the message and queues an empty QByteArray
// as the answer, so a callback does not run inside send() itself. Message handlers are dropped,
// and the provider makes this messenger by default.
void DetachedMessenger::send(const QString&, const QByteArray&, AnswerHandler onAnswer) {
  if (!onAnswer) return;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [onAnswer = std::move(onAnswer)] { onAnswer(QByteArray()); },
      Qt::QueuedConnection);
}

void DetachedMessenger::setMessageHandler(const QString&, MessageHandler) {}

const services::Provider<std::shared_ptr<embedding::Messenger>> hostMessengerProvider{
    "hostMessengerProvider",
    [](services::Ref&) -> std::shared_ptr<embedding::Messenger> { return std::make_shared<DetachedMessenger>(); }};

}  // namespace vn::app
