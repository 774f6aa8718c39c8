// The errors the catalogue sources raise, so callers can tell a refused book,
// an answer with a bad status, a failed exchange and an unreadable answer
// apart by type and not only by their English texts.
#pragma once

#include "shared/core/net/http_error.h"

#include <QString>

#include <stdexcept>

namespace vn::catalog {

// A refused (sexually explicit) book was asked for by identifier.
class StoreContentUnavailableException : public std::runtime_error {
 public:
  StoreContentUnavailableException() : std::runtime_error("Store content unavailable") {}
};

// A source answered with a status other than 200: "IA search 503",
// "IA metadata 404 for <id>". The status travels with the error, so what an
// identifier spells inside the text never decides how the failure is read.
class CatalogStatusError : public std::runtime_error {
 public:
  CatalogStatusError(const QString& message, int status) : std::runtime_error(message.toStdString()), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// The exchange itself failed on its last try (no answer, a cut body, a
// time-out); the client's error is kept whole.
class CatalogNetworkError : public std::runtime_error {
 public:
  explicit CatalogNetworkError(net::HttpError error)
      : std::runtime_error(error.message.toStdString()), error_(std::move(error)) {}
  const net::HttpError& error() const { return error_; }

 private:
  net::HttpError error_;
};

// An answer or a stored record that is not what it must be: not JSON, not an
// object, a required field missing or of the wrong type.
class CatalogFormatError : public std::runtime_error {
 public:
  explicit CatalogFormatError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

}  // namespace vn::catalog
