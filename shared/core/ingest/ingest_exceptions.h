// The exceptions the audio ingest code throws: a failed decode or
// normalisation, a picked format that cannot be imported, and an audio file
// that is already in the library. Each keeps its values and a fixed text form.
#pragma once

#include <QString>
#include <QStringList>
#include <exception>
#include <stdexcept>

namespace vn::ingest {

// The decoder or the probe could not read the audio.
class AudioDecodeException : public std::runtime_error {
 public:
  explicit AudioDecodeException(QString message);
  const QString& message() const { return message_; }

 private:
  QString message_;
};

// The normaliser stopped; `cause` is the file-system error that stopped it, or none.
class AudioNormalizationException : public std::runtime_error {
 public:
  explicit AudioNormalizationException(QString message, std::exception_ptr cause = nullptr);
  const QString& message() const { return message_; }
  const std::exception_ptr& cause() const { return cause_; }

 private:
  QString message_;
  std::exception_ptr cause_;
};

// None of the picked files has a format that can be imported.
class UnsupportedAudioFormatException : public std::runtime_error {
 public:
  // The display names of the picked files, in pick order.
  explicit UnsupportedAudioFormatException(QStringList names);
  const QStringList& names() const { return names_; }

 private:
  QStringList names_;
};

// An audio file the library already refers to was offered again.
class DuplicateAudioReferenceException : public std::runtime_error {
 public:
  explicit DuplicateAudioReferenceException(QString locator);
  const QString& locator() const { return locator_; }

 private:
  QString locator_;
};

}  // namespace vn::ingest
