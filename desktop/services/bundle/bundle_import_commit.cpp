// The commit steps of a bundle import.
#include "desktop/services/bundle/bundle_import_commit.h"

#include "desktop/data/library/library_indexes.h"
#include "desktop/services/bundle/bundle_import_facts.h"
#include "desktop/services/bundle/bundle_transcript_writer.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/library_sync/bundle_ebook/bundle_ebook_installer.h"
#include "shared/core/platform/file_system_error.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/book_lifecycle_lock.h"
#include "shared/core/storage/path_name.h"
#include "shared/core/sync/atomic_replace.h"
#include "shared/core/sync/bundle_leftovers.h"
#include "shared/core/transcripts/changed/transcripts_changed.h"
#include "shared/core/util/text/outside_text.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>

namespace vn::bundle {

namespace {

using diagnostics::AppLog;
using Outcome = phoneengine::UploadedImportOutcome;

// Passes on only the name of the error's type, so the error's message does not go into the log
// entry.
void logError(std::exception_ptr error) {
  AppLog::error(QStringLiteral("bundle.import"), DesktopBundleImportFailure(AppLog::errorTypeName(error)));
}

// Carries one import through its numbered steps. Each step copies the journal's step flags, sets
// its own and has them written to disk, so a later pass that starts from the stored journal skips
// what was already recorded. Steps that throw stop the import at that point; steps that catch
// their errors log them and let it continue.
class Commit {
 public:
  Commit(BundleCommitServices services, BundleCommitInput input) : s_(std::move(services)), in_(std::move(input)) {
    if (!s_.nowMs) s_.nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    journal_ = in_.journal;
    notes_ = journal_.plan.notes;
    const DesktopBundleSteps& steps = journal_.steps;
    // The check for a live phone job is owed only by an update that has recorded neither the check
    // itself nor the e-book or transcripts step. For a new book the flag is false and `clearCheck`
    // passes at once.
    clearPending_ = !journal_.newBook && !steps.cleared && !steps.ebook && !steps.transcripts;
  }

  QCoro::Task<DesktopImportOutcome> run() {
    // The id comes from the journal and is not made here, so a repeated pass works on the same
    // book.
    if (!journal_.bookId) throw std::invalid_argument("A committing journal needs its book id");
    bookId_ = *journal_.bookId;
    if (journal_.newBook && !journal_.steps.book) co_await bookStep();
    // `detailsStep` logs its errors and then leaves its flag unset, so a later pass tries the
    // details again, but only until `after` is recorded.
    if (journal_.newBook && !journal_.steps.details && !journal_.steps.after) co_await detailsStep();
    if (!journal_.plan.transcripts.empty() && !journal_.steps.transcripts) co_await transcriptsStep();
    if (journal_.plan.ebook != sync::EbookAction::none && !journal_.steps.ebook) co_await ebookStep();
    if (!journal_.steps.after) co_await afterStep();
    co_await narratorStep();
    DesktopBundleJournal done = journal_;
    // The done phase is written before `discardImport` runs, so an interruption between the two
    // leaves a journal marked done and not one that still asks for its steps.
    done.phase = kPhaseDone;
    QCoro::Task<void> writing = writeJournal(in_.root, done);
    co_await std::move(writing);
    told(QStringLiteral("done"));
    discardImport(in_.root, journal_.importId);
    QStringList texts;
    for (sync::BundleNote note : notes_) texts << importcopy::noteText(note);
    DesktopImportOutcome outcome;
    outcome.title = journal_.newBook ? importcopy::added(in_.title) : importcopy::updated(in_.title);
    if (!texts.isEmpty()) outcome.message = texts.join(QLatin1Char(' '));
    outcome.tone = kit::VnToastTone::success;
    outcome.bookId = bookId_;
    co_return outcome;
  }

 private:
  void told(const QString& step) const {
    if (s_.afterStep) s_.afterStep(step);
  }

