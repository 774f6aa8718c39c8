// FileIssue: a problem with one file of a book being added.
#pragma once

#include <QString>

#include <optional>

#include "shared/features/library/import_errors/import_exception.h"

namespace vn::importpreflight {

struct FileIssue {
  QString path;  // the file's full path
  importerrors::ImportProblem problem = importerrors::ImportProblem::unknown;
  std::optional<QString> detail{};  // the underlying error's text, when there was one

  // The part of the path after its last slash or backslash.
  QString fileName() const;
  importerrors::ImportException toException() const;
  bool operator==(const FileIssue&) const = default;
};

}  // namespace vn::importpreflight
