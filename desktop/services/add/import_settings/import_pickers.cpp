// The add flow's pickers behind providers.
#include "desktop/services/add/import_settings/import_pickers.h"

#include "shared/core/audio_ingest/audio_file_names.h"

#include <QApplication>
#include <QFileDialog>

namespace vn::importsettings {

// Describes each dialog as a title with extensions and wraps the platform dialogs in providers
// that hand out a callable. Asking a provider for its picker opens nothing; the dialog appears
// when the picker is called, and it is modal, so the task has its answer once the user closes it.
// Cancelling is not an error: it comes back as an empty list or as none. The descriptions are
// built on first use and live until the program ends, so the references stay valid.
const PickerDialog& audiobookFilesPickerDialog() {
  static const PickerDialog dialog{
      QStringLiteral("Add audiobook files"),
      {QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("m4b"), QStringLiteral("mp4"),
       QStringLiteral("aac"), QStringLiteral("wav"), QStringLiteral("flac"), QStringLiteral("ogg"),
       QStringLiteral("opus"), QStringLiteral("oga"), QStringLiteral("aiff"), QStringLiteral("aif"),
       QStringLiteral("caf"), QStringLiteral("wma"), QStringLiteral("mka"), QStringLiteral("webm"),
       QStringLiteral("webma"), QStringLiteral("aax"), QStringLiteral("aaxc"), QStringLiteral("aa"),
       QStringLiteral("m4p"), QStringLiteral("varnolet")}};
  return dialog;
}

const PickerDialog& folderPickerDialog() {
  static const PickerDialog dialog{QStringLiteral("Choose a folder"), {}};
  return dialog;
}

const PickerDialog& imagePickerDialog() {
  static const PickerDialog dialog{QStringLiteral("Choose a picture"),
                               {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                QStringLiteral("webp")}};
  return dialog;
}

// The extensions come from the shared audio lists, so a format added there appears here by itself,
// while the audiobook dialog spells out its own list and has to be edited separately.
const PickerDialog& chapterFilesPickerDialog() {
  static const PickerDialog dialog{QStringLiteral("Add more chapters"),
                                   audioingest::importableAudioExtensions() +
                                       audioingest::drmProtectedAudioExtensions()};
  return dialog;
}

// Joins the patterns with spaces inside parentheses, the form QFileDialog expects: the label
// "Pictures" with jpg and png gives "Pictures (*.jpg *.png)". The stored extensions must therefore
// carry neither dot nor star.
QString dialogFilter(const PickerDialog& dialog, const QString& label) {
  QStringList patterns;
  for (const auto& extension : dialog.extensions) patterns << QStringLiteral("*.") + extension;
  return label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

namespace {

// Looked up each time a dialog opens, since the active window changes; it is null when no window
// of the application is active, and the dialog then has no parent.
QWidget* dialogParent() { return QApplication::activeWindow(); }

// The dialogs report a cancel as an empty path, which becomes none here so that callers need only
// one test.
std::optional<QString> pathOrNone(const QString& path) {
  return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

}  // namespace

const services::Provider<FilesPicker> audiobookFilesPickerProvider{
    "audiobookFilesPickerProvider", [](services::Ref&) -> FilesPicker {
      return []() -> QCoro::Task<QStringList> {
        const auto& dialog = audiobookFilesPickerDialog();
        QStringList chosen = QFileDialog::getOpenFileNames(dialogParent(), dialog.title, QString(),
                                                           dialogFilter(dialog, QStringLiteral("Audiobooks")));
        // Drops empty entries, so callers can treat every string in the list as a path.
        chosen.removeAll(QString());
        co_return chosen;
      };
    }};

const services::Provider<FilesPicker> chapterFilesPickerProvider{
    "chapterFilesPickerProvider", [](services::Ref&) -> FilesPicker {
      return []() -> QCoro::Task<QStringList> {
        const auto& dialog = chapterFilesPickerDialog();
        QStringList chosen = QFileDialog::getOpenFileNames(dialogParent(), dialog.title, QString(),
                                                           dialogFilter(dialog, QStringLiteral("Audio")));
        chosen.removeAll(QString());
        co_return chosen;
      };
    }};

// The provider's value is itself optional and is none here, so a caller must test that a picker
// exists before calling it.
const services::Provider<std::optional<PathPicker>> audiobookPickerProvider{
    "audiobookPickerProvider", [](services::Ref&) -> std::optional<PathPicker> { return std::nullopt; }};

const services::Provider<PathPicker> folderPickerProvider{
    "folderPickerProvider", [](services::Ref&) -> PathPicker {
      return []() -> QCoro::Task<std::optional<QString>> {
        co_return pathOrNone(QFileDialog::getExistingDirectory(dialogParent(), folderPickerDialog().title));
      };
    }};

const services::Provider<PathPicker> imagePickerProvider{
    "imagePickerProvider", [](services::Ref&) -> PathPicker {
      return []() -> QCoro::Task<std::optional<QString>> {
        const auto& dialog = imagePickerDialog();
        co_return pathOrNone(QFileDialog::getOpenFileName(dialogParent(), dialog.title, QString(),
                                                          dialogFilter(dialog, QStringLiteral("Pictures"))));
      };
    }};

}  // namespace vn::importsettings
