// The start-up repair of transcript, coverage and e-book files in the books
// folder that a crash left in the middle of an atomic replace: a lost file is
// restored from its backup when the sibling names show that the crash fell
// between the replace's two renames, and every other leftover is deleted.
// Files a cut-off restart of a transcript set aside go back where nothing
// took their place, unless the restart had queued its new run.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <map>
#include <memory>
#include <set>

namespace vn::storage {
class AppPaths;
class BookLifecycleLock;
}

namespace vn::whisperrepair {

using RestoredChapters = std::map<QString, std::set<int>>;

// Repairs the books folder of `paths` (AppPaths::books), leaving alone the
// books in either set (unfinished transcription jobs, deleted books) and
// every book with a journal; of a book in either set only the set-aside
// files go, since what set them aside is over. Answers, per book, the chapters whose transcript or
// coverage file was restored. Never fails: errors are logged under
// "transcript-boot-repair" with their type name and give an empty answer.
// Run while the transcription lock is held; each book is handled inside its
// lock in `locks`.
QCoro::Task<RestoredChapters> repairTranscriptFiles(std::shared_ptr<const storage::AppPaths> paths,
                                                    std::set<QString> unfinishedJobs, std::set<QString> deletedBooks,
                                                    std::shared_ptr<storage::BookLifecycleLock> locks);

// The same on a given folder.
QCoro::Task<RestoredChapters> repairBooksFolder(QString folder, std::set<QString> skip,
                                                std::shared_ptr<storage::BookLifecycleLock> locks);

}  // namespace vn::whisperrepair