  // The new flags go to disk first and into `journal_` only after the write succeeded, so memory
  // never claims a step the disk does not have. When the write throws, `journal_` keeps its old
  // flags and the step is not announced.
  QCoro::Task<void> record(DesktopBundleSteps steps, QString step) {
    DesktopBundleJournal next = journal_;
    next.steps = std::move(steps);
    QCoro::Task<void> writing = writeJournal(in_.root, next);
    co_await std::move(writing);
    journal_ = std::move(next);
    told(step);
  }

  // The plan and several steps can raise the same note; it is kept once so that its sentence
  // appears once in the final message.
  void note(sync::BundleNote n) {
    if (std::find(notes_.begin(), notes_.end(), n) == notes_.end()) notes_.push_back(n);
  }

  // A file without an extracted path yields an empty string, which the existence checks in the
  // cover and e-book steps treat as a missing file.
  QString extracted(const sync::BundleFile& file) const {
    return extractedPathOf(in_.workFolder, file.path).value_or(QString());
  }

  // Ends the commit by throwing the outcome the user should see. Because it never returns, the
  // switch in `bookStep` needs no break after it.
  [[noreturn]] void discard(DesktopImportOutcome outcome) const { throw BundleImportDiscard(std::move(outcome)); }

  // Answers whether the bundle may write to the book. False means a phone job is live and nothing
  // was recorded, so a later call asks again. Once it passes, the result is journaled and neither
  // this pass nor a resumed one asks again.
  QCoro::Task<bool> clearCheck() {
    if (!clearPending_) co_return true;
    QCoro::Task<bool> asking = in_.phone.phoneJobLive(bookId_);
    if (co_await std::move(asking)) co_return false;
    DesktopBundleSteps steps = journal_.steps;
    steps.cleared = true;
    QCoro::Task<void> recording = record(steps, QStringLiteral("cleared"));
    co_await std::move(recording);
    clearPending_ = false;
    co_return true;
  }

  // Step 1: the new book's audio and rows.
  QCoro::Task<void> bookStep() {
    std::map<QString, QString> files;
    std::vector<sync::JobSource> sources;
    // The importer gets each audio file in two forms under the same file id: the extracted path,
    // and a source entry with the hash and size stated by the manifest.
    for (const sync::BundleFile& audio : in_.manifest.audio()) {
      const QString fileId = audio.fileId.value_or(QString());
      files[fileId] = extracted(audio);
      sources.push_back({QStringLiteral("audio"), fileId, audio.sha256, audio.size, audio.mime.value_or(QString())});
    }
    QCoro::Task<Outcome> importing = in_.phone.importer->importLocal(jobBookOfBundle(in_.manifest), bookId_, files, sources);
    const Outcome outcome = co_await std::move(importing);
    switch (outcome.kind()) {
      // Only an inserted book reaches the recording below; the other outcomes throw first, so the
      // journal never marks a book that was not added.
      case Outcome::Kind::inserted: break;
      case Outcome::Kind::failed:
      case Outcome::Kind::importSourceMissing: discard(DesktopImportOutcome::error(importcopy::kCouldNotAdd));
      case Outcome::Kind::importStorageFull: discard(DesktopImportOutcome::error(importcopy::kNoSpace));
      case Outcome::Kind::durationMismatch:
      case Outcome::Kind::audioUnreadable: discard(DesktopImportOutcome::error(importcopy::kDamaged));
    }
    DesktopBundleSteps steps = journal_.steps;
    steps.book = true;
    QCoro::Task<void> recording = record(steps, QStringLiteral("book"));
    co_await std::move(recording);
  }

  // Called after the detail has been written to the database, so a failure to record it is only
  // logged. The cost is that a later pass may write the same detail again.
  QCoro::Task<void> land(DesktopBundleDetail detail) {
    DesktopBundleSteps steps = journal_.steps;
    steps.landed.insert(detail);
    try {
      QCoro::Task<void> recording = record(steps, QStringLiteral("landed"));
      co_await std::move(recording);
    } catch (...) {
      logError(std::current_exception());
    }
  }

