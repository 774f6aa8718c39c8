// Relinking one book's missing audio: matching what the user picked to what
// the book lost, judging whether each pick is the same recording, committing
// the picks through the library's relink service, and looking for the lost
// names in a folder.
#pragma once

#include "desktop/data/library/library_records.h"
#include "desktop/services/book/manage/book_file_status.h"
#include "shared/core/audio_ingest/local_audio_picker.h"
#include "shared/core/services/registry.h"
#include "shared/features/library/relink_service.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vn::bookmanage {

enum class PickMatch { same, different, unsure };

struct RelinkRow {
  QString had;     // the base name of the file the book lost
  QString picked;  // the name of the chosen file
  PickMatch match = PickMatch::unsure;
  bool operator==(const RelinkRow&) const = default;
};

// What the user picked, ready to be confirmed, used or discarded.
struct RelinkPick {
  std::vector<RelinkRow> rows;
  audioingest::LocalAudioSelectionBatch batch;
  std::optional<library::RelinkAssessment> single;  // a single-file book
  std::optional<library::RelinkBatchPlan> plan;     // a book of several files

  bool allSame() const;
  bool needsConfirmation() const { return !allSame(); }
  bool anyDifferent() const;
};

// A failure the user reads in the error toast.
class RelinkProblem : public std::runtime_error {
 public:
  explicit RelinkProblem(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& message() const { return message_; }

 private:
  QString message_;
};

struct LocateOutcome {
  int fixed = 0;  // found by name and size and relinked
  std::vector<desktoplibrary::RelocationMatch> nameOnly;  // found by name only, not applied
  bool foundNothing() const { return fixed == 0 && nameOnly.empty(); }
};

class BookRelinker {
 public:
  virtual ~BookRelinker() = default;
  // None when the picker was closed.
  virtual QCoro::Task<std::optional<RelinkPick>> pick(QString bookId, BookFileStatus status) = 0;
  // The number of rows used.
  virtual QCoro::Task<int> use(QString bookId, RelinkPick pick, bool confirmed) = 0;
  virtual QCoro::Task<void> discard(RelinkPick pick) = 0;
  virtual QCoro::Task<LocateOutcome> locateFolder(QString bookId, QString folder) = 0;
  virtual QCoro::Task<void> useNameOnly(std::vector<desktoplibrary::RelocationMatch> matches) = 0;
};

// Over the registry's book data, relink service, folder grants, file
// relinker, file health index and transcription service, read at each call.
class DbBookRelinker final : public BookRelinker {
 public:
  explicit DbBookRelinker(services::Registry& registry) : registry_(registry) {}
  QCoro::Task<std::optional<RelinkPick>> pick(QString bookId, BookFileStatus status) override;
  QCoro::Task<int> use(QString bookId, RelinkPick pick, bool confirmed) override;
  QCoro::Task<void> discard(RelinkPick pick) override;
  QCoro::Task<LocateOutcome> locateFolder(QString bookId, QString folder) override;
  QCoro::Task<void> useNameOnly(std::vector<desktoplibrary::RelocationMatch> matches) override;

 private:
  QCoro::Task<void> grant(audioingest::LocalAudioSelectionBatch batch);
  services::Registry& registry_;
};

extern const services::Provider<std::shared_ptr<BookRelinker>> bookRelinkerProvider;

// The chapters that lost their audio: by source id, or, without one, by the
// lower-cased base name of a missing file without a source; in chapter order.
std::vector<db::BookChapter> missingChapters(const std::vector<db::BookChapter>& chapters, const BookFileStatus& status);

}  // namespace vn::bookmanage
