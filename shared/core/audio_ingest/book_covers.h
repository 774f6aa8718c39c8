// A book's cover from its audio: the picture embedded in an audio file, or an
// image beside it (cover.jpg, folder.png, ...), ranked by name. Every cover
// made here is a new file named by AppPaths::bookCover; an existing cover is
// never overwritten or deleted.
#pragma once

#include "shared/core/audio_ingest/audio_command_runner.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace vn::storage {
class AppPaths;
}

namespace vn::audioingest {

// ".jpg", ".jpeg", ".png", ".webp".
bool isCoverImageName(const QString& name);
// 0 cover, 1 folder, 2 front, 3 albumart* (not *small*), 4 artwork, 5 album.
std::optional<int> folderCoverRank(const QString& name);
std::optional<QString> pickFolderCover(const QStringList& names);
// The best cover of the first folder that has one.
std::optional<QString> findFolderCover(const QStringList& folders);
std::optional<QString> findSidecarCover(const QString& audioPath);

QStringList embeddedCoverExtractionArguments(const QString& input, const QString& output);

// Writes the input's embedded picture to a new ".jpg" cover of the book in
// the books folder of `paths`; none when the input has none or FFmpeg fails.
// Each run goes through `runner` (inside the processing lease, with its
// time-out). Never throws.
QCoro::Task<std::optional<QString>> extractEmbeddedCoverForBook(std::shared_ptr<storage::AppPaths> paths, QString input,
                                                                QString bookId, AudioCommandRunner runner,
                                                                LeaseHold hold = {});

// Writes the embedded picture of a local file to `output`; false (and no file)
// when it has none or FFmpeg fails. Never throws.
QCoro::Task<bool> extractEmbeddedCoverTo(QString input, QString output, AudioCommandRunner runner,
                                         LeaseHold hold = {});

// Copies an image to a new cover of the book in the books folder of `paths`;
// none on any failure.
std::optional<QString> copyCoverFileForBook(const storage::AppPaths& paths, const QString& sourcePath,
                                            const QString& bookId);

// Local inspection's sidecar finder: the image beside the input copied to a
// new cover. Unlike copyCoverFileForBook, a failed copy throws.
std::optional<QString> findAndCopySidecarCover(const storage::AppPaths& paths, const QString& input,
                                               const QString& bookId);

}  // namespace vn::audioingest
