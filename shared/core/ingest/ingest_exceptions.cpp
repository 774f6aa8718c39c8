// Text forms of the ingest exceptions.
#include "shared/core/ingest/ingest_exceptions.h"

namespace vn::ingest {

// Each constructor builds the prefixed text for what() while its argument still holds the value,
// and only then moves the argument into the member, an order that holds because a base class is
// initialised before members.
AudioDecodeException::AudioDecodeException(QString message)
    : std::runtime_error((QStringLiteral("AudioDecodeException: ") + message).toStdString()),
      message_(std::move(message)) {}

AudioNormalizationException::AudioNormalizationException(QString message, std::exception_ptr cause)
    : std::runtime_error((QStringLiteral("AudioNormalizationException: ") + message).toStdString()),
      message_(std::move(message)),
      cause_(std::move(cause)) {}

// The names "a.xyz" and "b.xyz" give "Unsupported audio format: a.xyz, b.xyz"; an empty list
// leaves just the prefix.
UnsupportedAudioFormatException::UnsupportedAudioFormatException(QStringList names)
    : std::runtime_error(
          (QStringLiteral("Unsupported audio format: ") + names.join(QStringLiteral(", "))).toStdString()),
      names_(std::move(names)) {}

DuplicateAudioReferenceException::DuplicateAudioReferenceException(QString locator)
    : std::runtime_error((QStringLiteral("Audio source is already in the library: ") + locator).toStdString()),
      locator_(std::move(locator)) {}

}  // namespace vn::ingest
