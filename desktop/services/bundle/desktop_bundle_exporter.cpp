// Planning, checking and writing a book's bundle, and the outcome of it.
#include "desktop/services/bundle/desktop_bundle_exporter.h"

#include "desktop/data/library/library_providers.h"
#include "desktop/data/phone/jobs/book_matcher.h"
#include "desktop/data/phone/jobs/desktop_engine_language.h"
#include "desktop/data/phone/jobs/phone_paths.h"
#include "desktop/data/phone/jobs/producer_provenance.h"
#include "desktop/data/phone/jobs/pull_errors.h"
#include "desktop/data/repositories/app_providers.h"
#include "desktop/data/repositories/mock_library.h"
#include "desktop/services/bundle/stored_phone_jobs.h"
#include "shared/core/audio/chapter_timeline.h"
#include "shared/core/audio/transcript_offset/transcript_offset_origin.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/library_sync/book_identity.h"
#include "shared/core/library_sync/bundle_export/bundle_export_parts.h"
#include "shared/core/platform/file_system_error.h"
#include "shared/core/platform/free_disk_space.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/core/storage/book_lifecycle_lock.h"
#include "shared/core/storage/book_lifecycle_lock_provider.h"
#include "shared/core/storage/path_name.h"
#include "shared/core/sync/app_version.h"
#include "shared/core/sync/atomic_replace.h"
#include "shared/core/sync/bundle/bundle_file_io.h"
#include "shared/core/sync/bundle/bundle_paths.h"
#include "shared/core/sync/bundle/bundle_worker.h"
#include "shared/core/sync/canonical_json.h"
#include "shared/core/sync/transcript_normalise.h"
#include "shared/core/sync/wire_patterns.h"
#include "shared/core/transcripts/transcript_coverage.h"
#include "shared/core/transcripts/transcript_validity.h"
#include "shared/core/util/async/worker_task.h"
#include "shared/core/util/capped_json/capped_json.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <set>
#include <stdexcept>

