// The desktop picker over plain file paths.
#include "shared/core/audio_ingest/local_audio_picker.h"

#include "shared/core/audio/audio_source_resolver.h"
#include "shared/core/audio_ingest/audio_file_names.h"
#include "shared/core/db/daos/dao_errors.h"
#include "shared/core/storage/atomic_file.h"
#include "shared/core/storage/path_name.h"
#include "shared/core/util/async/worker_task.h"
#include "shared/core/util/uuid/uuid_v4.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

namespace vn::audioingest {

// Turns the paths an injected dialog operation gives into a batch of selections, and the batch
// into committed sources whose token and locator are both the full path. No state is kept between
// the calls, so cancel and releasePersisted have nothing to undo, and commit passes on the size
// and revision seen at the pick without looking at the disk again. Fingerprinting and copying go
// back to the file by its path.
QCoro::Task<void> LocalAudioPicker::cancel(LocalAudioSelectionBatch) { co_return; }

QString localAudioDialogFilter() {
  QStringList patterns;
  for (const QString& extension : importableAudioExtensions()) patterns << QStringLiteral("*.") + extension;
  return QStringLiteral("Audio files (%1)").arg(patterns.join(QLatin1Char(' ')));
}

QCoro::Task<std::optional<LocalAudioSelectionBatch>> DesktopLocalAudioPicker::pick(bool allowMultiple) {
  if (!pick_) co_return std::nullopt;
  QCoro::Task<std::optional<QStringList>> picking = pick_(allowMultiple);
  const std::optional<QStringList> paths = co_await std::move(picking);
  if (!paths) co_return std::nullopt;
  LocalAudioSelectionBatch batch;
  for (const QString& path : *paths) {
    // The type check reads the name alone, and a rejected path drops only itself, not the rest of
    // the pick.
    if (path.isEmpty() || !isSupportedAudioFileName(path)) continue;
    const QFileInfo file(path);
    LocalAudioSelection selection;
    selection.token = path;
    selection.displayName = storage::lastPathComponent(path);
    // A path with no file behind it still becomes a selection, with size and revision left empty.
    // A file last modified one second after the Unix epoch gets the revision "1000".
    if (file.exists()) {
      selection.sizeBytes = file.size();
      selection.revision = QString::number(file.lastModified().toMSecsSinceEpoch());
    }
    batch.selections.push_back(std::move(selection));
  }
  if (batch.selections.empty()) co_return std::nullopt;
  batch.operationId = uuid::uuidV4();
  co_return batch;
}

QCoro::Task<std::vector<CommittedLocalAudioSource>> DesktopLocalAudioPicker::commit(LocalAudioSelectionBatch batch) {
  std::vector<CommittedLocalAudioSource> committed;
  for (const LocalAudioSelection& s : batch.selections) {
    // The values are matched to the struct's fields by position, and several neighbours are
    // strings, so a swapped pair would still compile. The token appears twice because it is also
    // the locator; the final false says that a failed import has no access to give back.
    committed.push_back({s.token, audio::LocalAudioSourceKind::desktopPath, s.token, s.displayName, s.mimeType,
                         s.sizeBytes, s.revision, false});
  }
  co_return committed;
}

QCoro::Task<std::optional<QString>> DesktopLocalAudioPicker::fingerprintSelection(LocalAudioSelectionBatch,
                                                                                  LocalAudioSelection selection) {
  std::optional<QString> fingerprint;
  try {
    QCoro::Task<std::optional<QString>> computing = audio::AudioSourceResolver::fingerprintFile(selection.token);
    fingerprint = co_await std::move(computing);
  } catch (const std::exception&) {
    // A file that cannot be fingerprinted counts as having no fingerprint, so callers see none and
    // not the exception.
    fingerprint.reset();
  }
  co_return fingerprint;
}

QCoro::Task<qint64> DesktopLocalAudioPicker::copySourceToOwned(QString destinationPath,
                                                               CommittedLocalAudioSource source) {
  // A path of spaces alone counts as empty, and the error comes before any worker starts.
  if (destinationPath.trimmed().isEmpty()) throw db::ArgumentError(QStringLiteral("Destination path is empty"));
  const QString locator = source.locator;
  // A large file is copied off the event loop; the ".part" copy replaces the
  // destination in one rename once it is complete and on disk.
  QCoro::Task<qint64> copying = async::onWorker([locator, destinationPath]() -> qint64 {
    // The folder must exist before the copy, since the ".part" file is created next to the
    // destination. mkpath also succeeds when the folder is already there.
    const QString folder = QFileInfo(destinationPath).absolutePath();
    if (!QDir().mkpath(folder)) {
      throw std::runtime_error(QStringLiteral("Cannot create folder %1").arg(folder).toStdString());
    }
    storage::copyIntoPlace(locator, destinationPath + QStringLiteral(".part"), destinationPath);
    // The size is read from the finished destination, not from the sizeBytes noted at the pick,
    // which may be absent or out of date.
    return QFileInfo(destinationPath).size();
  });
  co_return co_await std::move(copying);
}

QCoro::Task<void> DesktopLocalAudioPicker::releasePersisted(CommittedLocalAudioSource) { co_return; }

// Built without a dialog operation, so picks from this default give none, while commit and copy
// work as usual.
const services::Provider<std::shared_ptr<LocalAudioPicker>> localAudioPickerProvider{
    "localAudioPickerProvider", [](services::Ref&) -> std::shared_ptr<LocalAudioPicker> {
      return std::make_shared<DesktopLocalAudioPicker>();
    }};

}  // namespace vn::audioingest
