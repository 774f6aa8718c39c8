// The host's end of one method channel, played by a test: it records every
// call the app makes, answers one method as the test tells it and every
// other with success, and sends calls of its own.
#pragma once

#include "host/embedding/method_channel.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace vn::test {

class FakeHostChannel {
 public:
  // `answered` is the method whose answer the test chooses ("init", "ready").
  FakeHostChannel(embedding::Messenger& messenger, const QString& channel, QString answered);

  // How the answered method is answered; none leaves the channel without a
  // handler at all. While `hold` is set, its answer waits in `held`.
  void answer(std::optional<embedding::MethodResponse> response);
  bool hold = false;
  std::unique_ptr<embedding::MethodResult> held;

  std::vector<embedding::MethodCall> calls;
  QStringList methods() const;
  // Calls since the last look, without the answered method.
  QStringList takeMethods();
  // The argument of the latest call of `method` (null when there was none),
  // and one entry of it (null when absent).
  const embedding::ChannelValue& last(const QString& method) const;
  embedding::ChannelValue entry(const QString& method, const QString& key) const;

  // Calls the app's end and waits for its answer.
  embedding::MethodResponse send(const QString& method, const embedding::ChannelValue& argument);

 private:
  embedding::MethodChannel channel_;
  QString answered_;
  std::size_t taken_ = 0;
};

}  // namespace vn::test
