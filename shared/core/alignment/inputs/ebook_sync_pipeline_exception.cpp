// The alignment run's error type.
#include "shared/core/alignment/inputs/ebook_sync_pipeline_exception.h"

namespace vn::alignmentinputs {

// Builds the exception text as "code: message" and keeps both parts. The base class is initialised
// before the members, so the text is made before the arguments are moved away.
EbookSyncPipelineException::EbookSyncPipelineException(QString code, QString message,
                                                       std::optional<QString> checkpointPath)
    : std::runtime_error((code + QStringLiteral(": ") + message).toStdString()),
      code_(std::move(code)),
      message_(std::move(message)),
      checkpointPath_(std::move(checkpointPath)) {}

}  // namespace vn::alignmentinputs
