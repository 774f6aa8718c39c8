// The chapter appender.
#include "desktop/services/book/add_chapters/chapter_appender.h"

#include "desktop/data/library/file_health_index.h"
#include "desktop/services/add/book_draft/audio_mime.h"
#include "desktop/services/add/import_preflight/import_preflight.h"
#include "desktop/services/add/import_scanner/import_scanner.h"
#include "desktop/services/add/import_settings/import_settings.h"
#include "shared/core/audio/audio_source_resolver.h"
#include "shared/core/audio_ingest/audio_file_names.h"
#include "shared/core/audio_ingest/audio_ingest_cancellation_token.h"
#include "shared/core/audio_ingest/audio_ingest_providers.h"
#include "shared/core/audio_ingest/audio_ingest_service.h"
#include "shared/core/audio_ingest/audio_probe.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/audio_source_dao.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/db/daos/chapter_append_dao.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/core/storage/path_name.h"
#include "shared/core/util/uuid/uuid_v4.h"
#include "shared/features/library/audio_order/audio_order.h"
#include "shared/features/library/import_errors/import_exception.h"
#include "shared/features/library_import/import_service.h"
#include "shared/features/library_import/os_file_info_provider.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace vn::addchapters {

namespace {

using importerrors::ImportException;
using importerrors::ImportProblem;
using importpreflight::StoragePlan;
using importscanner::ScanFile;

// Adds audio files to a book that is already in the library. append sorts the given paths by name,
// scans and preflights them, drops those the library already holds and writes the rest in runs,
// either referenced where they are or copied into the book. One list of skipped files passes
// through the steps and collects a reason for each file turned away. Failures that the user should
// read leave as AddChaptersException, and when earlier runs were already written the exception
// also carries how much was added. buildChapterAppender connects the class to the application's
// services.
const QString kStopped = QStringLiteral("Adding chapters was stopped.");
const QString kPhoneBusy = QStringLiteral(
    "This computer is still working on this book for your phone. Wait for it to finish, then edit the chapters.");
const QString kBookGone = QStringLiteral("This book is no longer in your library.");
const QString kOwnFilesMissing = QStringLiteral(
    "Some of this book's own files can't be found, so chapters can't be added to it yet. Find or restore those files "
    "first.");
// The kind stored with each referenced source and used again when append looks a path up. Both
// uses must agree, or files referenced earlier would not be found.
const QString kDesktopPath = QStringLiteral("desktop_path");

QString diskFullText(platform::VnPlatform platform) {
  return QStringLiteral("There isn't enough space on ") + platform::VnWords::thisComputer(platform) +
         QStringLiteral(" to copy those files into Varnolet. Free some space, or keep them where they are in Settings.");
}

// A stop is thrown as an ordinary failed problem with its own text, so it takes the same way out
// as other failures, including the report of a partial add.
[[noreturn]] void stop() { throw AddChaptersException(AddChaptersProblem::failed, kStopped); }

void throwIfCancelled(const std::shared_ptr<importscanner::ScanCancelToken>& cancel) {
  // A null token means the caller offers no way to stop, and the work goes on.
  if (cancel && cancel->cancelled()) stop();
}

// Path sets and maps here are keyed through this function, so "C:/A.mp3" and "c:/a.mp3" count as
// one file. A lookup with the raw path would miss its entry.
QString lower(const QString& text) { return text.toLower(); }

// Step 4: the kept paths, with the skips of the paths that are not audio.
QStringList classify(const QStringList& paths, std::vector<SkippedChapterFile>& skipped) {
  QStringList kept;
  QSet<QString> seen;
  for (const QString& given : paths) {
    const QString path = given.trimmed();
    // Blank paths and repeats vanish without a skip entry, so the user is not told about a file
    // that is being added anyway. The first spelling of a path is the one kept.
    if (path.isEmpty() || seen.contains(lower(path))) continue;
    seen.insert(lower(path));
    // Judged by the name alone; nothing is opened yet. A file with an audio name but unusable
    // content gets through and is caught when it is read or copied.
    switch (importscanner::bucketForName(storage::lastPathComponent(path))) {
      case importscanner::FileBucket::audio:
        kept << path;
        break;
      case importscanner::FileBucket::drm:
        skipped.push_back({path, ChapterSkip::protectedFile, std::nullopt});
        break;
      default:
        skipped.push_back({path, ChapterSkip::notAudio, std::nullopt});
        break;
    }
  }
  return kept;
}

struct Planned {
  std::vector<ScanFile> files;             // every scanned audio file, in natural order
  QHash<QString, StoragePlan> plans;       // by lower-cased path
  QHash<QString, ImportProblem> problems;  // by lower-cased path
};

// Steps 7 and 8 after the scan and preflight: the index of scanned files, the
// picked paths the scan did not return, and each file's plan and issue.
Planned planFiles(const importscanner::ScanResult& scan, const importpreflight::PreflightReport& report,
                  const importpreflight::ImportStorageSettings& settings, const QStringList& kept,
                  std::vector<SkippedChapterFile>& skipped) {
  Planned out;
  QSet<QString> scanned;
  for (const auto& candidate : scan.candidates) {
    const auto& check = report.checkFor(candidate);
    // The plan is decided per candidate and shared by its files, so files scanned as one group are
    // all copied or all left in place.
    const StoragePlan plan = importpreflight::decideStorage(candidate, check, settings);
    for (const ScanFile& file : candidate.audio) {
      scanned.insert(lower(file.path));
      out.plans.insert(lower(file.path), plan);
      out.files.push_back(file);
    }
    for (const auto& issue : check.issues) out.problems.insert(lower(issue.path), issue.problem);
  }
  for (const QString& path : kept) {
    // A picked path that the scan returned under no candidate is reported as not found instead of
    // being lost silently.
    if (!scanned.contains(lower(path))) skipped.push_back({path, ChapterSkip::notFound, std::nullopt});
  }
  // The scan returns files by candidate. Sorting them all together gives one natural order across
  // the candidates, and this becomes the order in which the chapters are added.
  std::stable_sort(out.files.begin(), out.files.end(), [](const ScanFile& a, const ScanFile& b) {
    return audioorder::compareAudioPaths(a.path, b.path) < 0;
  });
  return out;
}

// Example: "01.MP3" with 5000 bytes becomes "01.mp3|5000". The bar keeps name and size apart, so
// "a1" with size 23 differs from "a12" with size 3.
QString nameSizeKey(const QString& name, qint64 size) { return lower(name) + QLatin1Char('|') + QString::number(size); }

// The runs of consecutive files with the same plan.
std::vector<std::pair<bool, std::vector<ScanFile>>> runsOf(const std::vector<ScanFile>& files,
                                                           const QHash<QString, StoragePlan>& plans) {
  std::vector<std::pair<bool, std::vector<ScanFile>>> runs;
  for (const ScanFile& file : files) {
    const bool copies = plans.value(lower(file.path)).copies();
    // A new run starts when the way of storing changes: copy, copy, reference, copy makes three
    // runs. Putting all the copies together would need fewer writes but would break the natural
    // order of the chapters.
    if (runs.empty() || runs.back().first != copies) runs.push_back({copies, {}});
    runs.back().second.push_back(file);
  }
  return runs;
}

QString copyingText(std::size_t n) {
  return QStringLiteral("Copying ") + QString::number(n) + (n == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
}

QString chapterTitleOf(const std::optional<QString>& probeTitle, const QString& fileName, const QString& bookTitle) {
  const QString tag = probeTitle.value_or(QString()).trimmed();
  // A tag equal to the book's title says nothing about the chapter, so it is passed over and the
  // title is made from the file name instead.
  if (!tag.isEmpty() && tag.compare(bookTitle, Qt::CaseInsensitive) != 0) return tag;
  return audioingest::chapterTitlesForFiles(bookTitle, {fileName}, {std::nullopt}).value(0);
}

QStringList namesOf(const std::vector<ScanFile>& files) {
  QStringList names;
  for (const ScanFile& f : files) names << storage::lastPathComponent(f.path);
  return names;
}

}  // namespace

// ---- records ----

QString SkippedChapterFile::name() const { return storage::lastPathComponent(path); }

QString SkippedChapterFile::reasonText() const {
  switch (reason) {
    case ChapterSkip::protectedFile:
      return QStringLiteral("Copy-protected (DRM). Varnolet never removes copy protection.");
    case ChapterSkip::notAudio:
      return QStringLiteral("Not an audio file Varnolet can play.");
    case ChapterSkip::notFound:
      return QStringLiteral("Not there any more.");
    case ChapterSkip::empty:
      return QStringLiteral("The file is empty.");
    case ChapterSkip::unreadable:
      // The detail is the reason found while the file was being read; the general sentence stands
      // in when none was recorded.
      return detail.value_or(QStringLiteral("Could not be read as audio."));
    case ChapterSkip::alreadyInBook:
      return QStringLiteral("Already a chapter of this book.");
    case ChapterSkip::alreadyInLibrary:
      return QStringLiteral("Already in your library.");
    case ChapterSkip::sameContent:
      return QStringLiteral("Same audio as a chapter already in this book.");
  }
  return {};
}

AddChaptersException::AddChaptersException(AddChaptersProblem problem, QString message,
                                           std::vector<SkippedChapterFile> skipped)
    : std::runtime_error(message.toStdString()),
      problem_(problem),
      message_(std::move(message)),
      skipped_(std::move(skipped)) {}

AddChaptersException AddChaptersException::afterPartialAdd(int added, QStringList notAdded) const {
  // Works on a copy, so the problem, message and skipped files carry over and the exception it is
  // called on stays unchanged. A count above zero makes the controller refresh the book's views
  // even though the add failed.
  AddChaptersException copy = *this;
  copy.added_ = added;
  copy.notAdded_ = std::move(notAdded);
  return copy;
}

std::optional<double> AddChaptersProgress::fraction() const {
  // A total of 0 means the length of the step is unknown, which is how the looking and copying
  // steps report. Otherwise 1 of 4 gives 0.25, and the clamp keeps the value from 0 to 1.
  if (total <= 0) return std::nullopt;
  return std::clamp(double(done) / double(total), 0.0, 1.0);
}

QString nothingToAddText(const std::vector<SkippedChapterFile>& skipped) {
  // Has to come first: a test over an empty list is true for any reason, so an empty list would be
  // described as copy-protected files.
  if (skipped.empty()) return QStringLiteral("There was nothing to add.");
  const bool one = skipped.size() == 1;
  const auto all = [&](std::initializer_list<ChapterSkip> reasons) {
    return std::all_of(skipped.begin(), skipped.end(), [&](const SkippedChapterFile& f) {
      return std::find(reasons.begin(), reasons.end(), f.reason) != reasons.end();
    });
  };
  if (all({ChapterSkip::protectedFile})) {
    return one ? skipped[0].name() +
                     QStringLiteral(" is copy-protected (DRM), so Varnolet can't add it, and it never removes copy "
                                    "protection.")
               : QStringLiteral(
                     "Those files are copy-protected (DRM), so Varnolet can't add them, and it never removes copy "
                     "protection.");
  }
  // The two reasons may be mixed, since to the user both mean that the chapter is already there.
  if (all({ChapterSkip::alreadyInBook, ChapterSkip::sameContent})) {
    return one ? skipped[0].name() + QStringLiteral(" is already a chapter of this book.")
               : QStringLiteral("All of those files are already chapters of this book.");
  }
  // Several files with differing reasons get one general sentence. A single file gets its name and
  // its own reason.
  if (!one) return QStringLiteral("None of those files could be added.");
  return skipped[0].name() + QStringLiteral(" was not added. ") + skipped[0].reasonText();
}

// ---- the appender ----

struct ChapterAppender::Existing {
  // What the book already holds: paths in lower case, fingerprints exactly as stored, and name and
  // size keys for sources that have no fingerprint.
  QSet<QString> locators;
  QSet<QString> fingerprints;
  QSet<QString> nameSizes;
};

ChapterAppender::ChapterAppender(ChapterAppenderParts parts) : parts_(std::move(parts)) {}

QCoro::Task<void> ChapterAppender::refuseWhilePhoneJobLive(QString bookId) {
  // The question is optional; without it nothing is refused. append asks twice, because a phone
  // job can begin while the files are being scanned and checked.
  if (!parts_.phoneJobLive) co_return;
  QCoro::Task<bool> asking = parts_.phoneJobLive(bookId);
  const bool live = co_await std::move(asking);
  if (live) throw AddChaptersException(AddChaptersProblem::failed, kPhoneBusy);
}

// A new chapter has no transcript yet: the book is no longer transcribed
// through, whatever its flag said before the add.
QCoro::Task<void> ChapterAppender::followTranscript(QString bookId) {
  QCoro::Task<bool> reconciling = transcripts::reconcileTranscriptFlag(*parts_.books, std::move(bookId), parts_.sidecars);
  co_await std::move(reconciling);
}

QCoro::Task<ChapterAppender::Existing> ChapterAppender::existingSources(QString bookId) {
  const std::vector<db::BookChapter> chapters = co_await parts_.books->chaptersFor(bookId);
  QStringList ids;
  for (const db::BookChapter& c : chapters) {
    // Chapters cut from one container file share a source, so a book of 12 chapters may have a
    // single id here. Chapters without a source are passed over.
    if (c.audioSourceId && !c.audioSourceId->isEmpty() && !ids.contains(*c.audioSourceId)) ids << *c.audioSourceId;
  }
  Existing existing;
  for (const QString& id : ids) {
    const std::optional<db::AudioSourceRecord> source = co_await parts_.books->audioSources().findAudioSource(id);
    if (!source) continue;
    existing.locators.insert(lower(source->locator));
    // Name and size are a weaker sign than the content, so they count just for sources that were
    // never fingerprinted. A new file that matches a fingerprinted source in name and size is not
    // turned away here; appendInPlace compares its content.
    const bool printed = source->fingerprint && !source->fingerprint->isEmpty();
    if (printed) existing.fingerprints.insert(*source->fingerprint);
    if (source->sizeBytes && !printed) existing.nameSizes.insert(nameSizeKey(source->displayName, *source->sizeBytes));
  }
  co_return existing;
}

struct ChapterAppender::Accepted {
  ScanFile file;
  std::optional<QString> fingerprint;
  audioingest::AudioProbe probe;
};

namespace {

// The append inputs of the accepted files: one new source each, and its
// chapters (one, or one per container chapter).
std::vector<db::ReferencedChapterAppendInput> appendInputs(const QString& bookId, const QString& bookTitle,
                                                           const std::vector<ScanFile>& files,
                                                           const std::vector<std::optional<QString>>& fingerprints,
                                                           const std::vector<audioingest::AudioProbe>& probes,
                                                           const ChapterAppenderParts& parts) {
  // files, fingerprints and probes run in parallel: entry i of each describes the same file, so
  // the three must have equal length.
  QStringList names = namesOf(files);
  std::vector<std::optional<QString>> tags;
  for (const auto& probe : probes) tags.push_back(probe.title);
  // A single file is titled by itself, where a tag that repeats the book's title is ignored.
  // Several files are titled together from all their names and tags.
  const QStringList titles = files.size() == 1 ? QStringList{chapterTitleOf(probes[0].title, names[0], bookTitle)}
                                               : audioingest::chapterTitlesForFiles(bookTitle, names, tags);
  const QDateTime now = parts.now();
  std::vector<db::ReferencedChapterAppendInput> inputs;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const ScanFile& file = files[i];
    const audioingest::AudioProbe& probe = probes[i];
    db::AudioSourceRecordsCompanion::InsertOptions options;
    if (auto mime = bookdraft::audioMimeOf(file.path, probe.codecName, probe.formatName)) options.mimeType = mime;
    options.sizeBytes = std::optional<qint64>(file.size);
    // The revision is the file's modification time in milliseconds, written as text.
    options.revision = std::optional<QString>(QString::number(file.modified.toMSecsSinceEpoch()));
    if (fingerprints[i]) options.fingerprint = fingerprints[i];
    options.metadataInspected = true;
    db::ReferencedChapterAppendInput input;
    const QString sourceId = parts.newId();
    input.source = db::AudioSourceRecordsCompanion::insert(sourceId, kDesktopPath, file.path, names[int(i)], now, options);
    // With no marks or just one, the whole file becomes a single chapter, with no start or end set
    // and the probed length as its duration. With 12 marks it becomes 12 chapters that share one
    // source id.
    if (probe.chapters.size() < 2) {
      db::BookChaptersCompanion::InsertOptions chapter;
      chapter.audioSourceId = std::optional<QString>(sourceId);
      input.chapters.push_back(
          db::BookChaptersCompanion::insert(bookId, 0, titles.value(int(i)), names[int(i)], probe.durationMs, chapter));
    } else {
      for (std::size_t j = 0; j < probe.chapters.size(); ++j) {
        const auto& marks = probe.chapters[j];
        QString title = marks.title.trimmed();
        // Numbered within the file from 1, so a third mark without a title becomes "Chapter 3".
        if (title.isEmpty()) title = QStringLiteral("Chapter ") + QString::number(j + 1);
        db::BookChaptersCompanion::InsertOptions chapter;
        chapter.audioSourceId = std::optional<QString>(sourceId);
        chapter.startMs = marks.startMs;
        chapter.endMs = std::optional<qint64>(marks.endMs);
        input.chapters.push_back(db::BookChaptersCompanion::insert(bookId, 0, title, names[int(i)],
                                                                   marks.endMs - marks.startMs, chapter));
      }
    }
    inputs.push_back(std::move(input));
  }
  return inputs;
}

}  // namespace

