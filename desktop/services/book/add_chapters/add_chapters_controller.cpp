// The add-chapters controller.
#include "desktop/services/book/add_chapters/add_chapters_controller.h"
#include "shared/core/services/inert_defaults.h"

#include "desktop/data/repositories/app_providers.h"
#include "desktop/services/add/import_settings/import_pickers.h"
#include "desktop/services/add/import_settings/import_settings.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/features/library_import/folder_grants.h"

namespace vn::addchapters {

namespace {

// Runs one add of chapters at a time and publishes its progress as a single state that moves from
// idle to working and then to done or failed. start picks files and records folder access, then
// launches addFiles detached, which drives the appender and turns its outcome into the final
// state. The cancel token is shared with the running append, so stop can reach it. A liveness run
// taken before the long waits tells the resumed code whether the controller still exists.
const QString kLooking = QStringLiteral("Looking at the files");

// Gives a pointer into the state, or null when another alternative is held. Callers copy the value
// before setState replaces it.
template <class T>
const T* as(const AddChaptersState& state) {
  return std::get_if<T>(&state);
}

}  // namespace

const services::Provider<std::shared_ptr<ChapterAppender>> chapterAppenderProvider{
    "chapterAppenderProvider", [](services::Ref&) { return std::shared_ptr<ChapterAppender>(); }};
VN_INERT_DEFAULT(chapterAppenderProvider)

AddChaptersController::AddChaptersController(services::Registry& registry)
    : Notifier(AddChaptersIdle{}), registry_(registry) {}

// Marks open runs as ended, so addFiles, when it resumes later, returns before it touches members.
AddChaptersController::~AddChaptersController() { liveness_.end(); }

// starting_ covers the recording of folder access and the working state covers the add. While the
// picker is open neither holds, which is why start asks again when the picker returns.
bool AddChaptersController::busy() const { return starting_ || as<AddChaptersWorking>(state()); }

QCoro::Task<bool> AddChaptersController::start(QString bookId, QString title) {
  if (busy() || !registry_.read(chapterAppenderProvider)) co_return false;
  const importsettings::FilesPicker pick = registry_.read(importsettings::chapterFilesPickerProvider);
  QCoro::Task<QStringList> picking = pick();
  const QStringList paths = co_await std::move(picking);
  if (paths.isEmpty() || busy()) co_return false;
  starting_ = true;
  const auto run = liveness_.run();
  std::exception_ptr failure;
  try {
    auto grants = registry_.read(libraryimport::folderGrantsProvider);
    QCoro::Task<void> granting = grants->grantAll(paths);
    co_await std::move(granting);
  } catch (...) {
    // The error is kept rather than left to escape, so that starting_ is cleared first; otherwise
    // one failed grant would leave the controller busy for good.
    failure = std::current_exception();
  }
  if (run.ended()) co_return false;
  // Must be cleared before addFiles is launched, because addFiles returns at once when busy() is
  // true.
  starting_ = false;
  if (failure) std::rethrow_exception(failure);
  diagnostics::runDetached(addFiles(std::move(bookId), std::move(title), paths));
  co_return true;
}

void AddChaptersController::refreshViews(const QString& bookId) {
  registry_.invalidate(repositories::chaptersProvider(bookId));
  registry_.invalidate(repositories::bookProvider(bookId));
  registry_.invalidate(repositories::homeFeedProvider);
}

QCoro::Task<void> AddChaptersController::addFiles(QString bookId, QString title, QStringList paths) {
  std::shared_ptr<ChapterAppender> appender = registry_.read(chapterAppenderProvider);
  // Nothing is awaited between this test and the working state below, so a second call on the same
  // thread finds busy() true.
  if (!appender || busy()) co_return;
  auto cancel = std::make_shared<importscanner::ScanCancelToken>();
  cancel_ = cancel;
  setState(AddChaptersWorking{bookId, title, kLooking, std::nullopt});
  const auto run = liveness_.run();
  auto onProgress = [this, run, bookId, title](const AddChaptersProgress& progress) {
    // Progress that arrives after the controller has ended is dropped.
    if (!run.ended()) setState(AddChaptersWorking{bookId, title, progress.message, progress.fraction()});
  };
  std::optional<AddChaptersResult> result;
  std::shared_ptr<const AddChaptersException> failure;
  try {
    QCoro::Task<AddChaptersResult> adding = appender->append(bookId, paths, cancel, onProgress);
    result = co_await std::move(adding);
  } catch (const AddChaptersException& e) {
    failure = std::make_shared<const AddChaptersException>(e);
  } catch (...) {
    // Other errors are wrapped as a failed problem, so past this point there is either a result or
    // a failure to show.
    failure = std::make_shared<const AddChaptersException>(
        AddChaptersProblem::failed, diagnostics::AppLog::errorText(std::current_exception()));
  }
  if (run.ended()) co_return;
  // From here stop() reports that there is nothing to stop.
  cancel_.reset();
  if (!result) {
    // Chapters of earlier runs stayed in the book: the views show them.
    if (failure->added() > 0) refreshViews(bookId);
    setState(AddChaptersFailed{bookId, title, failure});
    co_return;
  }
  refreshViews(bookId);
  const importsettings::TranscribeChoice choice = registry_.read(importsettings::importAfterAddingProvider);
  const bool available = registry_.read(repositories::transcriptionServiceProvider)->available();
  // With the choice "now" transcription starts without a question; with "ask" the done state
  // carries the question instead. When the service is unavailable neither happens.
  if (choice == importsettings::TranscribeChoice::now && available) diagnostics::runDetached(transcribe(bookId));
  setState(AddChaptersDone{bookId, title, *result, choice == importsettings::TranscribeChoice::ask && available});
}

QCoro::Task<void> AddChaptersController::transcribe(QString bookId) {
  try {
    std::shared_ptr<repositories::TranscriptionService> service = registry_.read(repositories::transcriptionServiceProvider);
    QCoro::Task<void> starting = service->start(std::move(bookId));
    co_await std::move(starting);
  } catch (...) {
    // Starting is offered again from the book page; nothing to tell here.
    diagnostics::ignoreFailure("book.addChapters.transcribe");
  }
}

bool AddChaptersController::stop() {
  if (!cancel_) return false;
  // Only raises the flag. The state stays working until the appender notices and throws, and the
  // run then ends as failed.
  cancel_->cancel();
  return true;
}

QCoro::Task<void> AddChaptersController::transcribeNow() {
  const auto* done = as<AddChaptersDone>(state());
  if (!done) co_return;
  AddChaptersDone next = *done;
  next.askTranscribe = false;
  const QString bookId = next.bookId;
  // The question is taken away before the service is awaited, so it does not stay on screen while
  // starting takes time.
  setState(next);
  QCoro::Task<void> starting = transcribe(bookId);
  co_await std::move(starting);
}

void AddChaptersController::later() {
  const auto* done = as<AddChaptersDone>(state());
  if (!done) return;
  AddChaptersDone next = *done;
  next.askTranscribe = false;
  setState(next);
}

void AddChaptersController::dismiss() {
  // A running add keeps its state, so its progress cannot be hidden by a dismissal.
  if (!busy()) setState(AddChaptersIdle{});
}

const services::NotifierProvider<AddChaptersController> addChaptersProvider{
    "addChaptersProvider", [](services::Ref& ref) { return std::make_shared<AddChaptersController>(ref.registry()); }};

}  // namespace vn::addchapters
