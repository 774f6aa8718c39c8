// What can go wrong when fetching over HTTP, as a result kind with an English
// message, and the result type every fetch returns.
#pragma once

#include "shared/core/platform/os_error.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>
#include <utility>

namespace vn::net {

enum class HttpErrorKind {
  offline,         // the server could not be reached at all
  network,         // the connection failed or closed before the whole answer arrived
  timeout,         // the whole request, or a silence, lasted longer than allowed
  httpStatus,      // the server answered with a status the caller does not accept
  tooLarge,        // the body is larger than its cap; nothing of it is kept
  redirect,        // a redirect to another scheme than http/https, or too many
  unsupportedUrl,  // the address is not an http or https URL
  cancelled,       // the caller cancelled
  checksum,        // a downloaded file's SHA-256 or size is not the expected one
  file,            // the downloaded file could not be written or moved into place
};

struct HttpError {
  HttpError() = default;
  HttpError(HttpErrorKind kind, QString message, int status = 0)
      : kind(kind), message(std::move(message)), status(status) {}

  HttpErrorKind kind = HttpErrorKind::network;
  QString message;
  int status = 0;                            // httpStatus: the status code
  QByteArray body;                           // httpStatus of a fetch: the answer's body (capped)
  std::optional<platform::OsError> osError;  // file: the system's error

  bool operator==(const HttpError&) const = default;
};

// Either a value or an error.
template <class T>
class HttpResult {
 public:
  HttpResult(T value) : value_(std::move(value)) {}
  HttpResult(HttpError error) : error_(std::move(error)) {}

  bool ok() const { return value_.has_value(); }
  const T& value() const {
    if (!value_) throw std::logic_error("no value: " + error_->message.toStdString());
    return *value_;
  }
  T& value() {
    if (!value_) throw std::logic_error("no value: " + error_->message.toStdString());
    return *value_;
  }
  const HttpError& error() const {
    if (!error_) throw std::logic_error("no error");
    return *error_;
  }

 private:
  std::optional<T> value_;
  std::optional<HttpError> error_;
};

}  // namespace vn::net
