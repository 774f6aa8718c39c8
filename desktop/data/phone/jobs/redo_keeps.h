// The copies of a book's chapter transcripts that a phone job's redo set
// aside before it wiped them: redo/<bookId>/<index>.transcript.json and
// <index>.state.json, byte copies of the chapter's transcript and coverage
// files. Copies are flushed to disk before anything is wiped, and put back
// through a temporary and an atomic replace, so an interruption leaves
// either the old or the new file.
#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <set>

namespace vn::phoneengine {

class RedoKeeps {
 public:
  // The live transcript and coverage files of a book's chapter.
  using LiveFile = std::function<QString(const QString& bookId, int index)>;

  // `booksFolder` is where a wipe looks for the chapter's leftovers.
  RedoKeeps(QString folder, LiveFile transcript, LiveFile coverage, std::function<QString()> booksFolder);

  // Copies both live files aside; on an error both copies go and the error
  // is passed on. Throws sync::WireArgumentError ("bookId", "not a wire id")
  // for an id that may not name a folder.
  QCoro::Task<void> keep(QString bookId, int index);
  // Deletes the chapter's live files and their leftovers.
  QCoro::Task<void> wipe(QString bookId, int index);
  // Puts both copies back over the live files, then drops them.
  QCoro::Task<void> restore(QString bookId, int index);
  void drop(const QString& bookId, int index);
  void dropBook(const QString& bookId);
  // The kept chapters found at start: lone or foreign files are deleted, a
  // folder with no complete pair goes, a folder not named by a wire id is
  // left alone.
  std::map<QString, std::set<int>> load();

  QString bookFolder(const QString& bookId) const;

 private:
  std::set<int> sweep(const QString& folder);

  QString folder_;
  LiveFile transcript_;
  LiveFile coverage_;
  std::function<QString()> booksFolder_;
};

}  // namespace vn::phoneengine