  QCoro::Task<void> applyDetails() {
    QCoro::Task<std::optional<db::Book>> finding = s_.dao->findById(bookId_);
    // A book that is not in the database ends the work without an error, and `detailsStep` still
    // records the step.
    if (!co_await std::move(finding)) co_return;
    const sync::BundleBook& b = in_.manifest.book;
    const auto cover = in_.manifest.cover();
    if (cover && !journal_.steps.landed.count(DesktopBundleDetail::cover)) {
      const QString source = extracted(*cover);
      std::optional<QString> destination;
      if (journal_.steps.cover) {
        // An earlier pass already chose a name, and the file may have been moved to it. Taking
        // only the last path component keeps the destination directly inside the books folder.
        destination = QDir(s_.paths->books()).filePath(storage::lastPathComponent(*journal_.steps.cover));
      } else if (QFileInfo::exists(source)) {
        const QString suffix = QFileInfo(cover->path).suffix();
        // The name contains the current time, so a later pass could not work it out again. It is
        // therefore journaled before the move. For book `b1`, time 5000 and a `png` cover it is
        // `b1_cover_5000.png`.
        const QString name = bookId_ + QStringLiteral("_cover_") + QString::number(s_.nowMs()) +
                             (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
        DesktopBundleSteps steps = journal_.steps;
        steps.cover = name;
        QCoro::Task<void> recording = record(steps, QStringLiteral("cover"));
        co_await std::move(recording);
        destination = QDir(s_.paths->books()).filePath(name);
      }
      if (destination) {
        // The source is missing when an earlier pass moved it. The check on the destination below
        // covers both cases, so the row never points to a cover that is not there.
        if (QFileInfo::exists(source)) {
          QCoro::Task<void> moving = sync::moveFile(source, *destination);
          co_await std::move(moving);
        }
        if (QFileInfo::exists(*destination)) {
          db::BookMetadataUpdate update;
          update.coverPath = *destination;
          QCoro::Task<qint64> writing = s_.dao->updateMetadata(bookId_, update);
          co_await std::move(writing);
          co_await land(DesktopBundleDetail::cover);
        }
      }
    }
    // The landed set is tested for each detail separately, so a pass that resumes halfway does not
    // overwrite a detail it already stored, even if it was changed since.
    if (b.genre && !journal_.steps.landed.count(DesktopBundleDetail::genre)) {
      QCoro::Task<qint64> writing = s_.dao->updateGenre(bookId_, text::bookLineText(*b.genre));
      co_await std::move(writing);
      co_await land(DesktopBundleDetail::genre);
    }
    if (b.releaseYear && !journal_.steps.landed.count(DesktopBundleDetail::year)) {
      db::BookMetadataUpdate update;
      update.releaseYear = b.releaseYear;
      QCoro::Task<qint64> writing = s_.dao->updateMetadata(bookId_, update);
      co_await std::move(writing);
      co_await land(DesktopBundleDetail::year);
    }
    if (b.synopsis && !journal_.steps.landed.count(DesktopBundleDetail::synopsis)) {
      QCoro::Task<qint64> writing = s_.dao->updateSynopsis(bookId_, text::withoutOutsideControls(*b.synopsis, true));
      co_await std::move(writing);
      co_await land(DesktopBundleDetail::synopsis);
    }
  }

  // Step 2: cover, genre, year and synopsis of a new book.
  QCoro::Task<void> detailsStep() {
    try {
      // The book's lock covers the writes of the details; the flag for the whole step is recorded
      // after the lock is released.
      QCoro::Task<void> locked = s_.locks->run<void>(bookId_, [this] { return applyDetails(); });
      co_await std::move(locked);
    } catch (...) {
      logError(std::current_exception());
      co_return;
    }
    DesktopBundleSteps steps = journal_.steps;
    steps.details = true;
    QCoro::Task<void> recording = record(steps, QStringLiteral("details"));
    co_await std::move(recording);
  }

  // Step 3: the chapter transcripts.
  QCoro::Task<void> transcriptsStep() {
    std::map<QString, QString> targets(journal_.plan.transcripts.begin(), journal_.plan.transcripts.end());
    std::vector<BundleTranscriptWrite> writes;
    for (const sync::BundleFile& file : in_.manifest.transcripts()) {
      const auto target = targets.find(file.chapterId.value_or(QString()));
      // The plan decides which transcripts are used: a manifest transcript whose chapter has no
      // target in it is skipped.
      if (target == targets.end()) continue;
      // Stays 0 when no chapter in the manifest has the transcript's chapter id.
      qint64 durationMs = 0;
      for (const sync::WireChapter& c : in_.manifest.book.chapters) {
        if (c.chapterId == file.chapterId) durationMs = c.durationMs;
      }
      writes.push_back({target->second, durationMs, extracted(file), file.provenance});
    }
    BundleTranscriptTarget target;
    target.bookId = bookId_;
    target.dao = s_.dao;
    target.resolver = s_.resolver;
    target.paths = s_.paths;
    target.locks = s_.locks;
    target.isUpdate = !journal_.newBook;
    target.touched = std::make_shared<std::set<int>>();
    // Handed to the writer as its permission check. The phone job is asked about first, so the
    // book's running transcription is cancelled only when the bundle is really allowed to write.
    target.mayWrite = [this]() -> QCoro::Task<bool> {
      QCoro::Task<bool> clearing = clearCheck();
      if (!co_await std::move(clearing)) co_return false;
      if (journal_.plan.followUp && s_.cancelTranscription) {
        QCoro::Task<void> cancelling = s_.cancelTranscription(bookId_);
        co_await std::move(cancelling);
      }
      co_return true;
    };
    // `target` is moved away below, so a second owner of the set is kept. It still shows which
    // chapters were touched when the writer throws partway.
    const std::shared_ptr<std::set<int>> touched = target.touched;
    std::exception_ptr failure;
    BundleTranscriptsWritten written;
    try {
      QCoro::Task<BundleTranscriptsWritten> writing = writeBundleTranscripts(std::move(target), std::move(writes));
      written = co_await std::move(writing);
    } catch (...) {
      failure = std::current_exception();
    }
    // Chapters touched before a failure have still changed, so the views and the saved offset are
    // dealt with before the failure is rethrown. Errors from these two are only logged and cannot
    // take its place.
    if (!touched->empty()) {
      try {
        if (s_.views) transcripts::chapterTranscriptsChanged(*s_.views, bookId_, *touched);
      } catch (...) {
        logError(std::current_exception());
      }
      if (s_.dropStaleTranscriptOffset) {
        try {
          QCoro::Task<bool> dropping = s_.dropStaleTranscriptOffset(bookId_, *touched);
          co_await std::move(dropping);
        } catch (...) {
          logError(std::current_exception());
        }
      }
    }
    if (failure) std::rethrow_exception(failure);
    if (written.blocked) discard(DesktopImportOutcome::info(importcopy::pcJobLive(in_.title)));
    // Fewer transcripts written than planned, for example 4 of 5, adds a note to the outcome but
    // still completes the step.
    if (written.written.size() < journal_.plan.transcripts.size()) note(sync::BundleNote::bookChanged);
    DesktopBundleSteps steps = journal_.steps;
    steps.transcripts = true;
    QCoro::Task<void> recording = record(steps, QStringLiteral("transcripts"));
    co_await std::move(recording);
  }

  // Step 4: the e-book.
  QCoro::Task<void> ebookStep() {
    // Still pending when no transcripts step has made the check, for example in an update that
    // brings only an e-book. The check then runs under the book's lock.
    if (clearPending_) {
      QCoro::Task<bool> locked = s_.locks->run<bool>(bookId_, [this] { return clearCheck(); });
      if (!co_await std::move(locked)) discard(DesktopImportOutcome::info(importcopy::pcJobLive(in_.title)));
    }
    sync::EbookInstallRequest request;
    // Parts that are not in the work folder are left out of the request, so the installer sees
    // only files that exist.
    for (const auto& file : {in_.manifest.ebookSource(), in_.manifest.ebookDocument(), in_.manifest.ebookAligned()}) {
      if (file && QFileInfo::exists(extracted(*file))) request.extracted[file->path] = extracted(*file);
    }
    for (const sync::BundleFile& asset : in_.manifest.ebookAssets()) {
      if (QFileInfo::exists(extracted(asset))) request.extracted[asset.path] = extracted(asset);
    }
    request.artifactJobId = journal_.artifactJobId;
    request.bookId = bookId_;
    request.manifest = in_.manifest;
    request.action = journal_.plan.ebook;
    if (in_.manifest.ebook) request.timeline = in_.manifest.ebook->timeline;
    QCoro::Task<sync::EbookInstallResult> installing =
        sync::installBundleEbook(std::move(request), s_.database, s_.paths, s_.locks);
    const sync::EbookInstallResult result = co_await std::move(installing);
    if (result.note) note(*result.note);
    // Runs before the step is recorded, so an interrupted tidy-up is repeated by the next pass.
    if (in_.rollingForward && !result.installed) {
      QCoro::Task<void> settling = s_.locks->run<void>(bookId_, [this] { return settleSkipped(); });
      co_await std::move(settling);
    }
    DesktopBundleSteps steps = journal_.steps;
    steps.ebook = true;
    QCoro::Task<void> recording = record(steps, QStringLiteral("ebook"));
    co_await std::move(recording);
  }

  // Tidies up when a pass that rolls an import forward installed no e-book. If the book already
  // has the bundle's e-book hash and no other unfinished import names it, only the partial files
  // are discarded. Otherwise the leftovers are removed, limited to partial ones while another
  // import is pending.
  QCoro::Task<void> settleSkipped() {
    const QString id = bookId_;
    const bool pending = journalElsewhere(in_.root, journal_.importId, [id](const DesktopBundleJournal& j) {
      return j.bookId == id && j.phase != kPhaseDone;
    });
    const QString books = s_.paths->books();
    QCoro::Task<std::optional<db::Book>> finding = s_.dao->findById(bookId_);
    const std::optional<db::Book> book = co_await std::move(finding);
    if (!pending && in_.manifest.ebook && book && book->ebookHash == in_.manifest.ebook->hash) {
      QCoro::Task<void> discarding = sync::discardBundleEbookParts(books, bookId_);
      co_await std::move(discarding);
      co_return;
    }
    for (const QString& entry : sync::bundleEbookLeftovers(books, bookId_)) {
      // The other import may still need its finished files: of `x` and `x.part`, only the second
      // is removed.
      if (pending && !entry.endsWith(QLatin1String(".part"))) continue;
      std::error_code error;
      // The overload with an error code does not throw, so one entry that cannot be deleted does
      // not keep the rest from being removed.
      std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(entry).toStdString()), error);
      if (!error) continue;
      try {
        // Thrown only to be caught right below, because `logError` takes a current exception.
        throw platform::FileSystemError(QStringLiteral("Cannot delete"), entry, platform::OsError::fromErrorCode(error));
      } catch (...) {
        logError(std::current_exception());
      }
    }
  }

