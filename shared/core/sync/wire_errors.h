// The errors of the shared records: a format error for input that breaks a
// record's rules, and an argument error for a value a caller must not pass.
// Their messages are short English texts that the phone app compares, so
// they are part of the wire contract.
#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

namespace vn::sync {

// Input that is not what a reader accepts. `source` is the offending text
// where a rule says to carry it.
class FormatError : public std::runtime_error {
 public:
  explicit FormatError(const QString& message, std::optional<QString> source = std::nullopt)
      : std::runtime_error(message.toStdString()), message_(message), source_(std::move(source)) {}

  const QString& message() const { return message_; }
  const std::optional<QString>& source() const { return source_; }

 private:
  QString message_;
  std::optional<QString> source_;
};

// A value the caller must not pass: its argument's name, the message and the
// value as text.
class WireArgumentError : public std::invalid_argument {
 public:
  WireArgumentError(QString name, const QString& message, QString value = {})
      : std::invalid_argument(message.toStdString()),
        name_(std::move(name)),
        message_(message),
        value_(std::move(value)) {}

  const QString& name() const { return name_; }
  const QString& message() const { return message_; }
  const QString& value() const { return value_; }

 private:
  QString name_;
  QString message_;
  QString value_;
};

// A number outside the range an argument allows.
class WireRangeError : public WireArgumentError {
 public:
  using WireArgumentError::WireArgumentError;
};

}  // namespace vn::sync
