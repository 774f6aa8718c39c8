// One side's end of the message transport between host and app module: byte
// messages on named channels, each answered once with bytes.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace vn::embedding {

// Thread-safety: a messenger belongs to the main thread; call it only there.
// Every message is delivered later on the main thread's event loop, never
// inside send(), and so is every answer; a handler never runs inside the
// sender's call stack.
class Messenger {
 public:
  // Receives the answer bytes. Empty bytes mean "no handler on the other side"
  // (the method layer reads them as not implemented).
  using AnswerHandler = std::function<void(const QByteArray& answer)>;
  // Sends the answer to one message. Call it once; later calls do nothing.
  // When every copy is dropped unanswered, the sender receives empty bytes.
  using Answer = std::function<void(const QByteArray& answer)>;
  // Handles one message arriving on a channel of this side.
  using MessageHandler = std::function<void(const QByteArray& message, const Answer& answer)>;

  virtual ~Messenger() = default;

  // Sends message to the other side's handler for channel. onAnswer may be
  // empty when nobody waits for the answer.
  virtual void send(const QString& channel, const QByteArray& message, AnswerHandler onAnswer = {}) = 0;

  // Installs the handler for messages that the other side sends on channel,
  // replacing any earlier one; an empty handler removes it. A message finds
  // the handler in place when it is delivered, not when it was sent.
  virtual void setMessageHandler(const QString& channel, MessageHandler handler) = 0;
};

}  // namespace vn::embedding