namespace vn::bundle {

namespace {

using sync::BundlePart;
using sync::BundleWritePlan;

const QString kExportTag = QStringLiteral("bundle.export");
// Largest difference allowed between a coverage's total and the chapter's length. For a chapter of
// 600000 ms, a coverage total of 600100 still passes and 600101 does not.
constexpr qint64 kTranscriptFitMs = 100;
// 64 MiB, that is 67108864 bytes. The cap holds for the coverage file as well as the transcript,
// since readJsonObject reads both.
constexpr qint64 kMaxTranscriptBytes = 64LL * 1024 * 1024;

void logFailure(std::exception_ptr error) {
  diagnostics::AppLog::error(kExportTag, DesktopBundleExportFailure(diagnostics::AppLog::errorTypeName(error)));
}

// An empty function means the work cannot be cancelled, which is how planFor calls the plan. The
// throw unwinds every awaiting step up to exportBook, where it becomes the silent outcome.
void stopIf(const std::function<bool()>& cancelled) {
  if (cancelled && cancelled()) throw sync::BundleCancelled();
}

// Plain values for one chapter's check, so the worker can run it without touching the matcher or
// the planned book.
struct TranscriptCandidate {
  QString entry;
  QString chapterId;
  QString coveragePath;
  QString transcriptPath;
  qint64 durationMs = 0;
};

// Returns whatever JSON value the file holds, not only an object, so a caller that needs an object
// has to test for it. A file that cannot be opened and one that cannot be parsed both come back as
// none.
std::optional<nlohmann::ordered_json> readJsonObject(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // One byte more than the cap is asked for, so a file that is too large shows up as longer than
  // maxBytes. Reading exactly the cap would make it look like a file of the allowed size that is
  // cut off at the end.
  const QByteArray bytes = file.read(kMaxTranscriptBytes + 1);
  cappedjson::JsonCaps caps;
  caps.maxBytes = kMaxTranscriptBytes;
  auto read = cappedjson::readCappedOrderedJson(bytes, caps);
  if (!read.ok()) return std::nullopt;
  return std::move(read.value);
}

// A chapter transcript travels only when its coverage proves it complete for
// this chapter's length and the file is a valid transcript of that length.
std::optional<BundlePart> checkedTranscript(const TranscriptCandidate& candidate) {
  // Every doubt ends in none, and so does anything thrown while the JSON is taken apart. One
  // damaged transcript leaves its own chapter without one and does not stop the export.
  try {
    const auto coverageJson = readJsonObject(candidate.coveragePath);
    if (!coverageJson || !coverageJson->is_object()) return std::nullopt;
    const auto coverage = transcripts::TranscriptCoverage::fromJson(*coverageJson);
    // The coverage is tested first because it is enough to rule a chapter out before the
    // transcript itself is read and parsed.
    if (!coverage.isComplete() || std::llabs(coverage.totalMs - candidate.durationMs) > kTranscriptFitMs) {
      return std::nullopt;
    }
    // Size and time are taken before the content is read. If the file is replaced during or after
    // the check, the part still describes the earlier file, and the difference can be noticed
    // later.
    const auto status = sync::bundleio::statusOf(candidate.transcriptPath);
    if (!status || !status->regular) return std::nullopt;
    const auto transcript = readJsonObject(candidate.transcriptPath);
    if (!transcript || !transcripts::isTranscriptPayloadValid(*transcript, candidate.durationMs)) return std::nullopt;
    BundlePart part;
    part.path = candidate.entry;
    part.role = QStringLiteral("transcript");
    part.srcPath = candidate.transcriptPath;
    part.size = status->size;
    part.mtimeMs = status->mtimeMs;
    part.chapterId = candidate.chapterId;
    // A coverage can be complete and still have holes, so the part carries that mark along instead
    // of being refused.
    part.holed = coverage.hasHoles();
    part.provenance = coverage.provenance;
    return part;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// One entry for each part, in the same order, with missing ones kept as none. Dropping them would
// hide from planProducer that some transcript has no known origin.
std::vector<std::optional<sync::TranscriptProvenance>> provenancesOf(const std::vector<BundlePart>& parts) {
  std::vector<std::optional<sync::TranscriptProvenance>> out;
  for (const BundlePart& part : parts) out.push_back(part.provenance);
  return out;
}

// An absent text stays absent and does not become an empty string.
std::optional<QString> cutOptional(const std::optional<QString>& text, int max) {
  if (!text) return std::nullopt;
  return sync::cutBundleText(*text, max);
}

// QString::size() counts UTF-16 units, so a character outside the basic plane, such as most emoji,
// counts as two there and as one here.
qint64 codePoints(const QString& text) { return text.toUcs4().size(); }

// Compares the cleaned path text only. Links are not followed and letter case counts, so two
// spellings of one file can differ.
bool pathIs(const QString& a, const QString& b) { return QDir::cleanPath(a) == QDir::cleanPath(b); }

// The failure text of an error the plan did not expect, once writing began
// when `writing` is set.
QString failureText(std::exception_ptr error, bool writing, const QString& destination) {
  try {
    std::rethrow_exception(error);
  } catch (const platform::FileSystemError& e) {
    // The advice about the drive or folder fits only when the error is about the destination or
    // its ".part" file. An access error on one of the book's own audio files must not tell the
    // user to pick another folder.
    const bool ours = pathIs(e.path(), destination) || pathIs(e.path(), destination + QStringLiteral(".part"));
    if (writing && ours && e.osError()) {
      if (sync::isFileTooLarge(e)) return exportcopy::kTooLarge;
      if (sync::isNoSpace(e)) return exportcopy::kNoSpace;
      if (platform::isAccessDenied(*e.osError())) return exportcopy::kAccessDenied;
    }
  } catch (const sync::BundleSourceChanged&) {
    // Only a change noticed during the write gets the "changed" text. Before that it falls through
    // to the general one.
    if (writing) return exportcopy::kChanged;
  } catch (...) {
  }
  // Reached by everything without a text of its own. The cases above return earlier and so are not
  // logged.
  logFailure(error);
  return exportcopy::kCouldNotExport;
}

}  // namespace

// One unknown transcript makes the whole answer unknown, even if all others agree. Provenances
// naming {a} and {a} give "a", {a} and {b} give "mixed", and {a} with a missing one gives
// "unknown".
QString bundleWhisperModelOf(const std::vector<std::optional<sync::TranscriptProvenance>>& provenances) {
  std::set<QString> models;
  for (const auto& provenance : provenances) {
    if (!provenance || !provenance->models || provenance->models->isEmpty()) return QStringLiteral("unknown");
    for (const QString& model : *provenance->models) models.insert(model);
  }
  // Only an empty input gets here with no models, because the loop has already returned for any
  // entry that names none.
  if (models.empty()) return QStringLiteral("unknown");
  if (models.size() == 1) return *models.begin();
  return QStringLiteral("mixed");
}

QCoro::Task<void> writeBundleInWorker(BundleWritePlan plan, QString file, ExportProgress onProgress, CancelSignal cancel) {
  // The job owns the plan and the file name, so nothing in the worker refers back to this
  // coroutine's parameters. Cancelling and progress both go through the worker's context.
  std::function<void(sync::BundleWorkerContext&)> job = [plan = std::move(plan), file](sync::BundleWorkerContext& context) {
    sync::writeBundle(plan, file, context.cancelTest(), context.progressCallback());
  };
  QCoro::Task<void> run = sync::runBundleWorker<void>(std::move(job), cancel, std::move(onProgress));
  co_await std::move(run);
}

// The lock table is the one service checked here. The function members may be left empty, since
// each use tests for that and has a fallback or leaves its detail out, but dao and paths are used
// without a test.
DesktopBundleExporter::DesktopBundleExporter(DesktopBundleExporterServices services) : services_(std::move(services)) {
  if (!services_.locks) throw std::invalid_argument("DesktopBundleExporter needs the per-book lock table");
}

// Only the planning runs as the lock's action. exportBook starts the write after this has
// returned, so the book's files can change between the plan and the write.
QCoro::Task<BundleWritePlan> DesktopBundleExporter::planLocked(QString bookId, QString bundleId,
                                                               std::function<bool()> cancelled) {
  // The action is a plain lambda that returns the task of plan(), which copies its arguments into
  // its own frame. It keeps only a bare pointer to the exporter, so the exporter must live until
  // the task is done.
  std::function<QCoro::Task<BundleWritePlan>()> action = [this, bookId, bundleId, cancelled] {
    return plan(bookId, bundleId, cancelled);
  };
  QCoro::Task<BundleWritePlan> locked = services_.locks->run<BundleWritePlan>(bookId, std::move(action));
  co_return co_await std::move(locked);
}

namespace {

// The book as it stands: its row, its chapters and how they map to the wire.
struct PlannedBook {
  // wire holds the chapters of pcChapters in the same order, so entry i of both is the same
  // chapter. pcChapters adds the local chapter index, which the transcript lookup and the held
  // offset need.
  db::Book book;
  std::vector<db::BookChapter> rows;
  std::vector<phoneengine::PcChapter> pcChapters;
  std::vector<sync::WireChapter> wire;
  sync::WireTopology topology;
};

// Both lists grow together, one entry per audio file, so a type shared by several files appears
// once for each of them.
struct PlannedAudio {
  std::vector<BundlePart> parts;
  QStringList mimes;
};

QCoro::Task<PlannedBook> readPlannedBook(const std::shared_ptr<db::BookDao>& dao, phoneengine::BookMatcher& matcher,
                                         QString bookId) {
  QCoro::Task<std::optional<db::Book>> finding = dao->findById(bookId);
  std::optional<db::Book> book = co_await std::move(finding);
  // The only refusal marked as gone. planFor reports it as "gone", while a book that exists
  // without chapters is reported as one to try again.
  if (!book) throw BundleExportRefused(exportcopy::kCouldNotExport, true);
  QCoro::Task<std::vector<db::BookChapter>> loading = dao->chaptersFor(bookId);
  std::vector<db::BookChapter> rows = co_await std::move(loading);
  QCoro::Task<std::vector<phoneengine::PcChapter>> chaptering = matcher.pcChaptersOf(bookId);
  std::vector<phoneengine::PcChapter> pcChapters = co_await std::move(chaptering);
  if (pcChapters.empty()) throw BundleExportRefused(exportcopy::kCouldNotExport, false);
  std::vector<sync::WireChapter> wire;
  for (const auto& chapter : pcChapters) wire.push_back(chapter.chapter);
  // The topology comes from the database rows and the book's length, not from the wire chapters
  // built above.
  const sync::WireTopology topology = sync::wireTopologyOf(*matcher.paths(), rows, book->durationMs);
  co_return PlannedBook{std::move(*book), std::move(rows), std::move(pcChapters), std::move(wire), topology};
}

// Every audio file as a part; a format or a layout the bundle cannot hold
// refuses the export.
QCoro::Task<PlannedAudio> planAudio(phoneengine::BookMatcher& matcher, const PlannedBook& planned, QString bookId,
                                    const std::function<bool()>& cancelled) {
  PlannedAudio audio;
  QCoro::Task<std::vector<phoneengine::MatcherAudioFile>> listing = matcher.audioFilesOf(bookId);
  const std::vector<phoneengine::MatcherAudioFile> audioFiles = co_await std::move(listing);
  const sync::BundleEntryPaths entries(planned.wire, planned.topology);
  for (const auto& file : audioFiles) {
    stopIf(cancelled);
    // The type is judged by the file's extension alone; the content is not looked at.
    const auto mime = sync::mimeForBundleExtension(storage::pathExtension(file.path));
    if (!mime) throw BundleExportRefused(exportcopy::kAudioFormat, false);
    sync::BundleEntryFields fields;
    fields.fileId = file.fileId;
    fields.mime = *mime;
    const auto entry = entries.pathFor(QStringLiteral("audio"), fields);
    // Audio without a place in the bundle stops the whole export, unlike a transcript, which is
    // just left out in planTranscripts.
    if (!entry) throw BundleExportRefused(exportcopy::kLayout, false);
    BundlePart part = BundlePart::onDisk(*entry, QStringLiteral("audio"), file.path);
    part.fileId = file.fileId;
    part.mime = *mime;
    audio.parts.push_back(std::move(part));
    audio.mimes.push_back(*mime);
  }
  co_return audio;
}

// The chapter transcripts that pass their check, checked in a worker.
QCoro::Task<std::vector<BundlePart>> planTranscripts(phoneengine::BookMatcher& matcher, const PlannedBook& planned,
                                                     QString bookId, const std::function<bool()>& cancelled) {
  std::vector<TranscriptCandidate> candidates;
  std::vector<int> indices;
  // Local chapter indices, not wire ids: the matcher looks up files by index, while the bundle's
  // entries are named by wire id.
  for (const auto& chapter : planned.pcChapters) indices.push_back(chapter.chapterIndex);
  QCoro::Task<std::optional<std::map<int, phoneengine::BookMatcher::ChapterFiles>>> finding =
      matcher.chapterFilesOf(bookId, std::move(indices));
  const auto files = co_await std::move(finding);
  stopIf(cancelled);
  const sync::BundleEntryPaths entries(planned.wire, planned.topology);
  for (const auto& chapter : planned.pcChapters) {
    stopIf(cancelled);
    // With no files found or a chapter length below 1 ms, there is nothing the transcript could be
    // checked against, so the chapter goes without one.
    if (!files || chapter.chapter.durationMs < 1) continue;
    sync::BundleEntryFields fields;
    fields.chapterId = chapter.chapter.chapterId;
    const auto entry = entries.pathFor(QStringLiteral("transcript"), fields);
    if (!entry) continue;
    // Relies on the matcher returning an entry for each index asked for above, because at() throws
    // for a missing key.
    const auto& found = files->at(chapter.chapterIndex);
    candidates.push_back({*entry, chapter.chapter.chapterId, found.sidecar, found.transcript, chapter.chapter.durationMs});
  }
  stopIf(cancelled);
  // Nothing to check, so no worker is started.
  if (candidates.empty()) co_return std::vector<BundlePart>{};
  // The worker gets its own copy of the candidates. The checks do not look at the cancel signal,
  // so a cancel during them takes effect when plan() tests it afterwards.
  QCoro::Task<std::vector<BundlePart>> checking = async::onWorker([candidates] {
    std::vector<BundlePart> passed;
    for (const auto& candidate : candidates) {
      if (auto part = checkedTranscript(candidate)) passed.push_back(std::move(*part));
    }
    return passed;
  });
  co_return co_await std::move(checking);
}

// The transcript part of the chapter the held offset was set on, if it
// travels.
const BundlePart* heldOffsetPart(const PlannedBook& planned, const std::vector<BundlePart>& transcriptParts, qint64 chapter) {
  // Goes from the local index to the wire chapter id and from there to the part. The pointer leads
  // into transcriptParts, so it holds only while that vector stays alive and unchanged. Null means
  // the chapter is unknown or its transcript does not travel.
  const BundlePart* part = nullptr;
  for (const auto& pcChapter : planned.pcChapters) {
    if (pcChapter.chapterIndex != chapter) continue;
    for (const BundlePart& candidate : transcriptParts) {
      if (candidate.chapterId == pcChapter.chapter.chapterId) part = &candidate;
    }
  }
  return part;
}

// The held transcript offset travels only while the transcript it was set
// against is still the one that travels; any failure leaves it out.
QCoro::Task<std::optional<sync::BundleTranscriptOffset>> planTranscriptOffset(
    const DesktopBundleExporterServices& services, const PlannedBook& planned,
    const std::vector<BundlePart>& transcriptParts, QString bookId) {
  // An offset has no meaning without a transcript, so neither the held offset nor any file is read
  // when none travels.
  if (transcriptParts.empty() || !services.heldTranscriptOffset) co_return std::nullopt;
  try {
    const auto held = services.heldTranscriptOffset(bookId);
    if (!held) co_return std::nullopt;
    const BundlePart* part = heldOffsetPart(planned, transcriptParts, held->origin.chapter);
    if (!part) co_return std::nullopt;
    // srcPath and chapterId can be read without a test, because checkedTranscript sets both on
    // every part it returns.
    QCoro::Task<std::vector<ebook::WordTiming>> reading = transcriptWordsOf(*part->srcPath);
    const auto words = co_await std::move(reading);
    // The held stamp and word count are compared with the words read from the file now. A
    // transcript made anew since the offset was set fails here, and its offset stays behind.
    if (!transcriptoffset::transcriptOffsetHolds(words, held->origin.stamp, held->origin.words)) co_return std::nullopt;
    QCoro::Task<std::optional<sync::TranscriptStamp>> stamping = sync::transcriptFileStamp(*part->srcPath);
    const auto stamp = co_await std::move(stamping);
    if (!stamp) co_return std::nullopt;
    // The stamp and word count sent are those just taken from the travelling file, not the held
    // ones, while the offset, in milliseconds, and the speed come from the held record.
    co_return sync::BundleTranscriptOffset{held->offsetMs, *part->chapterId, stamp->stamp, stamp->words,
                                           held->origin.speed};
  } catch (...) {
    // The offset is an extra, so its failure is logged and the export goes on without it.
    logFailure(std::current_exception());
  }
  co_return std::nullopt;
}

std::optional<sync::BundleEbookOffset> planEbookOffset(const DesktopBundleExporterServices& services,
                                                       const sync::BundleCoverAndEbook& extras, const QString& bookId) {
  // The offset shifts narration against the e-book's alignment, so it needs an e-book that travels
  // and is aligned.
  if (!extras.ebook || !extras.ebook->aligned || !services.heldEbookOffset) return std::nullopt;
  try {
    // The sync hash goes along with the offset, so the pair states which alignment it belongs to.
    if (const auto held = services.heldEbookOffset(bookId)) return sync::BundleEbookOffset{held->offsetMs, held->syncSha256};
  } catch (...) {
    logFailure(std::current_exception());
  }
  return std::nullopt;
}

// The identity the phone knows the book by, else the one its files give.
QCoro::Task<std::optional<sync::WireIdentity>> planIdentity(const DesktopBundleExporterServices& services,
                                                           phoneengine::BookMatcher& matcher, QString bookId) {
  // Without a folder for the phone's jobs, the identity comes straight from the book's files.
  const QString phoneDir = services.phoneJobsDir ? services.phoneJobsDir() : QString();
  if (!phoneDir.isEmpty()) {
    QCoro::Task<StoredPhoneJobs> readingJobs = readStoredPhoneJobs(phoneDir);
    const StoredPhoneJobs stored = co_await std::move(readingJobs);
    // The first alias of this book with an accepted scheme wins. Aliases with another scheme are
    // passed over, and the search goes on.
    for (const IdentityAlias& alias : stored.aliases) {
      if (alias.desktopBookId != bookId) continue;
      if (alias.scheme == QLatin1String("src1") || alias.scheme == QLatin1String("src-multi1")) {
        co_return sync::WireIdentity{alias.scheme, alias.value};
      }
    }
  }
  // This may still give none, in which case the bundle is written without an identity.
  QCoro::Task<std::optional<sync::WireIdentity>> identifying = matcher.identityOf(bookId);
  co_return co_await std::move(identifying);
}

// Who made the transcripts, when any travel.
std::optional<sync::Producer> planProducer(const DesktopBundleExporterServices& services,
                                           const std::vector<BundlePart>& transcriptParts, const QString& appVersion) {
  if (transcriptParts.empty()) return std::nullopt;
  const auto provenances = provenancesOf(transcriptParts);
  sync::Producer made;
  made.app = QString::fromLatin1(sync::kDesktopAppName);
  made.appVersion = appVersion;
  // The same provenances feed both the single model name and the fuller provenance below, so the
  // two agree.
  made.whisperModel = bundleWhisperModelOf(provenances);
  made.timingVersion = sync::BundleManifest::kTimingVersion;
  // A combined provenance is built only if every travelling transcript has one. With three
  // transcripts of which one has none, the defaults are sent instead, so the two known ones do not
  // speak for the third.
  const bool allHave = std::all_of(provenances.begin(), provenances.end(), [](const auto& p) { return p.has_value(); });
  const QString language = services.transcriptionLanguage ? services.transcriptionLanguage() : QStringLiteral("en");
  made.provenance = allHave ? phoneengine::desktopProducerProvenance(provenances, language, made.whisperModel)
                            : sync::TranscriptProvenance{}.withDefaults();
  return made;
}

sync::BundleBook bundleBookOf(const DesktopBundleExporterServices& services, const PlannedBook& planned,
                              const QString& bookId) {
  const db::Book& book = planned.book;
  // The record leaves identity unset; plan() fills it in afterwards.
  sync::BundleBook record;
  // Trimmed before it is cut, so blanks at the front do not use up the 500.
  record.title = sync::cutBundleText(book.title.trimmed(), 500);
  record.author = cutOptional(book.author, 500);
  if (services.narratorOf) {
    if (auto narrator = services.narratorOf(bookId)) {
      const QString trimmed = narrator->trimmed();
      // A narrator made only of blanks is treated like none.
      if (!trimmed.isEmpty()) record.narrator = sync::cutBundleText(trimmed, 500);
    }
  }
  record.category = book.category;
  record.genre = cutOptional(book.genre, 100);
  record.releaseYear = book.releaseYear;
  record.synopsis = cutOptional(book.synopsis, 20000);
  // An id that is too long is dropped, not cut like the texts above, since a shortened id would no
  // longer be the same id.
  if (book.coverTemplateId && codePoints(*book.coverTemplateId) <= 64) record.coverTemplateId = book.coverTemplateId;
  record.durationMs = book.durationMs;
  record.topology = planned.topology;
  record.chapters = planned.wire;
  return record;
}

// Transcripts first, then the cover, the e-book and the audio.
std::vector<BundlePart> partsInOrder(const std::vector<BundlePart>& transcriptParts, const sync::BundleCoverAndEbook& extras,
                                     const std::vector<BundlePart>& audioParts) {
  std::vector<BundlePart> parts = transcriptParts;
  if (extras.cover) parts.push_back(*extras.cover);
  if (extras.ebook) {
    const auto ebookParts = extras.ebook->parts();
    parts.insert(parts.end(), ebookParts.begin(), ebookParts.end());
  }
  parts.insert(parts.end(), audioParts.begin(), audioParts.end());
  return parts;
}

// The manifest with placeholder hashes must read back as a valid layout.
void checkLayout(const sync::BundleManifest& manifest, const std::vector<BundlePart>& parts) {
  // Works on a copy, so the placeholder hashes never reach the manifest that is written. The real
  // one leaves plan() without a file list, and the parts travel beside it in the write plan.
  sync::BundleManifest check = manifest;
  // Both offsets are taken out of the copy, so passing this check says nothing about them.
  check.transcriptOffset.reset();
  check.ebookNarrationOffset.reset();
  for (const BundlePart& part : parts) {
    sync::BundleFile file;
    file.path = part.path;
    file.role = part.role;
    file.size = part.size;
    // 64 digits is the length of a SHA-256 written in hex, which gives the entry the right form
    // before anything has been hashed.
    file.sha256 = QString(64, QLatin1Char('0'));
    // The e-book block already states the source's hash, so the file entry takes the same one and
    // the two do not contradict each other.
    if (part.role == QLatin1String("ebook_source") && manifest.ebook) file.sha256 = manifest.ebook->hash;
    file.chapterId = part.chapterId;
    file.fileId = part.fileId;
    file.mime = part.mime;
    file.holed = part.holed;
    file.provenance = part.provenance;
    check.files.push_back(std::move(file));
  }
  try {
    // The manifest is turned into text and parsed again, so it passes through the same parser that
    // is used to read manifests.
    const std::string text = sync::canonicalJson(check.toJson());
    // The layout is checked, not whether this program may read it.
    (void)sync::BundleManifest::parse(sync::WireJson::parse(text), sync::BundleReaderApp::desktop, std::nullopt);
  } catch (const sync::BundleManifestException&) {
    // Only a manifest error means the layout does not fit. Any other exception passes on
    // unchanged.
    throw BundleExportRefused(exportcopy::kLayout, false);
  }
}

}  // namespace

QCoro::Task<BundleWritePlan> DesktopBundleExporter::plan(QString bookId, QString bundleId,
                                                         std::function<bool()> cancelled) {
  // The matcher lives in this coroutine's frame and is handed to the steps by reference. That
  // works because each step is awaited to its end before the next one starts.
  phoneengine::BookMatcher matcher(services_.dao, services_.paths);
  QCoro::Task<PlannedBook> reading = readPlannedBook(services_.dao, matcher, bookId);
  const PlannedBook planned = co_await std::move(reading);
  // A cancel is tested between the steps, as several of them read files and do not test it
  // themselves.
  stopIf(cancelled);
  QCoro::Task<PlannedAudio> audioPlanning = planAudio(matcher, planned, bookId, cancelled);
  // Audio comes before the transcripts, so a format or layout that cannot be exported is refused
  // before any transcript is checked.
  const PlannedAudio audio = co_await std::move(audioPlanning);
  QCoro::Task<std::vector<BundlePart>> transcriptPlanning = planTranscripts(matcher, planned, bookId, cancelled);
  const std::vector<BundlePart> transcriptParts = co_await std::move(transcriptPlanning);
  stopIf(cancelled);
  QCoro::Task<std::optional<sync::BundleTranscriptOffset>> offsetPlanning =
      planTranscriptOffset(services_, planned, transcriptParts, bookId);
  const std::optional<sync::BundleTranscriptOffset> transcriptOffset = co_await std::move(offsetPlanning);
  stopIf(cancelled);
  QCoro::Task<sync::BundleCoverAndEbook> collecting = sync::collectEbookAndCover(services_.paths, planned.book, planned.rows);
  const sync::BundleCoverAndEbook extras = co_await std::move(collecting);
  stopIf(cancelled);
  const std::optional<sync::BundleEbookOffset> ebookOffset = planEbookOffset(services_, extras, bookId);
  QCoro::Task<std::optional<sync::WireIdentity>> identifying = planIdentity(services_, matcher, bookId);
  const std::optional<sync::WireIdentity> identity = co_await std::move(identifying);
  stopIf(cancelled);

  const QString appVersion = services_.appVersion.isEmpty() ? QString::fromLatin1(sync::kDesktopAppVersion) : services_.appVersion;
  sync::BundleManifest manifest;
  manifest.bundleId = bundleId;
  manifest.createdAtMs = services_.nowMs ? services_.nowMs() : QDateTime::currentMSecsSinceEpoch();
  manifest.createdBy = {QString::fromLatin1(sync::kDesktopAppName), appVersion, QString::fromLatin1(sync::kDesktopWirePlatform)};
  // The needs depend on the audio types present, so the audio must have been planned by now.
  manifest.requirements = sync::bundleRequiresFor({QStringLiteral("1.0.0"), QStringLiteral("0.1.0")}, audio.mimes);
  manifest.producer = planProducer(services_, transcriptParts, appVersion);
  manifest.book = bundleBookOf(services_, planned, bookId);
  // Set after the line above, which replaces the whole book record and would wipe out an identity
  // set earlier.
  manifest.book.identity = identity;
  // Has to be in place before checkLayout, which takes the e-book source's hash from this block.
  if (extras.ebook) manifest.ebook = extras.ebook->block;
  manifest.transcriptOffset = transcriptOffset;
  manifest.ebookNarrationOffset = ebookOffset;

  std::vector<BundlePart> parts = partsInOrder(transcriptParts, extras, audio.parts);
  // The last step of planning, so a layout that cannot be read back is refused before the space
  // check and before any file is written.
  checkLayout(manifest, parts);
  co_return BundleWritePlan{std::move(manifest), std::move(parts)};
}

QCoro::Task<BundleWritePlan> DesktopBundleExporter::planFor(QString bookId, QString bundleId) {
  try {
    QCoro::Task<BundleWritePlan> planning = planLocked(bookId, bundleId, {});
    // Awaited inside the try block. Returning the task unawaited would let its exceptions pass by
    // the handlers below.
    co_return co_await std::move(planning);
  } catch (const BundleExportRefused& refused) {
    // A refusal carries only its text and the gone flag, so the two lasting refusals are told
    // apart by text. These texts must stay different from each other and from kCouldNotExport.
    if (refused.text() == exportcopy::kAudioFormat) throw phoneengine::PullUnavailable(QStringLiteral("audio_type"));
    if (refused.text() == exportcopy::kLayout) throw phoneengine::PullUnavailable(QStringLiteral("layout"));
    if (refused.gone()) throw phoneengine::PullUnavailable(QStringLiteral("gone"));
    // What is left is a book that exists but gave no chapters, which may be different on a later
    // try.
    throw phoneengine::PullRetryable(QStringLiteral("book_changed"));
  } catch (const platform::FileSystemError& error) {
    // A missing file counts as unavailable. Any other file error may pass, so it can be tried
    // again and carries only the error's type name.
    if (error.osError() && platform::isMissing(*error.osError())) {
      throw phoneengine::PullUnavailable(QStringLiteral("missing_file"));
    }
    throw phoneengine::PullRetryable(QStringLiteral("unreadable"),
                                     diagnostics::AppLog::errorTypeName(std::current_exception()));
  }
}

QCoro::Task<DesktopExportOutcome> DesktopBundleExporter::exportBook(QString bookId, QString bundleId, CancelSignal cancel,
                                                                    ExportProgress onProgress, QString destination) {
  const std::function<bool()> stopped = [cancel] { return cancel.isCompleted(); };
  // Marks whether the failure came before or during the write. It decides if a ".part" file is
  // removed and if drive errors get their own text.
  bool writing = false;
  std::exception_ptr failure;
  try {
    QCoro::Task<BundleWritePlan> planning = planLocked(bookId, bundleId, stopped);
    BundleWritePlan plan = co_await std::move(planning);
    // Catches a cancel that came after the plan's last own test.
    if (stopped()) co_return DesktopExportOutcome::silent();
    qint64 total = 0;
    // Summed here because the plan is moved into the write further down.
    for (const BundlePart& part : plan.parts) total += part.size;
    const QString folder = QFileInfo(destination).absolutePath();
    const auto free = services_.freeDiskBytes ? services_.freeDiskBytes(folder) : platform::freeDiskBytes(folder);
    // If the free space cannot be found out, the export goes ahead, and a full drive then shows up
    // as a write error with the same text.
    if (free && *free < sync::freeSpaceNeededFor(total)) co_return DesktopExportOutcome::failure(exportcopy::kNoSpace);
    // Set only now, so a refusal, a cancel during planning or a lack of space does not touch a
    // ".part" file this export did not make.
    writing = true;
    const WriteBundleInWorker write = services_.writeBundle ? services_.writeBundle : WriteBundleInWorker(writeBundleInWorker);
    QCoro::Task<void> writingTask = write(std::move(plan), destination, onProgress, cancel);
    co_await std::move(writingTask);
    co_return DesktopExportOutcome::written(QFileInfo(destination).fileName());
  } catch (...) {
    failure = std::current_exception();
  }
  // Runs before the failure is sorted, so a cancelled write is cleaned up just like a failed one.
  if (writing) sync::bundleio::removeQuietly(destination + QStringLiteral(".part"));
  try {
    std::rethrow_exception(failure);
  } catch (const BundleExportRefused& refused) {
    co_return DesktopExportOutcome::failure(refused.text());
  } catch (const sync::BundleCancelled&) {
    // The user asked for the stop, so there is nothing to show.
    co_return DesktopExportOutcome::silent();
  } catch (...) {
  }
  // failureText throws the stored exception once more to find its kind, so the empty handler above
  // only needs to let it through.
  co_return DesktopExportOutcome::failure(failureText(failure, writing, destination));
}

const services::Provider<std::shared_ptr<DesktopBundleExporter>> desktopBundleExporterProvider{
    "desktopBundleExporterProvider", [](services::Ref& ref) -> std::shared_ptr<DesktopBundleExporter> {
      const auto repository = ref.watch(repositories::libraryRepositoryProvider);
      // The demo library gives a null exporter, so users of this provider must test for it.
      if (std::dynamic_pointer_cast<repositories::MockLibraryRepository>(repository)) return nullptr;
      (void)ref.watch(db::databaseProvider);
      DesktopBundleExporterServices services;
      services.dao = ref.watch(db::bookDaoProvider);
      services.paths = ref.read(storage::appPathsProvider);
      services.locks = ref.read(storage::bookLifecycleLockProvider);
      const auto narrators = ref.watch(desktoplibrary::narratorIndexProvider);
      // The callbacks below keep this plain pointer, so the registry must outlive the exporter.
      services::Registry* registry = &ref.registry();
      // The folder is looked up once, when the exporter is built. The language and the held
      // offsets are looked up at each call and so follow later changes.
      services.phoneJobsDir = [folder = phone::phoneJobsDir(*registry)] { return folder; };
      services.transcriptionLanguage = [registry] {
        return phone::desktopEnglishOnlyEngine(*registry) ? QStringLiteral("en") : QStringLiteral("auto");
      };
      services.narratorOf = [narrators](const QString& bookId) -> std::optional<QString> {
        // The narrator index itself may be null, which counts as no narrator.
        return narrators ? narrators->narratorOf(bookId) : std::nullopt;
      };
      services.heldTranscriptOffset = [registry](const QString& bookId) { return heldTranscriptOffset(*registry, bookId); };
      services.heldEbookOffset = [registry](const QString& bookId) { return heldEbookOffset(*registry, bookId); };
      services.appVersion = QString::fromLatin1(sync::kDesktopAppVersion);
      services.freeDiskBytes = [](const QString& folder) { return platform::freeDiskBytes(folder); };
      services.writeBundle = writeBundleInWorker;
      services.nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
      return std::make_shared<DesktopBundleExporter>(std::move(services));
    }};

const services::Provider<BundlePlanner> bundlePlannerProvider{
    "bundlePlannerProvider", [](services::Ref& ref) -> BundlePlanner {
      services::Registry* registry = &ref.registry();
      return [registry]() -> std::optional<BundlePlan> {
        // Looked up at each call and not when the planner is made, so a planner kept for long
        // follows a switch to or from the demo library.
        std::shared_ptr<DesktopBundleExporter> exporter = registry->read(desktopBundleExporterProvider);
        if (!exporter) return std::nullopt;
        // The returned function shares ownership of the exporter, but the task it starts has only
        // a bare pointer to it. Keep the function until its task has ended.
        return [exporter](QString bookId, QString bundleId) {
          return exporter->planFor(std::move(bookId), std::move(bundleId));
        };
      };
    }};

}  // namespace vn::bundle
