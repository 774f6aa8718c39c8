// The book draft builder.
#include "desktop/services/add/book_draft/book_draft_builder.h"

#include <QRegularExpression>
#include <QThread>
#include <QStringList>

#include "shared/core/audio/audio_source_resolver.h"
#include "shared/core/audio_ingest/audio_file_names.h"
#include "shared/core/audio_ingest/audio_ingest_service.h"
#include "shared/core/audio_ingest/book_covers.h"
#include "shared/core/storage/path_name.h"
#include "shared/core/util/text/trimmed.h"
#include "shared/core/util/uuid/uuid_v4.h"
#include "shared/features/library/audio_order/audio_order.h"
#include "shared/features/library/import_errors/import_exception.h"

namespace vn::bookdraft {

using audioingest::AudioProbe;
using importscanner::ScanCandidate;
using importscanner::ScanFile;

namespace {

// The first present value of a field over the probes, in file order.
template <class T, class Get>
std::optional<T> firstOf(const std::vector<DraftFile>& files, Get get) {
  // The getter must turn a value that should not count into none, because the first present one
  // ends the search. With genres none, "Fantasy", "Drama" the result is "Fantasy".
  for (const DraftFile& file : files) {
    if (!file.probe) continue;
    if (std::optional<T> value = get(*file.probe)) return value;
  }
  return std::nullopt;
}

}  // namespace

// What reading one file gave: its probe and fingerprint, or what it threw.
struct BookDraftBuilder::FileRead {
  // After readFile either the probe or the error is set, not both.
  std::optional<AudioProbe> probe;
  std::optional<QString> fingerprint;
  std::exception_ptr error;
};

// The path and token are taken by value because the task runs on after the call that started it
// returns. A failure travels in the result, so build can deal with it when that file's turn comes.
QCoro::Task<BookDraftBuilder::FileRead> BookDraftBuilder::readFile(QString path, audioingest::CancelToken cancel,
                                                                   bool withFingerprint) const {
  FileRead read;
  try {
    QCoro::Task<AudioProbe> probing = services_.probe(path, std::move(cancel));
    read.probe = co_await std::move(probing);
    if (withFingerprint) {
      QCoro::Task<std::optional<QString>> printing = services_.fingerprint(path);
      read.fingerprint = co_await std::move(printing);
    }
  } catch (...) {
    // A failed fingerprint lands here too, after the probe was stored, so the probe is dropped and
    // the file counts as unread.
    read.probe.reset();
    read.error = std::current_exception();
  }
  co_return read;
}

// Errors of readFile stay inside its result, so one failed read does not stop the wait for the
// others.
QCoro::Task<void> BookDraftBuilder::drain(std::deque<QCoro::Task<FileRead>> reading) {
  while (!reading.empty()) {
    QCoro::Task<FileRead> next = std::move(reading.front());
    reading.pop_front();
    (void)co_await std::move(next);
  }
}

QString DraftFile::displayName() const { return storage::lastPathComponent(file.path); }

// The ingest service is captured by reference, while the paths are shared and kept alive by the
// functions. The cover order keeps its default; a caller may change it or replace a function
// before making the builder.
BookDraftBuilder::Services BookDraftBuilder::servicesOver(audioingest::AudioIngestService& ingest,
                                                          std::shared_ptr<storage::AppPaths> paths) {
  Services services;
  services.probe = [&ingest](QString path, audioingest::CancelToken token) {
    return ingest.probeInput(std::move(path), std::move(token));
  };
  services.fingerprint = [](QString path) { return audio::AudioSourceResolver::fingerprintFile(std::move(path)); };
  services.extractEmbeddedCover = [&ingest, paths](QString input, QString bookId) {
    return audioingest::extractEmbeddedCoverForBook(paths, std::move(input), std::move(bookId), ingest.runner());
  };
  services.copyCoverFile = [paths](QString source, QString bookId) {
    return audioingest::copyCoverFileForBook(*paths, source, bookId);
  };
  services.newUuid = [] { return uuid::uuidV4(); };
  return services;
}

BookDraftBuilder::BookDraftBuilder(Services services) : services_(std::move(services)) {}

// Works in a fixed order: read the files, sort them, settle the tags, make the chapters, then the
// cover. The later steps need the final file order. `cancel` may be null; otherwise it must stay
// valid until the task ends, since the reads ask it too.
QCoro::Task<BookDraft> BookDraftBuilder::build(ScanCandidate candidate, const importscanner::ScanCancelToken* cancel,
                                               bool withFingerprints, Progress onProgress, bool probeFiles) const {
  const auto cancelled = [cancel] { return cancel != nullptr && cancel->cancelled(); };
  BookDraft draft;
  draft.bookId = services_.newUuid();
  // Past this check there is at least one file, which the reading loop and the error thrown after
  // it count on.
  if (candidate.audio.empty()) {
    throw importerrors::ImportException(importerrors::ImportProblem::empty, candidate.title);
  }
  const int total = int(candidate.audio.size());
  if (probeFiles) {
    // The files are read a few at a time, as many as there are processors,
    // and taken in play order, so the draft, its issues and the progress
    // come out as if they were read one after another.
    const std::size_t window = std::size_t(std::max(1, QThread::idealThreadCount()));
    std::deque<QCoro::Task<FileRead>> reading;
    int started = 0;
    // Fills the window up again. With 8 processors and 20 files, files 1 to 8 start at once, and
    // file 9 starts after file 1 has been taken out.
    const auto startMore = [&] {
      while (started < total && reading.size() < window) {
        const QString path = candidate.audio[size_t(started)].path;
        reading.push_back(readFile(path, std::make_shared<audioingest::AudioIngestCancellationToken>(cancelled),
                                   withFingerprints));
        ++started;
      }
    };
    for (int i = 0; i < total; ++i) {
      const ScanFile& file = candidate.audio[size_t(i)];
      // The running reads are waited for before the throw, so none of them is left asking a cancel
      // token whose owner may be gone.
      if (cancelled()) {
        co_await drain(std::move(reading));
        throw BuildCancelled();
      }
      // Must run before front(): the window is at least 1 and file i is either started or next in
      // line, so the queue is not empty afterwards.
      startMore();
      QCoro::Task<FileRead> next = std::move(reading.front());
      reading.pop_front();
      FileRead read = co_await std::move(next);
      if (read.error) {
        // A probe stopped by the cancel may fail with an error of its own, which must end the
        // build and not be noted as a problem of the file.
        if (cancelled()) {
          co_await drain(std::move(reading));
          throw BuildCancelled();
        }
        // The message gets the bare file name, while the issue keeps the full path.
        const importerrors::ImportException error = importerrors::ImportException::from(read.error, storage::lastPathComponent(file.path));
        draft.issues.push_back({file.path, error.problem(), error.detail()});
      } else {
        // No error means the probe was set, so it can be taken without a check.
        draft.files.push_back({file, std::move(*read.probe), std::move(read.fingerprint)});
      }
      // A failed file counts as done too: with three files and the second unreadable, the calls
      // are still 1, 2 and 3 of 3.
      if (onProgress) onProgress(i + 1, total);
    }
    // One readable file is enough for a draft. When there is none, every file left an issue, so
    // front() exists and the first in play order is reported.
    if (draft.files.empty()) throw draft.issues.front().toException();
    if (!candidate.keepOrder) draft.files = orderWithTags(std::move(draft.files));
  } else {
    // Without probes the tag lookups below all find nothing, so the edits and the candidate's own
    // values decide, and the durations are 0.
    for (const ScanFile& file : candidate.audio) draft.files.push_back({file, std::nullopt, std::nullopt});
  }

  const auto& files = draft.files;
  // Counts the files that could be read, not those of the candidate.
  const int fileCount = int(files.size());
  // The placeholder check sits inside the getter, so "Unknown Album" in the first file does not
  // hide a real title in the second.
  const std::optional<QString> tagTitle = firstOf<QString>(files, [fileCount](const AudioProbe& p) {
    return usableTitle(text::trimmedOrNone(audioingest::bookTitleFromProbe(p, fileCount)));
  });
  // A blank edited title counts as no edit and falls back to the tag, then to the candidate, so an
  // edit cannot leave the book without a title.
  if (const std::optional<QString> edited = text::trimmedOrNone(candidate.editedTitle)) {
    draft.title = *edited;
  } else {
    draft.title = tagTitle.value_or(candidate.title);
  }
  const std::optional<QString> artist =
      firstOf<QString>(files, [](const AudioProbe& p) { return text::trimmedOrNone(p.author); });
  const auto [tagAuthor, tagNarrator] = splitAuthorNarrator(artist);
  // Here an edit that is present but blank does count: it clears the author even when a tag names
  // one. The narrator below works the same way.
  if (candidate.editedAuthor) {
    draft.author = text::trimmedOrNone(candidate.editedAuthor);
  } else {
    draft.author = tagAuthor ? tagAuthor : candidate.author;
  }
  if (candidate.editedNarrator) {
    // The order is the edit, a narrator tag, the second part of the artist tag, then the
    // candidate's own guess.
    draft.narrator = text::trimmedOrNone(candidate.editedNarrator);
  } else if (const auto narratorTag =
                 firstOf<QString>(files, [](const AudioProbe& p) { return text::trimmedOrNone(p.narrator); })) {
    draft.narrator = narratorTag;
  } else {
    draft.narrator = tagNarrator ? tagNarrator : candidate.narrator;
  }
  draft.genre = firstGenre(firstOf<QString>(files, [](const AudioProbe& p) { return p.genre; }));
  const std::optional<int> tagYear = firstOf<int>(files, [](const AudioProbe& p) { return p.year; });
  draft.releaseYear = tagYear ? tagYear : candidate.year;
  draft.synopsis = text::trimmedOrNone(firstOf<QString>(files, [](const AudioProbe& p) { return p.description; }));
  draft.chapters = chaptersOf(files, draft.title);
  // The book's length is the sum of its chapters, so this has to follow chaptersOf.
  for (const DraftChapter& chapter : draft.chapters) draft.durationMs += chapter.durationMs;
  // When the copy gives no cover, coverPath stays none and the search below goes on as if no
  // picture had been chosen.
  if (candidate.chosenCover && !candidate.chosenCover->isEmpty()) {
    draft.coverPath = services_.copyCoverFile(*candidate.chosenCover, draft.bookId);
  }
  if (!draft.coverPath) draft.coverPath = co_await chooseCover(candidate, files, probeFiles, draft.bookId);
  draft.inspected = probeFiles;
  co_return draft;
}

// Sorts indexes instead of the files themselves, with keys made from name, disc and track, then
// moves the files into the new order.
std::vector<DraftFile> BookDraftBuilder::orderWithTags(std::vector<DraftFile> files) const {
  if (files.size() < 2) return files;
  QStringList names;
  audioorder::TrackNumbers tagTracks;
  bool everyDisc = true;
  for (const DraftFile& f : files) {
    names << f.file.name;
    tagTracks.push_back(f.probe ? f.probe->trackNumber : std::nullopt);
    // Disc tags are used only when all files have one. With discs 1, 2 and none, the tags are
    // ignored for the whole book, since a partly tagged set would mix real discs with 0.
    if (!f.probe || !f.probe->discNumber) everyDisc = false;
  }
  const audioorder::TrackNumbers tracks = audioorder::resolveTrackNumbers(names, tagTracks);
  std::vector<audioorder::AudioOrderKey> keys;
  std::vector<size_t> order;
  for (size_t i = 0; i < files.size(); ++i) {
    const DraftFile& f = files[i];
    // A part number the scan gave the file beats the disc tag. The probe can be read here because
    // everyDisc is true only when each file has a probe with a disc number.
    const int disc = f.file.part != 0 ? f.file.part : (everyDisc ? *f.probe->discNumber : 0);
    keys.push_back({f.file.name, disc, tracks[i]});
    order.push_back(i);
  }
  const std::vector<size_t> sorted = audioorder::sortByAudioOrder(order, [&keys](size_t i) { return keys[i]; });
  std::vector<DraftFile> result;
  result.reserve(files.size());
  // The files are moved out, so an index may stand in `sorted` only once.
  for (size_t i : sorted) result.push_back(std::move(files[i]));
  return result;
}

// A single file is cut at its embedded chapters when it has two or more; otherwise there is one
// chapter per file. Each fileIndex is a place in `files`, so the files must be in their final
// order before this runs.
std::vector<DraftChapter> BookDraftBuilder::chaptersOf(const std::vector<DraftFile>& files,
                                                       const QString& title) const {
  std::vector<DraftChapter> chapters;
  if (files.size() == 1) {
    const DraftFile& only = files.front();
    // One embedded chapter divides nothing, so such a file is treated as a whole and takes the
    // book's title below.
    if (only.probe && only.probe->chapters.size() >= 2) {
      int number = 0;
      for (const audioingest::AudioProbeChapter& c : only.probe->chapters) {
        // Counts titled chapters as well, so a blank title between two named ones becomes "Chapter
        // 2".
        ++number;
        const QString name = c.title.trimmed();
        chapters.push_back({name.isEmpty() ? QStringLiteral("Chapter %1").arg(number) : name, c.endMs - c.startMs, 0,
                            c.startMs, c.endMs});
      }
      return chapters;
    }
    chapters.push_back({title, only.probe ? only.probe->durationMs : 0, 0, std::nullopt, std::nullopt});
    return chapters;
  }
  QStringList names;
  std::vector<std::optional<QString>> tagTitles;
  for (const DraftFile& f : files) {
    names << f.displayName();
    tagTitles.push_back(f.probe ? f.probe->title : std::nullopt);
  }
  const QStringList titles = audioingest::chapterTitlesForFiles(title, names, tagTitles);
  for (size_t i = 0; i < files.size(); ++i) {
    // The file name stands in when fewer titles than files came back.
    chapters.push_back({i < size_t(titles.size()) ? titles[qsizetype(i)] : names[qsizetype(i)],
                        files[i].probe ? files[i].probe->durationMs : 0, int(i), std::nullopt, std::nullopt});
  }
  return chapters;
}

// Tries the audio files and the folder in the order set by coverOrder, and turns to the second
// source only when the first gives nothing. The references belong to the caller, which must keep
// them alive while it awaits this.
QCoro::Task<std::optional<QString>> BookDraftBuilder::chooseCover(const ScanCandidate& candidate,
                                                                  const std::vector<DraftFile>& files, bool probed,
                                                                  QString bookId) const {
  // Captures by reference, so its task must be awaited before chooseCover ends, as both uses below
  // do.
  const auto embedded = [&]() -> QCoro::Task<std::optional<QString>> {
    if (!probed) co_return std::nullopt;
    // Looks at the first three files, not the first three covers: a picture found only in the
    // fourth is not used. A failed extraction moves on to the next file.
    for (size_t i = 0; i < files.size() && i < 3; ++i) {
      if (!files[i].probe || !files[i].probe->hasEmbeddedCover) continue;
      if (std::optional<QString> cover = co_await services_.extractEmbeddedCover(files[i].file.path, bookId)) {
        co_return cover;
      }
    }
    co_return std::nullopt;
  };
  const auto folder = [&]() -> std::optional<QString> {
    const std::optional<ScanFile> picture = pickCandidateCover(candidate);
    return picture ? services_.copyCoverFile(picture->path, bookId) : std::nullopt;
  };
  if (services_.coverOrder == CoverOrder::embeddedFirst) {
    if (std::optional<QString> cover = co_await embedded()) co_return cover;
    co_return folder();
  }
  if (std::optional<QString> cover = folder()) co_return cover;
  co_return co_await embedded();
}

// "Anna/Bert/Carl" gives the author "Anna" and the narrator "Bert, Carl". Empty parts are dropped,
// so "Anna/" has one part and stays whole, slash included, as the author.
std::pair<std::optional<QString>, std::optional<QString>> splitAuthorNarrator(const std::optional<QString>& text) {
  const std::optional<QString> trimmed = text::trimmedOrNone(text);
  if (!trimmed) return {std::nullopt, std::nullopt};
  QStringList parts;
  for (const QString& part : trimmed->split(QLatin1Char('/'))) {
    if (!part.trimmed().isEmpty()) parts << part.trimmed();
  }
  // A part under three characters suggests the slash belongs to a name: "Ab/Cd" stays one author.
  const bool allLongEnough = std::all_of(parts.begin(), parts.end(), [](const QString& p) { return p.size() >= 3; });
  if (parts.size() >= 2 && allLongEnough) return {parts.first(), parts.mid(1).join(QStringLiteral(", "))};
  return {trimmed, std::nullopt};
}

// Takes the picture with the lowest rank; on a tie the earlier one stays, because the comparison
// is strict.
std::optional<ScanFile> pickCandidateCover(const ScanCandidate& candidate) {
  std::optional<ScanFile> best;
  std::optional<int> bestRank;
  for (const ScanFile& image : candidate.images) {
    const std::optional<int> rank = audioingest::folderCoverRank(storage::lastPathComponent(image.path));
    if (rank && (!bestRank || *rank < *bestRank)) {
      best = image;
      bestRank = rank;
    }
  }
  if (best) return best;
  std::optional<ScanFile> only;
  int count = 0;
  for (const ScanFile& image : candidate.images) {
    if (audioingest::isCoverImageName(storage::lastPathComponent(image.path))) {
      only = image;
      ++count;
    }
  }
  // Without a ranked name, a lone picture is taken as the cover, but two or more give none, as
  // nothing tells which is meant.
  return count == 1 ? only : std::nullopt;
}

std::optional<QString> firstGenre(const std::optional<QString>& text) {
  const std::optional<QString> trimmed = text::trimmedOrNone(text);
  if (!trimmed) return std::nullopt;
  // A comma does not separate, so "Crime, Classic" stays one genre, while "Fantasy // Epic" gives
  // "Fantasy". Text that starts with a separator has an empty first part and gives none.
  static const QRegularExpression kSeparator(QStringLiteral("\\s*(?://|[/;])\\s*"));
  return text::trimmedOrNone(trimmed->split(kSeparator).first());
}

std::optional<QString> usableTitle(const std::optional<QString>& text) {
  const std::optional<QString> trimmed = text::trimmedOrNone(text);
  if (!trimmed) return std::nullopt;
  static const QStringList kPlaceholders{"unknown album", "unknown", "untitled", "audiobook", "album"};
  // Compares the whole title without regard to case: "Untitled" is dropped, "Untitled Stories" is
  // kept.
  if (kPlaceholders.contains(trimmed->toLower())) return std::nullopt;
  return trimmed;
}

}  // namespace vn::bookdraft
