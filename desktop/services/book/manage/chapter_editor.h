// The chapter edits of one book: what the edit list shows of each chapter,
// where the listener was when an edit began, what an edit did, the refusals
// the user sees, and the editor that carries them out. Chapters are named by
// their stable chapter id, never by their index, which every edit changes.
#pragma once

#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vn::bookmanage {

// Where the listener was when the player let the book go: the chapter the
// player knew and the place inside it (not clamped).
struct ChapterAnchor {
  int chapterIndex = 0;
  std::chrono::milliseconds offset{0};
  bool operator==(const ChapterAnchor&) const = default;
};

// One row of the edit list.
struct ManagedChapter {
  QString id;
  int index = 0;
  QString title;
  std::chrono::milliseconds duration{0};
  // The base name of the audio source's display name, else of the stored path.
  QString fileName;
  // The chapter plays the user's own file kept in place.
  bool fromReference = false;
  // Another chapter of the book plays a stretch of the same file.
  bool sharesFile = false;
  bool operator==(const ManagedChapter&) const = default;
};

struct ChapterEditResult {
  std::optional<QString> removedTitle;
  // A file of the books folder that belonged to the removed chapter existed and is gone.
  bool ownCopyDeleted = false;
  // The removed chapter played the user's own file: only the reference went.
  bool keptUserFile = false;
  bool positionMoved = false;
  bool operator==(const ChapterEditResult&) const = default;
};

enum class ChapterEditProblem { bookNotFound, chapterNotFound, emptyTitle, failed, lastChapter, sharedFile };

// A refusal the user sees; raised before anything is written.
class ChapterEditException : public std::runtime_error {
 public:
  ChapterEditException(ChapterEditProblem problem, const QString& message)
      : std::runtime_error(message.toStdString()), problem_(problem), message_(message) {}
  ChapterEditProblem problem() const { return problem_; }
  const QString& message() const { return message_; }

 private:
  ChapterEditProblem problem_;
  QString message_;
};

class ChapterEditor {
 public:
  virtual ~ChapterEditor() = default;
  // The chapters in index order.
  virtual QCoro::Task<std::vector<ManagedChapter>> load(QString bookId) = 0;
  // `chapterIds` is the complete new order.
  virtual QCoro::Task<ChapterEditResult> reorder(QString bookId, QStringList chapterIds,
                                                 std::optional<ChapterAnchor> anchor) = 0;
  virtual QCoro::Task<void> rename(QString bookId, QString chapterId, QString title) = 0;
  virtual QCoro::Task<ChapterEditResult> remove(QString bookId, QString chapterId,
                                                std::optional<ChapterAnchor> anchor) = 0;
};

// None by default (demo data); the real service set binds the database editor.
extern const services::Provider<std::shared_ptr<ChapterEditor>> chapterEditorProvider;

}  // namespace vn::bookmanage
