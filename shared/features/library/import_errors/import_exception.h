// ImportException: the one error that tells the user why a file could not be
// added: a problem, the name the file is shown under, and the caught error's
// text for the log; its short title, long message and retry rule. `from`
// turns anything thrown into one.
#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <string>

#include "shared/core/platform/os_error.h"
#include "shared/core/platform/platform_caps.h"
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

  // The short title, e.g. "That file is empty".
  QString title() const;
  // The long message naming the file, worded for Windows; the computer is
  // called by the platform's word ("this PC").
  QString messageOn(platform::VnPlatform platform = platform::VnPlatform::linuxDesktop) const;
  // Whether trying the same file again may help.
  bool retryable() const;
  // The title, ". " and the message (one full stop when the title ends with one).
  QString toString() const;
  const char* what() const noexcept override { return text_.c_str(); }

  bool operator==(const ImportException& other) const {
    return problem_ == other.problem_ && path_ == other.path_ && detail_ == other.detail_ &&
           fixedTitle_ == other.fixedTitle_ && fixedMessage_ == other.fixedMessage_;
  }

 protected:
  // A kind of import failure whose title and message are fixed texts.
  ImportException(ImportProblem problem, QString path, QString fixedTitle, QString fixedMessage);

 private:
  ImportProblem problem_;
  QString path_;
  std::optional<QString> detail_;
  std::optional<QString> fixedTitle_;
  std::optional<QString> fixedMessage_;
  std::string text_;
};

// A bundle file came together with other paths: bundles are opened alone.
class BundleOneAtATimeException : public ImportException {
 public:
  BundleOneAtATimeException();
  // Named after the bundle file.
  explicit BundleOneAtATimeException(QString bundleName);
};

// True when an operating-system error means the disk is full: its code maps
// to `diskFull` (39 or 112, also inside an HRESULT 0x8007xxxx).
bool isOutOfSpace(const std::optional<platform::OsError>& error);

}  // namespace vn::importerrors
