// Reaching a user's own Audiobookshelf server: its validated address, one
// item's listening progress as the server keeps it, and the client for the
// two calls the progress sync makes (read an item's progress, write it).
// The server is an outside party: only the answers below are relied on.
#pragma once

#include "shared/core/net/http_client.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vn::audiobookshelf {

// A server address or an answer that cannot be used.
class AudiobookshelfFormatError : public std::runtime_error {
 public:
  explicit AudiobookshelfFormatError(const QString& message) : std::runtime_error(message.toStdString()) {}
  QString message() const { return QString::fromStdString(what()); }
};

// A request that failed: the server's status (0 when no answer came) and a
// message taken from the server's answer or naming the failure. It never
// carries the token.
class AudiobookshelfApiException : public std::runtime_error {
 public:
  AudiobookshelfApiException(int statusCode, QString message);
  int statusCode() const { return statusCode_; }
  const QString& message() const { return message_; }

 private:
  int statusCode_;
  QString message_;
};

inline const QString kInvalidServerUrl =
    QStringLiteral("Use a valid Audiobookshelf server URL starting with HTTP or HTTPS.");

// An absolute http or https address with a host, no user information, query
// or fragment, and a path that is empty or has no trailing "/".
class AudiobookshelfServerAddress {
 public:
  // Fails with AudiobookshelfFormatError(kInvalidServerUrl).
  static AudiobookshelfServerAddress parse(const QString& text);

  const QUrl& baseUri() const { return baseUri_; }
  // The base with `path` (one leading "/" dropped) after the base's own path.
  QUrl endpoint(const QString& path) const;
  // Plain http to a host outside this computer and the local network: a
  // bearer token must not go there.
  bool sendsTokensInTheClear() const;

 private:
  explicit AudiobookshelfServerAddress(QUrl base) : baseUri_(std::move(base)) {}
  QUrl baseUri_;
};

// One progress record of the server.
struct AudiobookshelfMediaProgress {
  double currentTime = 0;               // seconds
  std::optional<QDateTime> updatedAt;   // UTC

  // From the record's JSON object (text of it); numbers may come as text.
  static AudiobookshelfMediaProgress fromJson(const QByteArray& objectJson);
  bool operator==(const AudiobookshelfMediaProgress&) const = default;
};

class AudiobookshelfApiClient {
 public:
  static constexpr std::chrono::milliseconds kDefaultTimeout{30000};

  AudiobookshelfApiClient(AudiobookshelfServerAddress address, std::unique_ptr<net::HttpClient> httpClient,
                          std::chrono::milliseconds timeout = kDefaultTimeout);
  ~AudiobookshelfApiClient();

  const AudiobookshelfServerAddress& address() const { return address_; }

  // The item's record, or none when the server holds none for this user.
  QCoro::Task<std::optional<AudiobookshelfMediaProgress>> mediaProgress(QString itemId, QString token);
  // Writes the position; the server's record as it now stands.
  QCoro::Task<AudiobookshelfMediaProgress> updateMediaProgress(QString itemId, QString token, double currentTime,
                                                               double duration, bool isFinished);
  // Ends the HTTP client; later calls fail.
  void close();

 private:
  QCoro::Task<QByteArray> exchange(net::HttpRequest request);
  net::HttpRequest request(const QByteArray& method, const QString& apiPath, const QString& token) const;

  AudiobookshelfServerAddress address_;
  std::unique_ptr<net::HttpClient> httpClient_;
  std::chrono::milliseconds timeout_;
};

}  // namespace vn::audiobookshelf
