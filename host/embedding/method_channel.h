// Named method channels over a messenger: calls with one argument, answered
// with a value, an error or "not implemented", in the standard method encoding.
#pragma once

#include <QString>
#include <coroutine>
#include <functional>
#include <memory>

#include "host/embedding/messenger.h"
#include "host/embedding/method_codec.h"

namespace vn::embedding {

// Answers one incoming call. Copies share one answer: the first of success(),
// error() or notImplemented() is sent, later ones do nothing. When every copy
// is dropped unanswered, the caller receives the error kErrorNoAnswer. An
// answer may be given later, after the handler has returned.
class MethodResult {
 public:
  void success(const ChannelValue& value = {}) const;
  void error(const QString& code, const QString& message = {}, const ChannelValue& details = {}) const;
  void notImplemented() const;
  bool answered() const;

 private:
  friend class MethodChannel;
  class State;
  explicit MethodResult(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

using MethodCallHandler = std::function<void(const MethodCall& call, const MethodResult& result)>;
using ResponseHandler = std::function<void(const MethodResponse& response)>;

class MethodChannel;

// co_await channel.call("ready") gives the MethodResponse. The awaiting
// coroutine must stay alive until the answer arrives; an answer always comes
// (not implemented when the other side has no handler).
class PendingCall {
 public:
  bool await_ready() const noexcept { return false; }
  bool await_suspend(std::coroutine_handle<> awaiting);
  MethodResponse await_resume() { return std::move(state_->response); }

 private:
  friend class MethodChannel;
  struct State {
    MethodResponse response;
    std::coroutine_handle<> awaiting;
    bool done = false;
    bool suspended = false;
  };
  PendingCall(const MethodChannel& channel, QString method, ChannelValue argument);

  const MethodChannel& channel_;
  QString method_;
  ChannelValue argument_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// One side's view of a named channel. Each side creates its own object for
// the same name on its own messenger end. Main thread only. Callbacks given to
// a channel must guard whatever they capture: an answer can arrive after the
// channel object that sent the call is gone.
class MethodChannel {
 public:
  MethodChannel(Messenger& messenger, QString name);
  // Removes the handler this channel installed, so later calls from the other
  // side are answered as not implemented.
  ~MethodChannel();
  MethodChannel(const MethodChannel&) = delete;
  MethodChannel& operator=(const MethodChannel&) = delete;

  const QString& name() const { return name_; }

  // Installs the handler of calls from the other side; an empty handler
  // removes it. Calls that cannot be decoded are answered with the error
  // kErrorMalformedCall without reaching the handler.
  void setMethodCallHandler(MethodCallHandler handler);

  // Calls method on the other side. onResponse may be empty when nobody
  // waits for the answer.
  void invokeMethod(const QString& method, const ChannelValue& argument = {}, ResponseHandler onResponse = {}) const;

  // The awaitable form of invokeMethod.
  PendingCall call(const QString& method, const ChannelValue& argument = {}) const;

 private:
  Messenger& messenger_;
  QString name_;
  bool handlerInstalled_ = false;
};

}  // namespace vn::embedding
