// ImportError: the eight kinds into which any failure of adding an audio file
// is sorted, so the user can be told in a few plain ways what went wrong.
#pragma once

#include <QString>
#include <exception>
#include <string>

namespace vn::ingest {

enum class ImportErrorKind { cloudOnly, notFound, diskFull, locked, accessDenied, unknown, corrupt, unsupported };

// One sorted failure: its kind, the description as it arrived (never
// lower-cased) and the error that was caught, if any. The text form is the
// kind's type name, ": " and the message, e.g. "ImportLocked: ...".
class ImportError : public std::exception {
 public:
  ImportError(ImportErrorKind kind, QString message, std::exception_ptr cause = nullptr);

  // Sorts any thrown object; never throws. An ImportError comes back as it is.
  static ImportError from(const std::exception_ptr& error);
  // Sorts a text by the phrases it contains (ignoring letter case); the text
  // stays the message unchanged.
  static ImportError fromMessage(const QString& text, std::exception_ptr cause = nullptr);

  ImportErrorKind kind() const { return kind_; }
  const QString& message() const { return message_; }
  const std::exception_ptr& cause() const { return cause_; }
  // "ImportCloudOnly", "ImportNotFound", ...
  QString typeName() const;
  QString toString() const { return QString::fromStdString(text_); }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  // The same kind and cause with another message.
  ImportError withMessage(QString message) const { return ImportError(kind_, std::move(message), cause_); }

  ImportErrorKind kind_;
  QString message_;
  std::exception_ptr cause_;
  std::string text_;
};

// The kinds as types of their own, so code can throw and catch one kind.
template <ImportErrorKind K>
class ImportErrorOf : public ImportError {
 public:
  explicit ImportErrorOf(QString message, std::exception_ptr cause = nullptr)
      : ImportError(K, std::move(message), cause) {}
};
using ImportCloudOnly = ImportErrorOf<ImportErrorKind::cloudOnly>;
using ImportNotFound = ImportErrorOf<ImportErrorKind::notFound>;
using ImportDiskFull = ImportErrorOf<ImportErrorKind::diskFull>;
using ImportLocked = ImportErrorOf<ImportErrorKind::locked>;
using ImportAccessDenied = ImportErrorOf<ImportErrorKind::accessDenied>;
using ImportUnknown = ImportErrorOf<ImportErrorKind::unknown>;
using ImportCorrupt = ImportErrorOf<ImportErrorKind::corrupt>;
using ImportUnsupported = ImportErrorOf<ImportErrorKind::unsupported>;

}  // namespace vn::ingest
