// The recovery pass.
#include "desktop/services/bundle/desktop_bundle_recovery.h"

#include "shared/core/db/daos/book_dao.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/platform/file_system_error.h"
#include "shared/core/platform/read_file.h"
#include "shared/core/storage/atomic_file.h"
#include "shared/core/storage/book_lifecycle_lock.h"
#include "shared/core/sync/atomic_replace.h"
#include "shared/core/sync/cut_replace.h"
#include "shared/core/sync/wire_patterns.h"
#include "shared/core/util/capped_json/capped_json.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace vn::bundle {

namespace {

using diagnostics::AppLog;

// Works through the import folder once: cut rewrites of journals and manifests are put back, then
// each journal is settled by its phase, then what is left over is removed. run() drives these
// steps while it holds the bundle gate. The first step hands the last one a set of names to spare,
// and without that set nothing is swept. Dropping a journal mostly leaves its work folder to the
// sweep, which goes by whether the journal is still there. Small counter files in the work folders
// carry the number of bad starts from one run to the next.
const QString kRecoverName = QStringLiteral("bundle.recover");
const QString kRecoverTag = QStringLiteral("bundle-recover");
const QString kCounterName = QStringLiteral("unread-boots");
const QString kFailedFinishesName = QStringLiteral("failed-finishes");

// Splits a leftover into its target, its kind and its number: "ab12.json.backup-7" gives
// "ab12.json", "backup" and "7".
const QRegularExpression& leftoverPattern() {
  static const QRegularExpression pattern(QStringLiteral("^(.+)\\.(backup|tmp)-(\\d+)$"));
  return pattern;
}

// The part before ".json" must be free of dots, so "ab12.json" passes while "ab12.json.tmp-3" and
// "...json" do not.
bool isJournalName(const QString& name) {
  static const QRegularExpression pattern(QStringLiteral("^[^.]+\\.json$"));
  return pattern.match(name).hasMatch();
}

// Passes on just the name of the error's type, so a path held in the error is not handed to the
// log.
void logRecoveryError(std::exception_ptr error) {
  AppLog::error(kRecoverName, DesktopBundleImportFailure(AppLog::errorTypeName(error)));
}

void logRestored(const QString& what) {
  AppLog::event(kRecoverName, QStringLiteral("restored=") + what, diagnostics::AppLogLevel::info, kRecoverTag);
}

// The phase comes from a file, so a value outside these four is logged as "other" and not word for
// word.
QString phaseKeyOf(const QString& phase) {
  for (const char* known : {"staging", "checking", "committing", "done"}) {
    if (phase == QLatin1String(known)) return phase;
  }
  return QStringLiteral("other");
}

// Regular files only, links not followed, in listing order.
QStringList fileNames(const QString& root) {
  QStringList names;
  for (const QFileInfo& entry : QDir(root).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
    names << entry.fileName();
  }
  return names;
}

// lstat looks at the entry itself, so a link whose target is gone still counts as there, where
// QFileInfo::exists would say no.
bool somethingAt(const QString& path) {
  struct stat status {};
  return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// An error that carries no system error code counts as a real read failure, not as a missing file.
bool isNotFound(const platform::FileSystemError& error) {
  return error.osError() && platform::isMissing(*error.osError());
}

// Deletes a file that is there; false (and an error entry) when that fails.
bool deleteQuietly(const QString& path) {
  // A file that is already gone counts as deleted, so callers need no check of their own.
  if (!somethingAt(path)) return true;
  if (QFile::remove(path)) return true;
  try {
    // Thrown and caught on the spot, because the logger takes an exception pointer.
    throw platform::FileSystemError(QStringLiteral("Cannot delete file"), path, platform::OsError::fromErrno(errno));
  } catch (...) {
    logRecoveryError(std::current_exception());
  }
  return false;
}

// The counter sits inside the work folder, so removing that folder also forgets the count.
QString counterPathOf(const QString& root, const QString& id) {
  return QDir(workFolderOf(root, id)).filePath(kCounterName);
}

// Deletes an import's journal; false, logged, when it is there still.
bool deleteJournal(const QString& root, const QString& id) {
  const QString journal = journalPathOf(root, id);
  if (!somethingAt(journal) || QFile::remove(journal)) return true;
  try {
    throw platform::FileSystemError(QStringLiteral("Cannot delete file"), journal, platform::OsError::fromErrno(errno));
  } catch (...) {
    logRecoveryError(std::current_exception());
  }
  return false;
}

// A failure is logged but not reported to the caller. A missing path is no error for remove_all,
// and a link is removed without touching its target.
void removeTree(const QString& path) {
  std::error_code error;
  std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
  if (error) {
    try {
      throw platform::FileSystemError(QStringLiteral("Cannot delete"), path, platform::OsError::fromErrorCode(error));
    } catch (...) {
      logRecoveryError(std::current_exception());
    }
  }
}

}  // namespace

void logRecoveryOutcome(const QString& phaseKey, const QString& outcome) {
  AppLog::event(kRecoverName, QStringLiteral("phase=%1 outcome=%2").arg(phaseKey, outcome), diagnostics::AppLogLevel::info,
                kRecoverTag);
}

// The clock and the reader get defaults here, so later code calls them unchecked.
// commitFromJournal and tellUser may stay empty and are tested before use.
DesktopBundleRecovery::DesktopBundleRecovery(DesktopBundleRecoveryServices services) : services_(std::move(services)) {
  if (!services_.locks) throw std::invalid_argument("DesktopBundleRecovery needs the per-book lock table");
  if (!services_.nowMs) services_.nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
  if (!services_.readBytes) services_.readBytes = [](const QString& path) { return platform::readFileBytes(path); };
}

QCoro::Task<void> DesktopBundleRecovery::run() {
  const QString root = services_.importRoot();
  const QDir folder(root);
  if (!folder.exists() || folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty()) {
    co_return;
  }
  // With no way to finish a commit the whole pass is skipped, sweep included, so journals and
  // their folders stay as they are.
  if (!services_.commitFromJournal) co_return;
  // The hold lives in the coroutine's frame, so the gate stays taken across every co_await below
  // until run() ends.
  auto hold = BundleGateHold::enter(services_.gate);
  if (!hold) {
    AppLog::breadcrumb(QStringLiteral("bundle recover: skipped, a .varnolet file is open"));
    co_return;
  }
  // Empty optional and empty set differ: an empty set lets the sweep run with nothing extra to
  // spare, no set at all means no sweep.
  std::optional<std::set<QString>> keep;
  try {
    keep = restoreCutWrites(root);
  } catch (const platform::FileSystemError&) {
    logRecoveryError(std::current_exception());
  }
  QStringList journals;
  // Listed afresh after the restore step, so a journal that was just renamed back into place is
  // recovered in this same run.
  for (const QString& name : fileNames(root)) {
    if (name.endsWith(QLatin1String(".json"))) journals << QDir(root).filePath(name);
  }
  std::sort(journals.begin(), journals.end());
  for (const QString& file : journals) {
    try {
      // Caught per journal, so one that throws does not keep the next from its turn.
      QCoro::Task<void> recovering = recoverJournal(root, file);
      co_await std::move(recovering);
    } catch (...) {
      logRecoveryError(std::current_exception());
    }
  }
  if (keep) sweep(root, *keep);
}

std::set<QString> DesktopBundleRecovery::restoreCutWrites(const QString& root) {
  std::set<QString> keep;
  // One snapshot serves the whole loop, so the names to keep are those seen before any copy was
  // renamed.
  const QStringList names = fileNames(root);
  QStringList targets;
  for (const QString& name : names) {
    const auto match = leftoverPattern().match(name);
    // Several copies of one journal, such as "ab12.json.tmp-3" and "ab12.json.backup-3", lead to a
    // single restore.
    if (match.hasMatch() && !targets.contains(match.captured(1))) targets << match.captured(1);
  }
  for (const QString& target : targets) {
    if (!isJournalName(target)) continue;
    const QString id = target.chopped(5);
    try {
      restoreCutJournal(root, id, names, keep);
    } catch (const platform::FileSystemError&) {
      // A file error ends the whole step: run() then has no keep set and sweeps nothing. Other
      // errors cost only this import its restore, and its folder and copies are kept.
      throw;
    } catch (...) {
      logRecoveryError(std::current_exception());
      keep.insert(id);
      for (const QString& name : names) {
        if (name.startsWith(target + QLatin1Char('.'))) keep.insert(name);
      }
    }
  }
  restoreManifests(root);
  return keep;
}

// Returning without adding to keep gives this import's copies to the sweep. Each early return is
// therefore also a decision that they are no longer needed.
void DesktopBundleRecovery::restoreCutJournal(const QString& root, const QString& id, const QStringList& names,
                                              std::set<QString>& keep) {
  if (!sync::isValidWireId(id)) return;
  const QString journal = journalPathOf(root, id);
  // Spares the work folder, named by the bare id, and each copy that starts with "<id>.json.".
  const auto hold = [&] {
    keep.insert(id);
    for (const QString& name : names) {
      if (name.startsWith(id + QStringLiteral(".json."))) keep.insert(name);
    }
  };
  if (somethingAt(journal)) {
    // Only tests whether the journal can be read. If it is there but unreadable, its copies are
    // kept and recoverJournal decides, since giving up may need a backup. The folder needs no
    // entry while its journal stands beside it.
    try {
      (void)services_.readBytes(journal);
    } catch (const platform::FileSystemError& error) {
      if (!isNotFound(error)) {
        for (const QString& name : names) {
          if (name.startsWith(id + QStringLiteral(".json."))) keep.insert(name);
        }
        return;
      }
    }
  }
  // Without the extracted manifest there is no import to resume, so the journal's copies are left
  // to the sweep.
  if (!QFileInfo::exists(QDir(workFolderOf(root, id)).filePath(QStringLiteral("x/manifest.json")))) return;
  std::optional<DesktopBundleJournal> lastTested;
  // Remembers the candidate tested last, so the failure path below can still see its phase. It is
  // empty when that candidate did not parse.
  const auto accepts = [&](const QByteArray& bytes) {
    lastTested = DesktopBundleJournal::parseFor(bytes, id);
    return lastTested.has_value();
  };
  switch (sync::restoreCutReplace(journal, accepts)) {
    case sync::CutReplaceRestore::none: return;
    case sync::CutReplaceRestore::fromTemp: {
      // The journal can be read again, so bad starts counted earlier no longer apply.
      deleteQuietly(counterPathOf(root, id));
      const auto restored = DesktopBundleJournal::parseFor(services_.readBytes(journal), id);
      // A journal restored in its done phase has nothing left to finish and is not logged as
      // restored.
      if (!restored || restored->phase != kPhaseDone) logRestored(QStringLiteral("journal source=temp"));
      return;
    }
    case sync::CutReplaceRestore::fromBackup:
      deleteQuietly(counterPathOf(root, id));
      logRestored(QStringLiteral("journal source=backup"));
      return;
    case sync::CutReplaceRestore::failed: break;
  }
  // The failure arrives as a return value, not an exception, so the type name is given by hand.
  AppLog::error(kRecoverName, DesktopBundleImportFailure(QStringLiteral("vn::platform::FileSystemError")));
  // The import had already ended. Leaving without hold() lets the sweep take the copies, and the
  // folder too if no journal stands.
  if (lastTested && lastTested->phase == kPhaseDone) {
    logRecoveryOutcome(kPhaseDone, QStringLiteral("deleted"));
    return;
  }
  bool unreadable = false;
  // Reads once more to learn why the restore failed: a read error other than "missing" counts
  // towards giving up, anything else clears the count.
  try {
    (void)sync::readCutReplace(journal, accepts);
  } catch (const platform::FileSystemError& error) {
    unreadable = !isNotFound(error);
  }
  if (unreadable) {
    // The count is written first, and giving up is tried only once the limits are met. If giving
    // up does not work out, hold() below keeps everything for the next start.
    if (countUnreadableStart(root, id) && giveUpCut(root, id)) return;
  } else {
    deleteQuietly(counterPathOf(root, id));
  }
  hold();
}

// Looks only at imports whose journal is in place, so it has to run after the journals are
// restored.
void DesktopBundleRecovery::restoreManifests(const QString& root) {
  static const QRegularExpression copies(QStringLiteral("^manifest\\.json\\.(backup|tmp)-(\\d+)$"));
  for (const QString& name : fileNames(root)) {
    if (!isJournalName(name)) continue;
    try {
      const QDir x(QDir(workFolderOf(root, name.chopped(5))).filePath(QStringLiteral("x")));
      if (!x.exists()) continue;
      std::optional<std::pair<qint64, QString>> backup, temporary;
      for (const QString& file : fileNames(x.path())) {
        const auto match = copies.match(file);
        bool ok = false;
        const qint64 number = match.hasMatch() ? match.captured(2).toLongLong(&ok) : 0;
        // A number too long for 64 bits fails to convert, and the file is passed over.
        if (!ok) continue;
        auto& best = match.captured(1) == QLatin1String("backup") ? backup : temporary;
        // Keeps the highest number of each kind: of backup-4 and backup-9, the second wins.
        if (!best || number > best->first) best = std::make_pair(number, file);
      }
      const QString manifest = x.filePath(QStringLiteral("manifest.json"));
      // Renames only when both copies exist, the backup is at least as new and no manifest stands.
      // With backup-9 and tmp-9 the backup goes back; with backup-8 and tmp-9 nothing is moved.
      if (backup && temporary && backup->first >= temporary->first && !somethingAt(manifest)) {
        sync::renameFileNow(x.filePath(backup->second), manifest);
        logRestored(QStringLiteral("manifest"));
      }
    } catch (...) {
      // File errors stop here too, unlike in the journal restore, so a manifest that cannot be put
      // back does not call off the sweep.
      logRecoveryError(std::current_exception());
    }
  }
}

QCoro::Task<void> DesktopBundleRecovery::recoverJournal(QString root, QString file) {
  const QString id = QFileInfo(file).fileName().chopped(5);
  // Every import this app starts has a UUID; any other name (".." from a
  // "...json" among them) must never become a folder to count in or delete.
  if (!sync::isValidWireId(id)) {
    dropJournal(root, id, QStringLiteral("corrupt"));
    co_return;
  }
  QByteArray bytes;
  bool unreadable = false;
  bool giveUp = false;
  try {
    bytes = services_.readBytes(file);
  } catch (const platform::FileSystemError& error) {
    logRecoveryError(std::current_exception());
    unreadable = true;
    // A file that has vanished is not counted. The order of the two tests matters, because the
    // second one writes the counter.
    giveUp = !isNotFound(error) && countUnreadableStart(root, id);
  }
  // Done after the handler, not in it, because C++ does not allow co_await inside a catch block.
  if (giveUp) {
    QCoro::Task<void> givingUp = giveUpUnreadable(root, id);
    co_await std::move(givingUp);
    co_return;
  }
  if (unreadable) {
    logRecoveryOutcome(QStringLiteral("unreadable"), QStringLiteral("kept"));
    co_return;
  }
  // Being readable is enough to clear the count, even if the content then turns out not to parse.
  deleteQuietly(counterPathOf(root, id));
  const auto journal = DesktopBundleJournal::parseFor(bytes, id);
  if (!journal) {
    dropJournal(root, id, QStringLiteral("corrupt"));
    co_return;
  }
  if (journal->phase == kPhaseSetAside) {
    // Set aside by an earlier run, which told the user: nothing to finish.
    settleSetAside(root, id);
    co_return;
  }
  // Only a committing journal with a book id can be finished. Of the others just the checking
  // phase is told to the user, and the journal goes in each case.
  if (journal->phase != kPhaseCommitting || !journal->bookId) {
    if (journal->phase == kPhaseChecking) tellInterrupted(root, id);
    dropJournal(root, id, phaseKeyOf(journal->phase));
    co_return;
  }
  // The journal says the new book was not yet entered, but the run may have ended before that was
  // noted. rollBackBook asks the database, and on bookIsIn control falls through to the normal
  // finish.
  if (journal->newBook && !journal->steps.book) {
    QCoro::Task<RollBack> rolling = rollBackBook(*journal->bookId);
    const RollBack result = co_await std::move(rolling);
    if (result == RollBack::done) {
      tellInterrupted(root, id);
      dropJournal(root, id, kPhaseCommitting, QStringLiteral("rolled-back"));
      co_return;
    }
    // Part of the book's folder may remain, so the journal stays for another try at the next
    // start.
    if (result == RollBack::failed) {
      logRecoveryOutcome(kPhaseCommitting, QStringLiteral("kept"));
      co_return;
    }
  }
  QCoro::Task<DesktopImportOutcome> committing = services_.commitFromJournal(*journal);
  const DesktopImportOutcome outcome = co_await std::move(committing);
  // The journal file is the test of success, not the returned outcome: if it still exists, the
  // finish counts as failed.
  if (QFileInfo::exists(file)) {
    // Tried again at every start, a finish that keeps failing would hold the
    // bundle and its book back for good: after a few it is set aside.
    QCoro::Task<void> counting = failedFinish(root, *journal);
    co_await std::move(counting);
    co_return;
  }
  logRecoveryOutcome(kPhaseCommitting, !outcome.bookId || outcome.tone == kit::VnToastTone::error
                                           ? QStringLiteral("refused")
                                           : QStringLiteral("rolled-forward"));
  // The import the last run was closed in the middle of ends now: the user
  // learns how, as if it had ended then.
  if (services_.tellUser && outcome.title) services_.tellUser(outcome);
}

// Removes the files of a new book unless the database knows it. Lookup and removal run as one
// action under the book's lock.
QCoro::Task<DesktopBundleRecovery::RollBack> DesktopBundleRecovery::rollBackBook(QString bookId) {
  std::function<QCoro::Task<RollBack>()> action = [this, bookId]() -> QCoro::Task<RollBack> {
    // Deleted books count as known too, so their folder is left alone.
    QCoro::Task<std::optional<db::Book>> finding = services_.dao->findByIdIncludingDeleted(bookId);
    const auto book = co_await std::move(finding);
    if (book) co_return RollBack::bookIsIn;
    // Checked before the id becomes part of a path: ".." would point at the parent of the books
    // folder. Nothing is removed and the rollback counts as done.
    if (!sync::isValidWireId(bookId)) co_return RollBack::done;
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(QDir(services_.booksFolder()).filePath(bookId)).toStdString()),
                                error);
    // A folder that was never created gives no error and also ends here.
    if (!error) co_return RollBack::done;
    try {
      throw platform::FileSystemError(QStringLiteral("Cannot delete"), bookId, platform::OsError::fromErrorCode(error));
    } catch (...) {
      logRecoveryError(std::current_exception());
    }
    co_return RollBack::failed;
  };
  QCoro::Task<RollBack> locked = services_.locks->run<RollBack>(bookId, std::move(action));
  co_return co_await std::move(locked);
}

