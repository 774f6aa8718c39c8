// The repair of one books folder: classify the names, then handle each book
// under its lifecycle lock.
#include "shared/core/whisper/repair/transcript_file_repair.h"

#include "shared/core/diagnostics/app_log.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/book_lifecycle_lock.h"
#include "shared/core/sync/cut_replace.h"
#include "shared/core/whisper/transcript_leftovers.h"

#include <QDir>
#include <QFile>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

namespace vn::whisperrepair {

namespace fs = std::filesystem;
using diagnostics::AppLog;
using namespace vn::whisper;

namespace {

// Repairs a books folder in two passes. repairBooksFolder first lists the folder once, without a
// lock, and sorts the names by pattern into one Book per id; repairBook then acts on each id
// inside that book's lock, one book after another. An id with a journal is passed over, and an id
// in the skip set loses only its set-aside files. What was restored is added up in a Counts object
// that all the books share, and is signalled once at the end.
const QString kTag = QStringLiteral("transcript-boot-repair");

using Numbered = std::vector<std::pair<qint64, QString>>;

// A target file with leftovers of a replace beside it.
struct Leftovers {
  QString target;
  int chapter = 0;
};

// The highest number; of equal numbers, the first listed.
const std::pair<qint64, QString>& newest(const Numbered& list) {
  // The first entry is read before the loop, so the list must not be empty; the lists built here
  // get an entry as soon as they are created.
  const std::pair<qint64, QString>* best = &list.front();
  for (const auto& item : list) {
    if (item.first > best->first) best = &item;
  }
  return *best;
}

// What the first pass found for one book, copied into the work done under its lock. E-book backups
// are only flagged here, because repairEbooks lists them again inside the lock.
struct Book {
  std::vector<Leftovers> targets;  // first-seen order
  QStringList badNames;
  bool ebook = false;
  // Files a cut-off restart of the transcript set aside, by the name they had.
  std::map<QString, Numbered> setAside;
  // The restart got as far as queueing the new run, or the book is going.
  bool setAsideObsolete = false;
};

// Both parts use the file system's own encoding. An empty name gives the folder itself, which is
// how the listings open it.
fs::path pathOf(const QString& folder, const QString& name) {
  return fs::path(QFile::encodeName(folder).toStdString()) / QFile::encodeName(name).toStdString();
}

void logFailure(std::exception_ptr error) { AppLog::error(kTag, AppLog::errorTypeName(std::move(error))); }

// The base names of the plain files in the folder, links not followed.
QStringList plainFiles(const QString& folder) {
  QStringList names;
  for (const fs::directory_entry& entry : fs::directory_iterator(pathOf(folder, {}))) {
    if (fs::is_regular_file(entry.symlink_status())) names << QFile::decodeName(entry.path().filename().c_str());
  }
  return names;
}

void deleteQuietly(const QString& folder, const QString& name) {
  std::error_code ignored;
  fs::remove(pathOf(folder, name), ignored);
}

bool hasJournal(const QString& folder, const QString& bookId) {
  try {
    for (const QString& name : plainFiles(folder)) {
      if (journalPattern().match(name).captured(1) == bookId) return true;
    }
    return false;
  } catch (const fs::filesystem_error&) {
    logFailure(std::current_exception());
    return true;  // when in doubt, the journal's owner recovers the book
  }
}

// A link whose target is gone still counts as existing, since the link itself is examined. A
// status that cannot be read throws, and the callers then leave the files as they are.
bool existsAsAnything(const fs::path& path) { return fs::symlink_status(path).type() != fs::file_type::not_found; }

// The replace's own recovery reads the sibling names: when they show a cut
// between its two renames the backup is put back, and every other sibling
// goes. The new content is never weighed, so the backup is what returns.
bool repairMain(const QString& folder, const Leftovers& leftovers) {
  try {
    const sync::CutReplaceRestore result =
        sync::restoreCutReplace(QDir(folder).filePath(leftovers.target), [](const QByteArray&) { return false; });
    if (result == sync::CutReplaceRestore::failed) {
      AppLog::error(kTag, QStringLiteral("FileSystemError"));
      return false;  // unrepaired: the leftovers stay for a later launch
    }
    // Only a backup that was put back counts as a restore; a run that merely cleared siblings
    // answers false, so its chapter is not reported.
    return result == sync::CutReplaceRestore::fromBackup;
  } catch (const std::exception&) {
    logFailure(std::current_exception());
    return false;
  }
}

// Puts the newest backup back when the target is missing, and otherwise only clears the backups.
// With the target gone and backups numbered 3 and 8, number 8 is renamed to the target and 3 is
// deleted. An error or a target that is not a plain file returns before any deletion, so the
// backups remain.
bool repairEbookFile(const QString& folder, const QString& target, const Numbered& backups) {
  std::optional<QString> restored;
  try {
    if (existsAsAnything(pathOf(folder, target + QStringLiteral(".prev")))) return false;  // held by its writer
    const fs::file_status status = fs::symlink_status(pathOf(folder, target));
    if (status.type() == fs::file_type::not_found) {
      const QString& best = newest(backups).second;
      fs::rename(pathOf(folder, best), pathOf(folder, target));
      restored = best;
    } else if (!fs::is_regular_file(status)) {
      return false;
    }
  } catch (const fs::filesystem_error&) {
    logFailure(std::current_exception());
    return false;
  }
  for (const auto& [number, name] : backups) {
    // When nothing was restored the optional is empty and equals no name, so every backup goes;
    // otherwise the renamed one is passed over.
    if (name != restored) deleteQuietly(folder, name);
  }
  return restored.has_value();
}

// Lists the folder again because the first listing was made before the lock was held. Backups are
// grouped by target, so each target is judged once with all its numbers together. A listing error
// passes to repairBook, which logs it.
int repairEbooks(const QString& folder, const QString& bookId) {
  std::vector<std::pair<QString, Numbered>> targets;
  for (const QString& name : plainFiles(folder)) {
    if (belongsToAnotherOperation(name)) continue;
    const QRegularExpressionMatch match = ebookBackupPattern().match(name);
    if (!match.hasMatch() || match.captured(2) != bookId) continue;
    bool parsed = false;
    const qint64 number = match.captured(3).toLongLong(&parsed);
    // A number too large for 64 bits cannot be ranked, so that file is neither restored nor
    // deleted.
    if (!parsed) continue;
    auto found = std::find_if(targets.begin(), targets.end(), [&](const auto& t) { return t.first == match.captured(1); });
    if (found == targets.end()) found = targets.insert(targets.end(), {match.captured(1), {}});
    found->second.emplace_back(number, name);
  }
  int restored = 0;
  for (const auto& [target, backups] : targets) restored += repairEbookFile(folder, target, backups) ? 1 : 0;
  return restored;
}

bool isTranscriptName(const QString& name) {
  return name.endsWith(QStringLiteral(".transcript.json")) || name.endsWith(QStringLiteral(".transcript.state.json"));
}

// A restart of the book's transcript was cut off with its files set aside.
// Unless they are obsolete, the newest of each goes back under its name when
// nothing took that name since; every other one goes. Answers how many came back.
int sweepSetAside(const QString& folder, const std::map<QString, Numbered>& setAside, bool obsolete) {
  int restored = 0;
  for (const auto& [target, aside] : setAside) {
    std::optional<QString> back;
    // Only transcript and state names are brought back; anything else that was set aside goes
    // straight to the deletion below.
    if (!obsolete && isTranscriptName(target)) {
      try {
        // A file that now has the name wins, even one repairMain put back a moment ago, and the
        // set-aside copies are then deleted.
        if (!existsAsAnything(pathOf(folder, target))) {
          const QString& best = newest(aside).second;
          fs::rename(pathOf(folder, best), pathOf(folder, target));
          back = best;
          ++restored;
        }
      } catch (const fs::filesystem_error&) {
        logFailure(std::current_exception());
        continue;  // kept for a later launch
      }
    }
    for (const auto& [number, name] : aside) {
      if (name != back) deleteQuietly(folder, name);
    }
  }
  return restored;
}

struct Counts {
  int transcripts = 0;
  int ebooks = 0;
};

QCoro::Task<std::set<int>> repairBook(QString folder, QString bookId, Book book, std::shared_ptr<Counts> counts) {
  std::set<int> chapters;
  // The folder was listed before the lock was taken, so a journal may have appeared since. In that
  // case nothing of this book is touched.
  if (hasJournal(folder, bookId)) co_return chapters;
  for (const Leftovers& leftovers : book.targets) {
    if (repairMain(folder, leftovers)) {
      chapters.insert(leftovers.chapter);
      ++counts->transcripts;
    }
  }
  for (const QString& name : book.badNames) deleteQuietly(folder, name);
  counts->transcripts += sweepSetAside(folder, book.setAside, book.setAsideObsolete);
  if (book.ebook) {
    try {
      counts->ebooks += repairEbooks(folder, bookId);
    } catch (const fs::filesystem_error&) {
      logFailure(std::current_exception());
    }
  }
  co_return chapters;
}

}  // namespace

QCoro::Task<RestoredChapters> repairBooksFolder(QString folder, std::set<QString> skip,
                                                std::shared_ptr<storage::BookLifecycleLock> locks) {
  RestoredChapters result;
  if (!fs::is_directory(pathOf(folder, {}))) co_return result;
  const QStringList names = plainFiles(folder);
  std::set<QString> journaled;
  for (const QString& name : names) {
    const QRegularExpressionMatch match = journalPattern().match(name);
    if (match.hasMatch()) journaled.insert(match.captured(1));
  }
  // Set-aside files do not use this test: for them a journal still means hands off, but membership
  // of skip means deletion.
  const auto leftAlone = [&](const QString& bookId) { return skip.count(bookId) || journaled.count(bookId); };

  std::map<QString, Book> books;
  std::vector<QString> withLeftovers, withBadNames, withEbooks, withSetAside;
  const auto remember = [](std::vector<QString>& order, const QString& id) {
    if (std::find(order.begin(), order.end(), id) == order.end()) order.push_back(id);
  };
  for (const QString& name : names) {
    if (const QRegularExpressionMatch aside = setAsidePattern().match(name); aside.hasMatch()) {
      const QString bookId = aside.captured(1);
      if (journaled.count(bookId)) continue;
      Book& book = books[bookId];
      // The key is the name the file had before it was set aside, so copies with different numbers
      // gather under one target. A number that cannot be parsed reads as 0 and loses to any
      // positive one.
      book.setAside[bookId + QLatin1Char('.') + aside.captured(2)].emplace_back(aside.captured(3).toLongLong(), name);
      book.setAsideObsolete = skip.count(bookId) > 0;
      remember(withSetAside, bookId);
      continue;
    }
    if (belongsToAnotherOperation(name)) continue;
    if (const QRegularExpressionMatch ebook = ebookBackupPattern().match(name); ebook.hasMatch()) {
      bool parsed = false;
      ebook.captured(3).toLongLong(&parsed);
      if (!parsed || leftAlone(ebook.captured(2))) continue;
      books[ebook.captured(2)].ebook = true;
      remember(withEbooks, ebook.captured(2));
      continue;
    }
    const QRegularExpressionMatch match = transcriptLeftoverPattern().match(name);
    if (!match.hasMatch() || leftAlone(match.captured(1))) continue;
    const QString bookId = match.captured(1);
    bool chapterParsed = false;
    bool numberParsed = false;
    const int chapter = match.captured(3).toInt(&chapterParsed);
    match.captured(5).toLongLong(&numberParsed);
    Book& book = books[bookId];
    // Digits can match the pattern and still overflow, such as a chapter above 2147483647. Such a
    // name cannot belong to a usable target, so it is only noted here and deleted under the lock.
    if (!chapterParsed || !numberParsed) {
      book.badNames << name;
      remember(withBadNames, bookId);
      continue;
    }
    const QString target = bookId + QLatin1Char('.') + match.captured(2);
    auto found = std::find_if(book.targets.begin(), book.targets.end(),
                              [&](const Leftovers& l) { return l.target == target; });
    // Several leftovers of one target make one entry, since repairMain finds the siblings itself
    // from the target's name.
    if (found == book.targets.end()) book.targets.push_back(Leftovers{target, chapter});
    remember(withLeftovers, bookId);
  }
  if (!withBadNames.empty()) AppLog::error(kTag, QStringLiteral("FormatException"));

  std::vector<QString> order;
  // Books with replace leftovers come first and set-aside ones last; a book found in several
  // groups keeps its first place and is locked once.
  for (const std::vector<QString>* group : {&withLeftovers, &withBadNames, &withEbooks, &withSetAside}) {
    for (const QString& id : *group) remember(order, id);
  }
  auto counts = std::make_shared<Counts>();
  for (const QString& bookId : order) {
    // Everything is captured by value and copied again into repairBook's parameters, so the
    // running task depends neither on this loop's variables nor on the lambda.
    std::function<QCoro::Task<std::set<int>>()> action = [folder, bookId, book = books[bookId], counts] {
      return repairBook(folder, bookId, book, counts);
    };
    QCoro::Task<std::set<int>> locked = locks->run<std::set<int>>(bookId, std::move(action));
    std::set<int> chapters = co_await std::move(locked);
    // A book appears in the answer only when a chapter came back, so callers need not expect empty
    // sets.
    if (!chapters.empty()) result[bookId] = std::move(chapters);
  }
  if (counts->transcripts > 0) {
    AppLog::signal(QStringLiteral("TranscriptBackupRestored"), QStringLiteral("files=%1").arg(counts->transcripts),
                   {{"tx_backups_restored", counts->transcripts}});
  }
  if (counts->ebooks > 0) {
    AppLog::signal(QStringLiteral("EbookBackupRestored"), QStringLiteral("files=%1").arg(counts->ebooks),
                   {{"ebook_backups_restored", counts->ebooks}});
  }
  co_return result;
}

QCoro::Task<RestoredChapters> repairTranscriptFiles(std::shared_ptr<const storage::AppPaths> paths,
                                                    std::set<QString> unfinishedJobs, std::set<QString> deletedBooks,
                                                    std::shared_ptr<storage::BookLifecycleLock> locks) {
  try {
    // Both kinds of book are treated alike from here on, so one set is enough.
    std::set<QString> skip = std::move(unfinishedJobs);
    skip.insert(deletedBooks.begin(), deletedBooks.end());
    QCoro::Task<RestoredChapters> repairing = repairBooksFolder(paths->books(), std::move(skip), std::move(locks));
    co_return co_await std::move(repairing);
  } catch (...) {
    // Catching everything here keeps start-up going: a folder that cannot be listed, for instance,
    // gives an empty answer and a log entry.
    logFailure(std::current_exception());
    co_return RestoredChapters{};
  }
}

}  // namespace vn::whisperrepair