  // Step 5: offsets and the transcription restart.
  QCoro::Task<void> afterStep() {
    QCoro::Task<void> adopting = adoptBundleOffsets(s_, in_.phone.matcher, bookId_, in_.manifest);
    co_await std::move(adopting);
    if (journal_.plan.restart && s_.startTranscription) {
      QCoro::Task<std::optional<db::Book>> finding = s_.dao->findById(bookId_);
      const std::optional<db::Book> book = co_await std::move(finding);
      // The row is read here, after the transcripts step, so a book whose transcript is already
      // complete is not transcribed again.
      if (!book || !book->transcriptReady) {
        QCoro::Task<void> starting = s_.startTranscription(bookId_);
        co_await std::move(starting);
      }
    }
    DesktopBundleSteps steps = journal_.steps;
    steps.after = true;
    QCoro::Task<void> recording = record(steps, QStringLiteral("after"));
    co_await std::move(recording);
  }

  // Step 6: the narrator, on every pass.
  QCoro::Task<void> narratorStep() {
    const QString narrator = text::bookLineText(in_.manifest.book.narrator.value_or(QString()));
    if (!s_.narrators || narrator.isEmpty()) co_return;
    try {
      const auto held = s_.narrators->narratorOf(bookId_);
      if (held && !held->trimmed().isEmpty()) co_return;
      QCoro::Task<std::optional<db::Book>> finding = s_.dao->findById(bookId_);
      if (!co_await std::move(finding)) co_return;
      QCoro::Task<void> putting = s_.narrators->put(bookId_, narrator);
      co_await std::move(putting);
    } catch (...) {
      logError(std::current_exception());
    }
  }