// Has three results: readFailed when a copy exists but cannot be read, name and journal when one
// parses, and all empty when none does.
DesktopBundleRecovery::Backup DesktopBundleRecovery::newestReadableBackup(const QString& root, const QString& id) {
  std::vector<std::pair<qint64, QString>> backups;
  for (const QString& name : fileNames(root)) {
    const auto match = leftoverPattern().match(name);
    bool ok = false;
    const qint64 number = match.hasMatch() ? match.captured(3).toLongLong(&ok) : 0;
    if (ok && match.captured(1) == id + QStringLiteral(".json") && match.captured(2) == QLatin1String("backup")) {
      backups.emplace_back(number, name);
    }
  }
  // Compared as numbers, so backup-10 comes before backup-9, which sorting by name would reverse.
  std::sort(backups.begin(), backups.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [number, name] : backups) {
    try {
      if (auto journal = DesktopBundleJournal::parseFor(services_.readBytes(QDir(root).filePath(name)), id)) {
        return {false, name, std::move(journal)};
      }
    } catch (const platform::FileSystemError& error) {
      // Stops instead of trying an older copy, which might hold an outdated state. A copy that is
      // missing or does not parse is simply passed over.
      if (!isNotFound(error)) return {true, std::nullopt, std::nullopt};
    }
  }
  return {};
}

