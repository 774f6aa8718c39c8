// The data folder, the model folder, the managed books folder and the names of
// every per-book file.
#pragma once

#include <QString>

#include <concepts>
#include <optional>

namespace vn::storage {

// The folder under which the application and every part of it keep their
// files: the application-support folder of the current path source (the
// override folder while VARNOLET_DATA_DIR is installed).
QString appDocumentsRoot();

class AppPaths {
 public:
  // Folders, created with their parents on every call when missing. Throw
  // std::runtime_error when a folder cannot be created.
  static QString books();        // {data}/books
  static QString models();       // VARNOLET_MODELS_DIR, else varnolet-models in the real support folder
  static QString diagnostics();  // {support}/diagnostics
  // The user's own temporary folder, "varnolet-<uid>" in the system's
  // temporary folder, mode 0700. The system folder is shared by every user,
  // so one that is a link or belongs to someone else is refused
  // (std::runtime_error) rather than used.
  static QString privateTemp();

  // Per-book files (not created). Each re-reads the books folder first.
  static QString bookTranscript(const QString& bookId);
  static QString chapterTranscript(const QString& bookId, int chapterIndex);
  static QString bookTranscriptState(const QString& bookId);
  static QString chapterTranscriptState(const QString& bookId, int chapterIndex);
  // {bookId}_cover_{ms}{ext}; ms grows with every call, so two calls within
  // one millisecond still give two names.
  static QString bookCover(const QString& bookId, const QString& ext);
  // The bare name of such a cover at `nowMs` on the same rising count, for
  // callers with a clock and a books folder of their own.
  static QString bookCoverFileName(const QString& bookId, const QString& ext, qint64 nowMs);
  static QString bookEbookDocument(const QString& bookId);
  static QString bookAlignedEbookDocument(const QString& bookId);
  static QString bookChapterAudio(const QString& bookId, int index, const QString& ext);

  // Resolves and remembers the books folder for resolve(); called once by the
  // runtime boot. The folder is remembered with the current path source: a
  // source installed later (another data folder) starts without one.
  static QString initBooksDir();

  // Re-roots a stored path onto the remembered books folder by its file name
  // (both separators split); before initBooksDir the path comes back as is.
  // Absent or empty gives none.
  static std::optional<QString> resolve(const std::optional<QString>& stored);
  // The books folder initBooksDir remembered under the current path source,
  // or none before it ran.
  static std::optional<QString> rememberedBooksFolder();
};

// Path getters for database rows (any row type with these optional fields).
template <class Row>
QString resolvedAudioPath(const Row& row) {
  const std::optional<QString> stored = row.audioPath;
  if (auto resolved = AppPaths::resolve(stored)) return *resolved;
  return stored.value_or(QString());
}

template <class Row>
std::optional<QString> resolvedTranscriptPath(const Row& row) {
  return AppPaths::resolve(row.transcriptPath);
}

template <class Row>
std::optional<QString> resolvedCoverPath(const Row& row) {
  return AppPaths::resolve(row.coverPath);
}

}  // namespace vn::storage
