// The pickers of the add flow behind providers, so callers never open a
// platform dialog themselves and tests replace them: audio files (multiple),
// a folder, a picture. No single-file picker is installed by default.
#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

#include "shared/core/services/registry.h"

namespace vn::importsettings {

// The chosen paths in the picker's order; empty when cancelled.
using FilesPicker = std::function<QCoro::Task<QStringList>()>;
// The chosen path, or none when cancelled.
using PathPicker = std::function<QCoro::Task<std::optional<QString>>()>;

// What one picker dialog shows.
struct PickerDialog {
  QString title;
  QStringList extensions;  // lower case, no dot; empty for a folder
};

// "Add audiobook files": the importable audio, the protected set and the bundle file.
const PickerDialog& audiobookFilesPickerDialog();
const PickerDialog& folderPickerDialog();
// "Choose a picture": jpg, jpeg, png, webp.
const PickerDialog& imagePickerDialog();
// "Add more chapters": the importable audio and the protected set, so
// protected files can be reported.
const PickerDialog& chapterFilesPickerDialog();
// "Audio (*.mp3 *.m4a ...)"-style filter for the platform dialog.
QString dialogFilter(const PickerDialog& dialog, const QString& label);

extern const services::Provider<FilesPicker> audiobookFilesPickerProvider;
extern const services::Provider<std::optional<PathPicker>> audiobookPickerProvider;
extern const services::Provider<PathPicker> folderPickerProvider;
extern const services::Provider<PathPicker> imagePickerProvider;
extern const services::Provider<FilesPicker> chapterFilesPickerProvider;

}  // namespace vn::importsettings
