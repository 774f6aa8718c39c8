// ImportException: the one error that tells the user why a file could not be
// added: a problem, the name the file is shown under, and the caught error's
// text for the log. `from` turns anything thrown into one.
#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <string>

#include "shared/features/library/import_errors/import_problem.h"

namespace vn::importerrors {

class ImportException : public std::exception {
 public:
  // `path` is the name shown to the user: a file's last path component, or a
  // phrase such as "that file" when no single file is concerned.
  ImportException(ImportProblem problem, QString path, std::optional<QString> detail = std::nullopt);

  // Sorts any thrown object for the file shown as `path`; never throws. An
  // ImportException comes back unchanged, whatever `path` is.
  static ImportException from(const std::exception_ptr& error, const QString& path);

  // The problem of a Windows error code, also inside an HRESULT of the form
  // 0x8007xxxx; none for a code the table does not know.
  static std::optional<ImportProblem> problemForWin32(qint64 code);

  ImportProblem problem() const { return problem_; }
  const QString& path() const { return path_; }
  const std::optional<QString>& detail() const { return detail_; }

  const char* what() const noexcept override { return text_.c_str(); }

  bool operator==(const ImportException& other) const {
    return problem_ == other.problem_ && path_ == other.path_ && detail_ == other.detail_;
  }

 private:
  ImportProblem problem_;
  QString path_;
  std::optional<QString> detail_;
  std::string text_;
};

}  // namespace vn::importerrors
