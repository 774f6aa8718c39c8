// UnsupportedFileException: a file that is not an audio format the library
// can add; it carries only the file's name.
#pragma once

#include <QString>

#include <stdexcept>

namespace vn::importerrors {

class UnsupportedFileException : public std::runtime_error {
 public:
  // "notes.txt is not an audio file Varnolet can add."
  explicit UnsupportedFileException(QString fileName)
      : std::runtime_error((fileName + QStringLiteral(" is not an audio file Varnolet can add.")).toStdString()),
        fileName_(std::move(fileName)) {}

  const QString& fileName() const { return fileName_; }

 private:
  QString fileName_;
};

}  // namespace vn::importerrors
