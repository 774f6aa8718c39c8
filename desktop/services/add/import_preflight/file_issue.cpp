// FileIssue: a problem with one file of a book being added.
#include "desktop/services/add/import_preflight/file_issue.h"

#include "shared/core/storage/path_name.h"

namespace vn::importpreflight {

QString FileIssue::fileName() const { return storage::lastPathComponent(path); }

importerrors::ImportException FileIssue::toException() const {
  return importerrors::ImportException(problem, fileName(), detail);
}

}  // namespace vn::importpreflight
