// The two kinds of failure the data access objects raise: a value the caller
// must not pass, and a database state that does not allow the operation.
#pragma once

#include <QString>
#include <optional>
#include <stdexcept>

namespace vn::db {

// A value the caller must not pass. Some checks also name the argument and
// keep the rejected value, so a log entry says what was refused.
class ArgumentError : public std::invalid_argument {
 public:
  explicit ArgumentError(const QString& message) : ArgumentError(message, std::nullopt, std::nullopt) {}
  ArgumentError(const QString& message, std::optional<QString> name, std::optional<QString> invalidValue)
      : std::invalid_argument(message.toStdString()),
        message_(message),
        name_(std::move(name)),
        invalidValue_(std::move(invalidValue)) {}

  const QString& message() const { return message_; }
  const std::optional<QString>& name() const { return name_; }
  const std::optional<QString>& invalidValue() const { return invalidValue_; }

 private:
  QString message_;
  std::optional<QString> name_;
  std::optional<QString> invalidValue_;
};

// The rows in the database do not allow the operation (a missing book, a
// chapter that would leave a book without audio, ...).
class StateError : public std::runtime_error {
 public:
  explicit StateError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& message() const { return message_; }

 private:
  QString message_;
};

}  // namespace vn::db