// False means nothing was settled and the caller must keep the copies.
bool DesktopBundleRecovery::giveUpCut(const QString& root, const QString& id) {
  const Backup backup = newestReadableBackup(root, id);
  if (backup.readFailed) return false;
  const QString journal = journalPathOf(root, id);
  if (backup.name) {
    // Never replaces a journal that is in place.
    if (somethingAt(journal)) return false;
    try {
      // Must come before the deletions below, which would take the backup as well. Under its new
      // name it no longer matches "<id>.json." and survives.
      sync::renameFileNow(QDir(root).filePath(*backup.name), journal);
    } catch (...) {
      return false;
    }
  }
  for (const QString& name : fileNames(root)) {
    if (name.startsWith(id + QStringLiteral(".json."))) deleteQuietly(QDir(root).filePath(name));
  }
  if (backup.name) {
    // The restored journal starts with a clean count. When nothing was restored, the sweep removes
    // the counter along with the folder.
    deleteQuietly(counterPathOf(root, id));
    logRecoveryOutcome(QStringLiteral("unreadable"), QStringLiteral("restored"));
  } else {
    logRecoveryOutcome(QStringLiteral("unreadable"), QStringLiteral("given-up"));
  }
  return true;
}

QCoro::Task<void> DesktopBundleRecovery::giveUpUnreadable(QString root, QString id) {
  const Backup backup = newestReadableBackup(root, id);
  if (backup.readFailed) {
    logRecoveryOutcome(QStringLiteral("unreadable"), QStringLiteral("kept"));
    co_return;
  }
  // The journal cannot be read, so its newest backup tells whether a new book was left half
  // committed and its files must go first.
  if (backup.journal && backup.journal->phase == kPhaseCommitting && backup.journal->bookId && backup.journal->newBook &&
      !backup.journal->steps.book) {
    QCoro::Task<RollBack> rolling = rollBackBook(*backup.journal->bookId);
    if (co_await std::move(rolling) == RollBack::failed) {
      logRecoveryOutcome(QStringLiteral("unreadable"), QStringLiteral("kept"));
      co_return;
    }
  }
  // Temporary copies go before the journal: one left behind without it could be put back as the
  // journal at the next start. If one cannot be deleted, the journal stays.
  for (const QString& name : fileNames(root)) {
    if (name.startsWith(id + QStringLiteral(".json.tmp")) && !deleteQuietly(QDir(root).filePath(name))) {
      logRecoveryOutcome(QStringLiteral("unreadable"), QStringLiteral("kept"));
      co_return;
    }
  }
  dropJournal(root, id, QStringLiteral("unreadable"), QStringLiteral("given-up"));
  // The journal could not be deleted, so its backups stay as well and the next start can try
  // again.
  if (somethingAt(journalPathOf(root, id))) co_return;
  for (const QString& name : fileNames(root)) {
    if (name.startsWith(id + QStringLiteral(".json."))) deleteQuietly(QDir(root).filePath(name));
  }
}

