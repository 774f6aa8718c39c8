// Method channels: encoding calls and answers onto the messenger.
#include "host/embedding/method_channel.h"

namespace vn::embedding {

// Turns calls and responses into bytes and back over a Messenger. invokeMethod() encodes a call
// and wraps the caller's callback in a decoder; on the receiving side, the function installed by
// setMethodCallHandler() decodes the call and hands the handler a MethodResult, whose copies share
// this state. PendingCall puts a coroutine on top of invokeMethod().
class MethodResult::State {
 public:
  explicit State(Messenger::Answer answer) : answer_(std::move(answer)) {}
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    // Runs while answer_ still exists, so this error goes out before the messenger's own answer
    // function is dropped. The caller therefore sees an error and not the empty bytes that mean
    // "not implemented".
    if (!answered_) {
      send(MethodResponse::error(QString::fromLatin1(kErrorNoAnswer),
                                 QStringLiteral("the call was dropped without an answer")));
    }
  }

  void send(const MethodResponse& response) {
    if (answered_) return;
    // Set before sending, so a nested call made from within answer_ finds the result already
    // answered.
    answered_ = true;
    answer_(encodeResponse(response));
  }

  bool answered() const { return answered_; }

 private:
  Messenger::Answer answer_;
  bool answered_ = false;
};

void MethodResult::success(const ChannelValue& value) const { state_->send(MethodResponse::success(value)); }

void MethodResult::error(const QString& code, const QString& message, const ChannelValue& details) const {
  state_->send(MethodResponse::error(code, message, details));
}

void MethodResult::notImplemented() const { state_->send(MethodResponse::notImplemented()); }

bool MethodResult::answered() const { return state_->answered(); }

// Keeps copies of the method and argument but only a reference to the channel, which must
// therefore still exist when the co_await begins.
PendingCall::PendingCall(const MethodChannel& channel, QString method, ChannelValue argument)
    : channel_(channel), method_(std::move(method)), argument_(std::move(argument)) {}

bool PendingCall::await_suspend(std::coroutine_handle<> awaiting) {
  std::shared_ptr<State> state = state_;
  state->awaiting = awaiting;
  channel_.invokeMethod(method_, argument_, [state](const MethodResponse& response) {
    state->response = response;
    state->done = true;
    // Comes last: the response must be stored before await_resume() takes it, and the resumed
    // coroutine may destroy this PendingCall, leaving the captured pointer to keep the state
    // alive.
    if (state->suspended) state->awaiting.resume();
  });
  // A messenger that answers inside send() must not resume a coroutine that
  // has not suspended yet: then the answer is simply taken at once.
  if (state->done) return false;
  state->suspended = true;
  return true;
}

MethodChannel::MethodChannel(Messenger& messenger, QString name) : messenger_(messenger), name_(std::move(name)) {}

MethodChannel::~MethodChannel() {
  // A channel that only sends must not clear a handler that another object installed under the
  // same name.
  if (handlerInstalled_) messenger_.setMessageHandler(name_, {});
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) {
  // Noted before the handler is moved into the lambda below.
  handlerInstalled_ = static_cast<bool>(handler);
  if (!handler) {
    messenger_.setMessageHandler(name_, {});
    return;
  }
  messenger_.setMessageHandler(
      name_, [handler = std::move(handler)](const QByteArray& message, const Messenger::Answer& answer) {
        const std::optional<MethodCall> call = decodeMethodCall(message);
        if (!call) {
          answer(encodeResponse(MethodResponse::error(QString::fromLatin1(kErrorMalformedCall))));
          return;
        }
        handler(*call, MethodResult(std::make_shared<MethodResult::State>(answer)));
      });
}

void MethodChannel::invokeMethod(const QString& method, const ChannelValue& argument,
                                 ResponseHandler onResponse) const {
  Messenger::AnswerHandler onAnswer;
  // Without a callback onAnswer stays empty; wrapping an empty function would throw when the
  // answer came.
  if (onResponse) {
    onAnswer = [onResponse = std::move(onResponse)](const QByteArray& bytes) { onResponse(decodeResponse(bytes)); };
  }
  messenger_.send(name_, encodeMethodCall(MethodCall{method, argument}), std::move(onAnswer));
}

// Sends nothing yet: the call goes out in await_suspend(), so a PendingCall that is never awaited
// has no effect.
PendingCall MethodChannel::call(const QString& method, const ChannelValue& argument) const {
  return PendingCall(*this, method, argument);
}

}  // namespace vn::embedding
