// The one add-chapters run of the whole application: its state, the picker
// that starts it, the appender that does it, and the buttons of its flyout.
#pragma once

#include "desktop/services/book/add_chapters/chapter_appender.h"
#include "shared/core/services/registry.h"
#include "shared/core/util/async/liveness.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace vn::addchapters {

struct AddChaptersIdle {
  bool operator==(const AddChaptersIdle&) const = default;
};
struct AddChaptersWorking {
  QString bookId;
  QString title;
  QString message;
  std::optional<double> fraction;
  bool operator==(const AddChaptersWorking&) const = default;
};
struct AddChaptersDone {
  QString bookId;
  QString title;
  AddChaptersResult result;
  bool askTranscribe = false;
  bool operator==(const AddChaptersDone&) const = default;
};
struct AddChaptersFailed {
  QString bookId;
  QString title;
  std::shared_ptr<const AddChaptersException> error;
  bool operator==(const AddChaptersFailed& o) const {
    return bookId == o.bookId && title == o.title && error == o.error;
  }
};
using AddChaptersState = std::variant<AddChaptersIdle, AddChaptersWorking, AddChaptersDone, AddChaptersFailed>;

// None by default (demo data); the real service set binds the appender.
extern const services::Provider<std::shared_ptr<ChapterAppender>> chapterAppenderProvider;

class AddChaptersController : public services::Notifier<AddChaptersState> {
 public:
  explicit AddChaptersController(services::Registry& registry);
  ~AddChaptersController() override;

  // Picking files or adding them.
  bool busy() const;
  // Opens the picker and starts an add of the picked files; true when one
  // started. A failure to record folder access reaches the caller.
  QCoro::Task<bool> start(QString bookId, QString title);
  // Runs one add unless one runs or there is no appender.
  QCoro::Task<void> addFiles(QString bookId, QString title, QStringList paths);
  // Asks the running add to stop; true when there was one.
  bool stop();
  QCoro::Task<void> transcribeNow();
  void later();
  void dismiss();

 private:
  QCoro::Task<void> transcribe(QString bookId);
  void refreshViews(const QString& bookId);

  services::Registry& registry_;
  std::shared_ptr<importscanner::ScanCancelToken> cancel_;
  bool starting_ = false;
  async::Liveness liveness_;
};

// Kept for the life of the process.
extern const services::NotifierProvider<AddChaptersController> addChaptersProvider;

}  // namespace vn::addchapters