// Adds this start to the named counter file and returns the new count with the time since the
// first one. With boots 2 stored and firstMs 90,000,000 ms ago, it writes 3 and returns {3,
// 90000000}.
std::optional<DesktopBundleRecovery::Count> DesktopBundleRecovery::countStart(const QString& root, const QString& id,
                                                                          const QString& name) {
  const qint64 now = services_.nowMs();
  qint64 boots = 0;
  qint64 firstMs = now;
  const QString path = QDir(workFolderOf(root, id)).filePath(name);
  QFile file(path);
  if (file.open(QIODevice::ReadOnly)) {
    const auto read = cappedjson::readCappedOrderedJson(file.readAll());
    if (read.ok() && read.value.is_object()) {
      const auto b = read.value.find("boots");
      const auto f = read.value.find("firstMs");
      // Both values must make sense or the count starts over from now. A clock that was set back,
      // for instance, leaves firstMs later than now.
      if (b != read.value.end() && b->is_number_integer() && b->get<qint64>() >= 0 && f != read.value.end() &&
          f->is_number_integer() && f->get<qint64>() >= kEarliestCounterMs && f->get<qint64>() <= now) {
        boots = b->get<qint64>();
        firstMs = f->get<qint64>();
      }
    }
    file.close();
  }
  try {
    QDir().mkpath(workFolderOf(root, id));
    const nlohmann::ordered_json counter{{"boots", boots + 1}, {"firstMs", firstMs}};
    storage::writeFileFlushed(path, QByteArray::fromStdString(counter.dump()));
  } catch (const platform::FileSystemError&) {
    logRecoveryError(std::current_exception());
    // A start that could not be recorded gives no count, and callers then do not give up.
    return std::nullopt;
  }
  return Count{boots + 1, now - firstMs};
}

