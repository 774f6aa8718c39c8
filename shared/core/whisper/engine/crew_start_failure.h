// The exception of an engine crew that did not start.
#pragma once

#include <QString>

#include <stdexcept>

namespace vn::whisper {

class CrewStartFailure : public std::runtime_error {
 public:
  // "cancelled", "TranscriptionEngineStartFailed", "TranscriptionModelLoadFailed"
  // or "TranscriptionWorkerExited".
  CrewStartFailure(QString code, QString message, bool hung)
      : std::runtime_error(message.toStdString()), code(std::move(code)), message(std::move(message)), hung(hung) {}

  QString code;
  QString message;
  bool hung;  // the model load did not end within its limit
};

}  // namespace vn::whisper
