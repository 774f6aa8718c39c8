// One HTTP request as callers describe it: address, method, headers, body,
// its time limits, body cap and redirect limit, and the caller's hooks for
// cancellation and progress.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vn::net {

// Cancels the requests it is given to; shared by the caller and the request.
class HttpCancelToken : public QObject {
  Q_OBJECT

 public:
  void cancel() {
    if (cancelled_) return;
    cancelled_ = true;
    emit cancelled();
  }
  bool isCancelled() const { return cancelled_; }

 signals:
  void cancelled();

 private:
  bool cancelled_ = false;
};

// Bytes received against the total; no total means progress is indeterminate.
struct HttpProgress {
  qint64 received = 0;
  std::optional<qint64> total;

  bool indeterminate() const { return !total || *total <= 0; }
  // 0 while indeterminate.
  double fraction() const {
    return indeterminate() ? 0.0 : std::min(1.0, static_cast<double>(received) / static_cast<double>(*total));
  }
  bool operator==(const HttpProgress&) const = default;
};

struct HttpRequest {
  static constexpr std::chrono::milliseconds kDefaultTotalTimeout{60000};
  static constexpr std::chrono::milliseconds kDefaultIdleTimeout{30000};
  static constexpr qint64 kDefaultMaxBodyBytes = 16 * 1024 * 1024;
  static constexpr int kDefaultMaxRedirects = 5;

  QUrl url;
  QByteArray method = "GET";
  // Extra headers; a "User-Agent" here replaces the app's own.
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;
  // The whole exchange, from sending to the last body byte.
  std::chrono::milliseconds totalTimeout = kDefaultTotalTimeout;
  // The longest silence: waiting for the answer, or between body bytes.
  std::chrono::milliseconds idleTimeout = kDefaultIdleTimeout;
  // The largest body kept; for a download, the largest file.
  qint64 maxBodyBytes = kDefaultMaxBodyBytes;
  // Redirects followed, each only to http or https.
  int maxRedirects = kDefaultMaxRedirects;

  std::shared_ptr<HttpCancelToken> cancel;
  std::function<void(const HttpProgress&)> onProgress;
};

}  // namespace vn::net