bool DesktopBundleRecovery::countUnreadableStart(const QString& root, const QString& id) {
  const auto count = countStart(root, id, kCounterName);
  // Both limits must be met: three starts within one hour give 3 but at most 3,600,000 ms, so the
  // journal is kept.
  return count && count->boots >= kUnreadableGiveUpBoots && count->sinceFirstMs >= kUnreadableGiveUpMs;
}

// Uses its own counter, which a successful read of the journal does not clear, and has no minimum
// time: the first two failures keep the journal, the third sets it aside.
QCoro::Task<void> DesktopBundleRecovery::failedFinish(QString root, DesktopBundleJournal journal) {
  const auto count = countStart(root, journal.importId, kFailedFinishesName);
  if (!count || count->boots < kFailedFinishGiveUp) {
    logRecoveryOutcome(kPhaseCommitting, QStringLiteral("kept"));
    co_return;
  }
  DesktopBundleJournal aside = journal;
  aside.phase = kPhaseSetAside;
  try {
    // Written before the user is told. If the program ends in between, the next start finds the
    // set-aside phase and only cleans up. If writing fails, nothing is told and the next start
    // tries again.
    QCoro::Task<void> writing = writeJournal(root, aside);
    co_await std::move(writing);
  } catch (...) {
    logRecoveryError(std::current_exception());
    logRecoveryOutcome(kPhaseCommitting, QStringLiteral("kept"));
    co_return;
  }
  logRecoveryOutcome(kPhaseCommitting, QStringLiteral("set-aside"));
  QString title = QStringLiteral("a book");
  if (journal.bookId) {
    QCoro::Task<std::optional<db::Book>> finding = services_.dao->findByIdIncludingDeleted(*journal.bookId);
    // The general words stay when the journal has no book id or the book is not found.
    if (const auto book = co_await std::move(finding)) title = book->title;
  }
  if (services_.tellUser) services_.tellUser(DesktopImportOutcome::error(importcopy::setAside(title)));
  // Told once: the extracted files, which can be large, are not kept for a
  // finish that will not come. Opening the bundle again starts afresh.
  settleSetAside(root, journal.importId);
}

