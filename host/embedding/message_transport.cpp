// Queued delivery of channel messages between the host end and the app end.
#include "host/embedding/message_transport.h"

#include <QPointer>
#include <QThread>

namespace vn::embedding {

// Links two ends and moves bytes between them by posting to the transport object. send() queues a
// deliver() call, which looks up the peer's handler and runs it with an answer function backed by
// a shared AnswerState; the answer travels back as a second queued call. The transport owns both
// ends and is the context of both posts, so its destruction cancels what is still queued.
class MessageTransport::End final : public Messenger {
 public:
  explicit End(MessageTransport& transport) : transport_(transport) {}

  void setPeer(End* peer) { peer_ = peer; }

  void send(const QString& channel, const QByteArray& message, AnswerHandler onAnswer) override {
    Q_ASSERT_X(QThread::currentThread() == transport_.thread(), "Messenger::send", "called off the main thread");
    End* to = peer_;
    QMetaObject::invokeMethod(
        &transport_,
        [transport = &transport_, to, channel, message, onAnswer = std::move(onAnswer)]() mutable {
          transport->deliver(*to, channel, message, std::move(onAnswer));
        },
        Qt::QueuedConnection);
  }

  void setMessageHandler(const QString& channel, MessageHandler handler) override {
    Q_ASSERT_X(QThread::currentThread() == transport_.thread(), "Messenger::setMessageHandler",
               "called off the main thread");
    if (handler) {
      handlers_.insert(channel, std::move(handler));
    } else {
      handlers_.remove(channel);
    }
  }

  // Gives an empty handler for an unknown channel, which deliver() tests for.
  MessageHandler handlerFor(const QString& channel) const { return handlers_.value(channel); }

 private:
  MessageTransport& transport_;
  End* peer_ = nullptr;
  QHash<QString, MessageHandler> handlers_;
};

namespace {

// Shared by every copy of one Answer: the first call wins, and dropping all
// copies unanswered answers with empty bytes, so a sender never waits forever.
class AnswerState {
 public:
  AnswerState(QPointer<QObject> context, Messenger::AnswerHandler onAnswer)
      : context_(std::move(context)), onAnswer_(std::move(onAnswer)) {}
  AnswerState(const AnswerState&) = delete;
  AnswerState& operator=(const AnswerState&) = delete;
  ~AnswerState() {
    if (!answered_) post(QByteArray());
  }

  void answer(const QByteArray& bytes) {
    if (answered_) return;
    answered_ = true;
    post(bytes);
  }

 private:
  void post(const QByteArray& bytes) {
    // context_ turns null when the transport is destroyed, which a handler that kept its answer
    // function can outlast.
    if (!onAnswer_ || !context_) return;
    // Moves onAnswer_ away, so post() may run only once; answered_ ensures that for both callers.
    QMetaObject::invokeMethod(
        context_.data(), [onAnswer = std::move(onAnswer_), bytes] { onAnswer(bytes); }, Qt::QueuedConnection);
  }

  QPointer<QObject> context_;
  Messenger::AnswerHandler onAnswer_;
  bool answered_ = false;
};

}  // namespace

MessageTransport::MessageTransport(QObject* parent)
    : QObject(parent), host_(std::make_unique<End>(*this)), app_(std::make_unique<End>(*this)) {
  host_->setPeer(app_.get());
  app_->setPeer(host_.get());
}

// Defined here because unique_ptr needs the complete End to delete it, and the header only
// declares it.
MessageTransport::~MessageTransport() = default;

Messenger& MessageTransport::hostEnd() { return *host_; }

Messenger& MessageTransport::appEnd() { return *app_; }

void MessageTransport::deliver(End& to, const QString& channel, const QByteArray& message,
                               Messenger::AnswerHandler onAnswer) {
  // Works on a copy, so a handler may replace or remove itself while it runs.
  const Messenger::MessageHandler handler = to.handlerFor(channel);
  auto state = std::make_shared<AnswerState>(QPointer<QObject>(this), std::move(onAnswer));
  if (!handler) return;  // the state answers with empty bytes as it goes
  // The answer function shares ownership of the state, so a handler can keep it and answer after
  // returning.
  handler(message, [state](const QByteArray& bytes) { state->answer(bytes); });
}

}  // namespace vn::embedding
