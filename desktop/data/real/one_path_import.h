// The import engine as the library's one-path add uses it: scan one path
// into candidate books, then import the selected ones as one batch. The add
// flow's engine serves it; without one, adding reports that it is missing.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace vn::repositories {

struct OnePathCandidate {
  bool selected = false;
  bool hasAudio = false;
  // The name of the candidate's first copy-protected file, if it has one.
  std::optional<QString> drmFileName;
};

struct OnePathScan {
  std::vector<OnePathCandidate> candidates;
  // The engine's own scan result, handed back to importSelected.
  std::shared_ptr<const void> result;
};

struct OnePathBatchItem {
  bool done = false;
  std::optional<QString> bookId;
  std::exception_ptr error;
  std::optional<QString> message;
};

class OnePathImportEngine {
 public:
  virtual ~OnePathImportEngine() = default;
  virtual QCoro::Task<OnePathScan> scan(QString path) = 0;
  // Imports the selected candidates with audio; one item per candidate.
  virtual QCoro::Task<std::vector<OnePathBatchItem>> importSelected(OnePathScan scan) = 0;
};

}  // namespace vn::repositories