// The journal goes first: if the program ends before the folder is removed, a later sweep finds a
// folder without a journal and takes it.
void DesktopBundleRecovery::settleSetAside(const QString& root, const QString& id) {
  // A journal that cannot go keeps its folder; the next start tries again.
  if (deleteJournal(root, id)) removeTree(workFolderOf(root, id));
}

// Reads the title from the extracted manifest, so it must run before the sweep. If the title
// cannot be found the message is still sent, with an empty one.
void DesktopBundleRecovery::tellInterrupted(const QString& root, const QString& id) const {
  if (!services_.tellUser) return;
  QString title;
  QFile copy(QDir(workFolderOf(root, id)).filePath(QStringLiteral("x/manifest.json")));
  if (copy.open(QIODevice::ReadOnly)) {
    const auto read = cappedjson::readCappedOrderedJson(copy.readAll());
    if (read.ok() && read.value.is_object()) {
      const auto book = read.value.find("book");
      if (book != read.value.end() && book->is_object()) {
        const auto t = book->find("title");
        if (t != book->end() && t->is_string()) title = QString::fromStdString(t->get<std::string>()).trimmed();
      }
    }
  }
  services_.tellUser(DesktopImportOutcome::info(importcopy::interrupted(title)));
}

// Logs the given outcome only if the journal is really gone, otherwise "kept". The work folder is
// not touched here.
void DesktopBundleRecovery::dropJournal(const QString& root, const QString& id, const QString& phaseKey,
                                        const QString& outcome) {
  logRecoveryOutcome(phaseKey, deleteJournal(root, id) ? outcome : QStringLiteral("kept"));
}

void DesktopBundleRecovery::sweep(const QString& root, const std::set<QString>& keep) {
  const QDir folder(root);
  for (const QFileInfo& entry :
       folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
    const QString name = entry.fileName();
    if (keep.count(name)) continue;
    if (entry.isDir() && !entry.isSymLink()) {
      // A folder "ab12" stays as long as "ab12.json" exists, so a journal kept for the next start
      // keeps its files too.
      if (QFileInfo::exists(folder.filePath(name + QStringLiteral(".json")))) continue;
    } else if (name.endsWith(QLatin1String(".json"))) {
      // Journals are deleted only by the steps that settle them, never here. Links reach this test
      // as well, even those to folders.
      continue;
    }
    // What is left is folders without a journal, copies not in keep, and stray files.
    removeTree(entry.filePath());
  }
}

}  // namespace vn::bundle
