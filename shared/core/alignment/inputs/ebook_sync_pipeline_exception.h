// EbookSyncPipelineException: why an alignment run ended: a snake_case code
// (the job's end code), an English message, and for a pause the checkpoint
// file's path.
#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

namespace vn::alignmentinputs {

class EbookSyncPipelineException : public std::runtime_error {
 public:
  EbookSyncPipelineException(QString code, QString message, std::optional<QString> checkpointPath = std::nullopt);

  const QString& code() const { return code_; }
  const QString& message() const { return message_; }
  const std::optional<QString>& checkpointPath() const { return checkpointPath_; }

 private:
  QString code_;
  QString message_;
  std::optional<QString> checkpointPath_;
};

}  // namespace vn::alignmentinputs