QCoro::Task<int> ChapterAppender::appendInPlace(QString bookId, QString bookTitle, std::vector<ScanFile> run,
                                                const Existing& existing, std::vector<SkippedChapterFile>& skipped,
                                                std::shared_ptr<importscanner::ScanCancelToken> cancel,
                                                OnProgress report) {
  // Works in two phases: the whole run is read first and then written with one call. A stop or an
  // error during reading therefore leaves nothing of this run in the book.
  std::vector<ScanFile> files;
  std::vector<std::optional<QString>> prints;
  std::vector<audioingest::AudioProbe> probes;
  QSet<QString> seenPrints;
  const int n = int(run.size());
  for (int i = 0; i < n; ++i) {
    const ScanFile file = run[std::size_t(i)];
    throwIfCancelled(cancel);
    const QString name = storage::lastPathComponent(file.path);
    if (report) {
      report({QStringLiteral("Reading ") + QString::number(i + 1) + QStringLiteral(" of ") + QString::number(n) +
                  QStringLiteral(": ") + name,
              i + 1, n});
    }
    std::optional<audioingest::AudioProbe> probe;
    std::optional<QString> print;
    std::exception_ptr failure;
    try {
      // Passes the scan's cancel flag on to the ingest service, so a stop can also reach a probe
      // that is already running and not just the gap between two files.
      auto token = std::make_shared<audioingest::AudioIngestCancellationToken>(
          [cancel] { return cancel && cancel->cancelled(); });
      QCoro::Task<audioingest::AudioProbe> probing = parts_.ingest->probeInput(file.path, token);
      probe = co_await std::move(probing);
      QCoro::Task<std::optional<QString>> printing = parts_.fingerprint(file.path);
      print = co_await std::move(printing);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      // A probe that broke off because of a stop also arrives here as a failure. Testing the flag
      // first ends the run instead of listing the file as unreadable.
      throwIfCancelled(cancel);
      const ImportException reason = ImportException::from(failure, name);
      skipped.push_back({file.path, ChapterSkip::unreadable, reason.messageOn(parts_.platform)});
      continue;
    }
    // Catches audio already in the book under another name, and two equal files within this run,
    // of which the first is kept. A file for which no fingerprint could be made passes.
    if (print && (existing.fingerprints.contains(*print) || seenPrints.contains(*print))) {
      skipped.push_back({file.path, ChapterSkip::sameContent, std::nullopt});
      continue;
    }
    if (print) seenPrints.insert(*print);
    files.push_back(file);
    prints.push_back(print);
    probes.push_back(std::move(*probe));
  }
  if (files.empty()) co_return 0;
  std::vector<db::ReferencedChapterAppendInput> inputs = appendInputs(bookId, bookTitle, files, prints, probes, parts_);
  QStringList sourceIds;
  // The ids are noted before the inputs are moved into the call below, and stand in the same order
  // as files.
  for (const auto& input : inputs) sourceIds << input.source.id.value();
  const db::ReferencedChapterAppendResult written =
      co_await parts_.books->appends().appendReferencedFiles(bookId, std::move(inputs));
  int left = 0;
  for (int i = 0; i < sourceIds.size(); ++i) {
    // The write can decline sources and names them by id. Position i leads back to the file, so it
    // can be listed as already in the library.
    if (!written.skippedSourceIds.contains(sourceIds[i])) continue;
    ++left;
    skipped.push_back({files[std::size_t(i)].path, ChapterSkip::alreadyInLibrary, std::nullopt});
  }
  // Counts files, not chapters: 5 accepted with 1 declined gives 4.
  co_return int(files.size()) - left;
}