  BundleCommitServices s_;
  BundleCommitInput in_;
  // Matches the journal on disk as last written; after construction only `record` changes it.
  DesktopBundleJournal journal_;
  QString bookId_;
  std::vector<sync::BundleNote> notes_;
  bool clearPending_ = false;
};

}  // namespace

// The transcript offset and the e-book narration offset are handled in separate try blocks, so a
// failure in one is logged and the other is still adopted.
QCoro::Task<void> adoptBundleOffsets(BundleCommitServices services, std::shared_ptr<phoneengine::BookMatcher> matcher,
                                     QString bookId, sync::BundleManifest manifest) {
  if (const auto& offset = manifest.transcriptOffset; offset && services.adoptTranscriptOffset && matcher) {
    try {
      // The manifest's chapter id is turned into an ordinal, and the local chapter with that
      // ordinal supplies the index to use. Without an ordinal nothing matches and the offset is
      // left alone.
      const auto ordinal = manifestOrdinalOf(manifest, offset->chapterId);
      QCoro::Task<std::vector<phoneengine::PcChapter>> listing = matcher->pcChaptersOf(bookId);
      const auto chapters = co_await std::move(listing);
      const auto local = std::find_if(chapters.begin(), chapters.end(), [&ordinal](const phoneengine::PcChapter& c) {
        return ordinal && c.chapter.ordinal == *ordinal;
      });
      if (local != chapters.end()) {
        QCoro::Task<bool> adopting = services.adoptTranscriptOffset(bookId, local->chapterIndex, *offset);
        co_await std::move(adopting);
      }
    } catch (...) {
      logError(std::current_exception());
    }
  }
  if (manifest.ebookNarrationOffset && services.adoptEbookOffset) {
    try {
      QCoro::Task<bool> adopting = services.adoptEbookOffset(bookId, manifest);
      co_await std::move(adopting);
    } catch (...) {
      logError(std::current_exception());
    }
  }
}

QCoro::Task<DesktopImportOutcome> commitBundleImport(BundleCommitServices services, BundleCommitInput input) {
  // The steps are coroutines that use `this` after they resume, so the object is owned by this
  // coroutine's frame until `run` has finished.
  auto commit = std::make_shared<Commit>(std::move(services), std::move(input));
  QCoro::Task<DesktopImportOutcome> running = commit->run();
  DesktopImportOutcome outcome = co_await std::move(running);
  co_return outcome;
}

}  // namespace vn::bundle
