// ImportException: the one failure of adding a file that reaches the user,
// with its problem, the name the file is shown under and the caught error's
// text for logs. `from` sorts any thrown object into one problem: file
// errors by their Windows code, time-outs, the core's import error kinds,
// and otherwise the phrases of the error's text.
#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace vn::libraryimport {

// In declaration order; the order is relied on by the problems' short titles.
enum class ImportProblem {
  unsupported,
  drm,
  accessDenied,
  inUse,
  missing,
  cloudOffline,
  network,
  pathTooLong,
  diskFull,
  empty,
  corrupt,
  timeout,
  unknown,
};

QString importProblemName(ImportProblem problem);

// A wait that took too long (opening a file, for example).
class TimeoutException : public std::runtime_error {
 public:
  explicit TimeoutException(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The demo library's error for a file that is not a supported audio file.
class UnsupportedFileException : public std::runtime_error {
 public:
  explicit UnsupportedFileException(QString fileName);
  const QString& fileName() const { return fileName_; }

 private:
  QString fileName_;
};

class ImportException : public std::exception {
 public:
  ImportException(ImportProblem problem, std::optional<QString> path = std::nullopt,
                  std::optional<QString> detail = std::nullopt);

  // Never throws; an ImportException comes back unchanged, whatever `path`.
  static ImportException from(const std::exception_ptr& error, std::optional<QString> path);
  // A Windows code, also an HRESULT wrapping one (0x8007xxxx).
  static std::optional<ImportProblem> problemForWin32(qint64 code);

  ImportProblem problem() const { return problem_; }
  const std::optional<QString>& path() const { return path_; }
  const std::optional<QString>& detail() const { return detail_; }
  // False for problems that trying again cannot mend.
  bool retryable() const;
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  ImportProblem problem_;
  std::optional<QString> path_;
  std::optional<QString> detail_;
  std::string text_;
};

// The text form of a caught error as logs and stored errors show it: "Bad
// state: " before a state error, "Invalid argument(s): " before an argument
// error, the exception's own text otherwise.
QString errorTextForm(const std::exception_ptr& error);

}  // namespace vn::libraryimport