QCoro::Task<AddChaptersResult> ChapterAppender::append(QString bookId, QStringList paths,
                                                       std::shared_ptr<importscanner::ScanCancelToken> cancel,
                                                       OnProgress onProgress) {
  const std::optional<db::Book> book = co_await parts_.books->findById(bookId);
  // The book itself is checked before the picked files are looked at: it must exist, have no live
  // phone job and have its own files in place. A refusal at this point has changed nothing.
  if (!book) throw AddChaptersException(AddChaptersProblem::bookNotFound, kBookGone);
  QCoro::Task<void> phone = refuseWhilePhoneJobLive(bookId);
  co_await std::move(phone);
  QCoro::Task<bool> missing = parts_.ownFilesMissing(bookId);
  if (co_await std::move(missing)) throw AddChaptersException(AddChaptersProblem::bookFilesMissing, kOwnFilesMissing);

  std::vector<SkippedChapterFile> skipped;
  const QStringList kept = classify(paths, skipped);
  if (kept.isEmpty()) throw AddChaptersException(AddChaptersProblem::nothingToAdd, nothingToAddText(skipped), skipped);

  if (onProgress) onProgress({QStringLiteral("Looking at the files"), 0, 0});
  QCoro::Task<importscanner::ScanResult> scanning = parts_.scanner->scan(kept, cancel.get());
  const importscanner::ScanResult scan = co_await std::move(scanning);
  // Whatever a stopped scan returned is dropped here, before missing paths could be reported as
  // files that were not found.
  throwIfCancelled(cancel);

  // Read once and used both for the preflight's space check and for the final plans, so a setting
  // changed in between cannot make the two disagree.
  const importpreflight::ImportStorageSettings settings = parts_.storageSettings();
  importpreflight::StoragePlanFor planOf = [settings](const importscanner::ScanCandidate& candidate,
                                                      const importpreflight::CandidateCheck& check) {
    return importpreflight::decideStorage(candidate, check, settings);
  };
  QCoro::Task<importpreflight::PreflightReport> checking =
      parts_.preflight->check(scan.candidates, parts_.libraryFolder(), planOf);
  const importpreflight::PreflightReport report = co_await std::move(checking);
  const Planned planned = planFiles(scan, report, settings, kept, skipped);
  // Thrown before the first write, so a lack of space found by the preflight leaves the book as it
  // was.
  if (!report.enoughSpace()) throw AddChaptersException(AddChaptersProblem::diskFull, diskFullText(parts_.platform));

  QCoro::Task<Existing> reading = existingSources(bookId);
  const Existing existing = co_await std::move(reading);
  std::vector<ScanFile> toAdd;
  for (const ScanFile& file : planned.files) {
    const auto problem = planned.problems.find(lower(file.path));
    // Just the missing and empty findings turn a file away at this step. Files with other findings
    // go on and are judged when they are read or copied.
    if (problem != planned.problems.end() && *problem == ImportProblem::missing) {
      skipped.push_back({file.path, ChapterSkip::notFound, std::nullopt});
      continue;
    }
    if (problem != planned.problems.end() && *problem == ImportProblem::empty) {
      skipped.push_back({file.path, ChapterSkip::empty, std::nullopt});
      continue;
    }
    const QString name = storage::lastPathComponent(file.path);
    // Either sign is enough: the same path, or the same name and size as a source without a
    // fingerprint.
    if (existing.locators.contains(lower(file.path)) || existing.nameSizes.contains(nameSizeKey(name, file.size))) {
      skipped.push_back({file.path, ChapterSkip::alreadyInBook, std::nullopt});
      continue;
    }
    // Asked after the test against this book, so a file that is already one of its chapters gets
    // the closer reason. What is found here is referenced somewhere else in the library.
    const auto elsewhere = co_await parts_.books->audioSources().findAudioSourceByReference(file.path, kDesktopPath);
    if (elsewhere) {
      skipped.push_back({file.path, ChapterSkip::alreadyInLibrary, std::nullopt});
      continue;
    }
    toAdd.push_back(file);
  }

  int added = 0;
  int copied = 0;
  qint64 before = 0;
  if (!toAdd.empty()) {
    // Time has passed since the first question, so it is repeated right before the first write.
    QCoro::Task<void> again = refuseWhilePhoneJobLive(bookId);
    co_await std::move(again);
    const std::vector<db::BookChapter> rows = co_await parts_.books->chaptersFor(bookId);
    // The number of chapters before the first run. Comparing with it later shows what was really
    // written, whichever way the runs were stored.
    before = qint64(rows.size());
    const auto runs = runsOf(toAdd, planned.plans);
    for (std::size_t r = 0; r < runs.size(); ++r) {
      const bool copies = runs[r].first;
      const std::vector<ScanFile>& run = runs[r].second;
      // The failure is carried out of the handler because a coroutine cannot await inside a catch
      // block, and the partial report below needs to read the book again.
      std::optional<AddChaptersException> failure;
      try {
        throwIfCancelled(cancel);
        if (copies) {
          if (onProgress) onProgress({copyingText(run.size()), 0, 0});
          std::exception_ptr copyError;
          try {
            QStringList files;
            for (const ScanFile& f : run) files << f.path;
            QCoro::Task<void> copying = parts_.copyIntoBook(bookId, files);
            co_await std::move(copying);
          } catch (...) {
            copyError = std::current_exception();
          }
          if (copyError) {
            // A copy run is handed over as a whole, so an error in it is described with the name
            // of the run's first file.
            const ImportException reason = ImportException::from(copyError, storage::lastPathComponent(run[0].path));
            throw AddChaptersException(
                reason.problem() == ImportProblem::diskFull ? AddChaptersProblem::diskFull : AddChaptersProblem::failed,
                reason.messageOn(parts_.platform));
          }
          // Counts files at first; the chapter count replaces it at the end when the book has
          // grown.
          added += int(run.size());
          copied += int(run.size());
        } else {
          QCoro::Task<int> writing = appendInPlace(bookId, book->title, run, existing, skipped, cancel, onProgress);
          added += co_await std::move(writing);
        }
      } catch (const AddChaptersException& e) {
        failure = e;
      }
      if (failure) {
        // Earlier runs stay written: say so, and which files were not added.
        const std::vector<db::BookChapter> rows = co_await parts_.books->chaptersFor(bookId);
        const qint64 now = qint64(rows.size());
        // When the book has not grown, the failure goes out as it is. If it went from 10 to 14
        // chapters before the second run failed, the exception reports 4 added.
        if (now <= before) throw *failure;
        QCoro::Task<void> following = followTranscript(bookId);
        co_await std::move(following);
        QStringList notAdded;
        // Begins with the run that failed, so its files are listed as not added together with
        // those of the runs that were never tried.
        for (std::size_t later = r; later < runs.size(); ++later) notAdded += namesOf(runs[later].second);
        throw failure->afterPartialAdd(int(now - before), notAdded);
      }
    }
  }
  // Reached when each file was turned away, whether above or inside a run; the message is built
  // from the collected reasons.
  if (added == 0) throw AddChaptersException(AddChaptersProblem::nothingToAdd, nothingToAddText(skipped), skipped);
  const std::vector<db::BookChapter> rows = co_await parts_.books->chaptersFor(bookId);
  const qint64 after = qint64(rows.size());
  QCoro::Task<void> following = followTranscript(bookId);
  co_await std::move(following);
  AddChaptersResult result;
  // Prefers chapters to files: one container file with 12 marks takes a book from 3 to 15 rows and
  // reports 12. If the number of rows did not rise, the file count is used.
  result.added = after > before ? int(after - before) : added;
  result.skipped = std::move(skipped);
  result.copied = copied;
  co_return result;
}

