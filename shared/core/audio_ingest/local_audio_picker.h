// Picking local audio files, committing the picks as sources the library may
// store, and copying a committed source into a file the application owns.
// DesktopLocalAudioPicker works on plain file paths: the token and locator of
// a pick are its full path, and no persistent access is needed.
// What only the phone app runs is left out here: the picker over the phone's
// document-access channel (its pick, cancel, commit, fingerprint, copy and
// release calls and the readers of their answer maps), with its two ways
// apart from the desktop picker: a pick whose files are all of unsupported
// types throws UnsupportedAudioFormatException instead of giving none, and a
// committed source whose answer has no boolean "releaseOnRollback" gives its
// access back on a failed import. This desktop host answers none of those
// channel calls, so the desktop picker is the only one built.
#pragma once

#include "shared/core/audio/audio_source_access.h"
#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vn::audioingest {

// One picked file before commit.
struct LocalAudioSelection {
  QString token;        // the file's full path
  QString displayName;  // its last path component
  std::optional<QString> mimeType;
  std::optional<qint64> sizeBytes;
  std::optional<QString> revision;  // last modified, decimal Unix ms

  bool operator==(const LocalAudioSelection&) const = default;
};

struct LocalAudioSelectionBatch {
  QString operationId;  // a new UUID v4 per pick
  std::vector<LocalAudioSelection> selections;

  bool operator==(const LocalAudioSelectionBatch&) const = default;
};

// A source that may be stored in audio_sources.
struct CommittedLocalAudioSource {
  QString token;
  audio::LocalAudioSourceKind sourceKind = audio::LocalAudioSourceKind::desktopPath;
  QString locator;  // the full path of a desktop file
  QString displayName;
  std::optional<QString> mimeType;
  std::optional<qint64> sizeBytes;
  std::optional<QString> revision;
  bool releaseOnRollback = false;  // whether a failed import gives persistent access back

  bool operator==(const CommittedLocalAudioSource&) const = default;
};

class LocalAudioCommitException : public std::runtime_error {
 public:
  LocalAudioCommitException(QString code, QString message)
      : std::runtime_error(message.toStdString()), code_(std::move(code)), message_(std::move(message)) {}
  const QString& code() const { return code_; }
  const QString& message() const { return message_; }

 private:
  QString code_;
  QString message_;
};

class LocalAudioPicker {
 public:
  virtual ~LocalAudioPicker() = default;

  // None when nothing usable was picked.
  virtual QCoro::Task<std::optional<LocalAudioSelectionBatch>> pick(bool allowMultiple) = 0;
  // Drops the batch's pending picks; nothing is pending for plain paths.
  virtual QCoro::Task<void> cancel(LocalAudioSelectionBatch batch);
  virtual QCoro::Task<std::vector<CommittedLocalAudioSource>> commit(LocalAudioSelectionBatch batch) = 0;
  // The picked file's audio source fingerprint, or none.
  virtual QCoro::Task<std::optional<QString>> fingerprintSelection(LocalAudioSelectionBatch batch,
                                                                   LocalAudioSelection selection) = 0;
  // Copies the source to a file the application owns; the bytes copied.
  virtual QCoro::Task<qint64> copySourceToOwned(QString destinationPath, CommittedLocalAudioSource source) = 0;
  virtual QCoro::Task<void> releasePersisted(CommittedLocalAudioSource source) = 0;
};

class DesktopLocalAudioPicker : public LocalAudioPicker {
 public:
  // The system's open-file dialog: the chosen paths, or none when cancelled.
  using PickOperation = std::function<QCoro::Task<std::optional<QStringList>>(bool allowMultiple)>;

  // Without an operation every pick gives none.
  explicit DesktopLocalAudioPicker(PickOperation pick = nullptr) : pick_(std::move(pick)) {}

  // Unsupported or path-less picks are skipped; none when nothing is left.
  QCoro::Task<std::optional<LocalAudioSelectionBatch>> pick(bool allowMultiple) override;
  QCoro::Task<std::vector<CommittedLocalAudioSource>> commit(LocalAudioSelectionBatch batch) override;
  QCoro::Task<std::optional<QString>> fingerprintSelection(LocalAudioSelectionBatch batch,
                                                           LocalAudioSelection selection) override;
  // Copies through "<destination>.part", which replaces the destination only
  // once complete. An empty destination is the ArgumentError
  // "Destination path is empty".
  QCoro::Task<qint64> copySourceToOwned(QString destinationPath, CommittedLocalAudioSource source) override;
  QCoro::Task<void> releasePersisted(CommittedLocalAudioSource source) override;

 private:
  PickOperation pick_;
};

// The open-file dialog's filter: the 17 importable extensions, e.g.
// "Audio files (*.mp3 *.m4a ...)".
QString localAudioDialogFilter();

// The desktop picker; the application installs its dialog operation.
extern const services::Provider<std::shared_ptr<LocalAudioPicker>> localAudioPickerProvider;

}  // namespace vn::audioingest
