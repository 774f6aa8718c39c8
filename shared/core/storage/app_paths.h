// The data folder, the model folder, the managed books folder and the names of
// every per-book file.
#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace vn::storage {

class PathSource;

// The folders of one data folder, answered from one path source. Each
// registry holds its own (appPathsProvider), so two registries over two data
// folders never see each other's books.
class AppPaths {
 public:
  explicit AppPaths(std::shared_ptr<const PathSource> source);
  ~AppPaths();
  AppPaths(const AppPaths&) = delete;
  AppPaths& operator=(const AppPaths&) = delete;

  const std::shared_ptr<const PathSource>& source() const { return source_; }

  // The folder under which the application and every part of it keep their
  // files: the source's application-support folder on a desktop (the
  // override folder while VARNOLET_DATA_DIR is installed), else its
  // documents folder.
  QString appDocumentsRoot() const;

  // Folders, created with their parents on every call when missing. Throw
  // std::runtime_error when a folder cannot be created.
  QString books() const;        // {data}/books
  QString models() const;       // VARNOLET_MODELS_DIR, else varnolet-models in the real support folder
  QString diagnostics() const;  // {support}/diagnostics
  // The user's own temporary folder, "varnolet-<uid>" in the system's
  // temporary folder, mode 0700. The system folder is shared by every user,
  // so one that is a link or belongs to someone else is refused
  // (std::runtime_error) rather than used.
  QString privateTemp() const;

  // Per-book files (not created). Each re-reads the books folder first.
  QString bookTranscript(const QString& bookId) const;
  QString chapterTranscript(const QString& bookId, int chapterIndex) const;
  QString bookTranscriptState(const QString& bookId) const;
  QString chapterTranscriptState(const QString& bookId, int chapterIndex) const;
  // {bookId}_cover_{ms}{ext}; ms grows with every call, so two calls within
  // one millisecond still give two names.
  QString bookCover(const QString& bookId, const QString& ext) const;
  // The bare name of such a cover at `nowMs` on the same rising count, for
  // callers with a clock and a books folder of their own. The count is kept
  // for the whole process, so two data folders never hand out one name twice.
  static QString bookCoverFileName(const QString& bookId, const QString& ext, qint64 nowMs);
  QString bookEbookDocument(const QString& bookId) const;
  QString bookAlignedEbookDocument(const QString& bookId) const;
  QString bookChapterAudio(const QString& bookId, int index, const QString& ext) const;

  // Resolves and remembers the books folder for resolve(); called once by the
  // runtime boot.
  QString initBooksDir();

  // Re-roots a stored path onto the remembered books folder by its file name
  // (both separators split); before initBooksDir the path comes back as is.
  // Absent or empty gives none.
  std::optional<QString> resolve(const std::optional<QString>& stored) const;
  // The books folder initBooksDir remembered, or none before it ran.
  std::optional<QString> rememberedBooksFolder() const;

 private:
  struct Remembered;
  std::shared_ptr<const PathSource> source_;
  std::unique_ptr<Remembered> remembered_;
};

// Path getters for database rows (any row type with these optional fields).
template <class Row>
QString resolvedAudioPath(const AppPaths& paths, const Row& row) {
  const std::optional<QString> stored = row.audioPath;
  if (auto resolved = paths.resolve(stored)) return *resolved;
  return stored.value_or(QString());
}

template <class Row>
std::optional<QString> resolvedTranscriptPath(const AppPaths& paths, const Row& row) {
  return paths.resolve(row.transcriptPath);
}

template <class Row>
std::optional<QString> resolvedCoverPath(const AppPaths& paths, const Row& row) {
  return paths.resolve(row.coverPath);
}

}  // namespace vn::storage