std::shared_ptr<ChapterAppender> buildChapterAppender(services::Registry& registry, bookmanage::PhoneJobLive phoneJobLive) {
  // The functions below keep this plain pointer and read from it when they are called, so the
  // registry must outlive the appender.
  services::Registry* reg = &registry;
  ChapterAppenderParts parts;
  std::shared_ptr<db::AppDatabase> database = registry.read(db::databaseProvider);
  parts.books = registry.read(db::bookDaoProvider);
  std::shared_ptr<storage::AppPaths> paths = registry.read(storage::appPathsProvider);
  parts.scanner = std::make_shared<importscanner::ImportScanner>(importscanner::ioScanFileSystemOf(paths));
  parts.preflight = std::make_shared<importpreflight::ImportPreflight>(registry.read(libraryimport::osFileInfoProvider));
  parts.ingest = registry.read(audioingest::audioIngestServiceProvider);
  // Runs at each add, so a changed setting takes effect with the next one. A choice never stored
  // counts as false, and without a settings store the structure's own defaults apply.
  parts.storageSettings = [reg] {
    importpreflight::ImportStorageSettings settings;
    if (auto store = reg->read(importsettings::importPrefsProvider)) {
      settings.copyFolders = store->getBool(QString::fromLatin1(importsettings::kCopyFoldersKey)).value_or(false);
      settings.copyFiles = store->getBool(QString::fromLatin1(importsettings::kCopyFilesKey)).value_or(false);
    }
    return settings;
  };
  parts.libraryFolder = [paths] { return paths->books(); };
  parts.sidecars = transcripts::TranscriptSidecars::standard(paths);
  // A health index of its own, so the check publishes nothing to the screens.
  auto health = std::make_shared<desktoplibrary::FileHealthIndex>(
      database.get(), desktoplibrary::FileHealthIndex::ExistsProbe{},
      desktoplibrary::FileHealthIndex::resolveIn(registry.read(storage::appPathsProvider)));
  // The database is captured although the body never names it: the health index was given a plain
  // pointer to it, and this keeps the database alive as long as the check can run.
  parts.ownFilesMissing = [health, database](QString bookId) -> QCoro::Task<bool> {
    QCoro::Task<std::map<QString, desktoplibrary::FileState>> checking = health->checkIds(QStringList{bookId});
    const auto states = co_await std::move(checking);
    const auto it = states.find(bookId);
    // A book for which the check returns no state does not count as missing, so the add goes on.
    co_return it != states.end() && it->second == desktoplibrary::FileState::missing;
  };
  parts.copyIntoBook = [reg](QString bookId, QStringList files) -> QCoro::Task<void> {
    auto imports = reg->read(libraryimport::importServiceProvider);
    QCoro::Task<void> appending = imports->appendToBook(std::move(bookId), std::move(files));
    co_await std::move(appending);
  };
  // May be empty, in which case the appender never refuses because of a phone job.
  parts.phoneJobLive = std::move(phoneJobLive);
  parts.fingerprint = [](QString path) { return audio::AudioSourceResolver::fingerprintFile(std::move(path)); };
  parts.newId = [] { return uuid::uuidV4(); };
  parts.now = [] { return QDateTime::currentDateTime(); };
  parts.platform = registry.read(platform::vnPlatformProvider);
  return std::make_shared<ChapterAppender>(std::move(parts));
}

}  // namespace vn::addchapters
