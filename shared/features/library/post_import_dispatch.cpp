// The post-import dispatch: the book's state and intent decide what starts.
#include "shared/features/library/post_import_dispatch.h"
#include "shared/core/services/inert_defaults.h"

#include "shared/core/alignment/controller/ebook_alignment_controller.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/db/daos/desktop_sync_dao.h"
#include "shared/core/db/database_provider.h"

#include <QSet>

#include <array>

namespace vn::library {

namespace {

// Decides what follows once a book's audio has been imported: a transcription, an ebook alignment,
// a change to waiting desktop jobs, or nothing. dispatch loads the book once and tests its state
// from the strongest reason to stop down to the stored intent, which counts fully only when no
// transcript or ebook state has settled the matter. Intents are stored as text ids, and one table
// serves both directions. The providers at the end supply the data access objects and callbacks
// that dispatch fetches anew on each run.
constexpr std::array<std::pair<PostImportIntent, const char*>, 6> kIntentIds{{
    {PostImportIntent::autoTranscribe, "auto_transcribe"},
    {PostImportIntent::ebookSync, "ebook_sync"},
    {PostImportIntent::ebookReader, "ebook_reader"},
    {PostImportIntent::manual, "manual"},
    {PostImportIntent::completed, "completed"},
    {PostImportIntent::desktopTranscribe, "desktop_transcribe"},
}};

const QString kEbook = QStringLiteral("ebook");

}  // namespace

// An intent without a row in the table is written as "manual" and would be read back as manual, so
// a new intent needs its row.
QString idOf(PostImportIntent intent) {
  for (const auto& [value, id] : kIntentIds) {
    if (value == intent) return QString::fromLatin1(id);
  }
  return QStringLiteral("manual");
}

// The match is exact and case-sensitive. A missing or unknown id becomes manual, which starts no
// work in dispatch.
PostImportIntent postImportIntentFromId(const std::optional<QString>& id) {
  if (!id) return PostImportIntent::manual;
  for (const auto& [value, text] : kIntentIds) {
    if (*id == QLatin1String(text)) return value;
  }
  return PostImportIntent::manual;
}

bool ebookStateBlocksAutomaticTranscription(const std::optional<QString>& alignmentState,
                                            const std::optional<QString>& readAlongSource) {
  // An ebook source blocks whatever the alignment state is, even when there is none. For other
  // sources only the listed states block; an empty optional equals no string, so a book with
  // neither value passes.
  if (readAlongSource == kEbook) return true;
  static const QSet<QString> kBlocking{QStringLiteral("ready_to_align"), QStringLiteral("queued"),
                                       QStringLiteral("processing"),     QStringLiteral("paused"),
                                       QStringLiteral("reader_only"),    QStringLiteral("complete")};
  return alignmentState && kBlocking.contains(*alignmentState);
}

// The id is taken by value so that the coroutine keeps its own copy across each suspension.
QCoro::Task<void> PostImportProcessingDispatcher::dispatch(QString bookId) {
  const PostImportParts parts = parts_();
  const std::optional<db::Book> book = co_await parts.books->findById(bookId);
  // Leaves without writing anything, so the stored intent survives for a later call when the audio
  // is ready.
  if (!book || book->audioImportState != QStringLiteral("ready")) co_return;
  const QString completed = idOf(PostImportIntent::completed);

  if (book->transcriptReady) {
    co_await parts.books->setPostImportIntent(bookId, completed);
    co_await parts.books->setAutoTranscribePending(bookId);
    co_return;
  }

  const std::optional<QString> source = book->readAlongSource;
  const std::optional<QString> alignment = book->ebookAlignmentState;
  const PostImportIntent intent = postImportIntentFromId(book->postImportIntent);
  // Has to come before the general blocking test, which also covers this state: there the intent
  // would be stored as completed and the alignment never queued. Here the stored intent stays, and
  // intents other than ebookSync queue nothing.
  if (source == kEbook && alignment == QStringLiteral("ready_to_align")) {
    co_await parts.books->setAutoTranscribePending(bookId);
    if (intent == PostImportIntent::ebookSync && parts.enqueueAlignment) parts.enqueueAlignment(bookId);
    co_return;
  }
  if (ebookStateBlocksAutomaticTranscription(alignment, source)) {
    co_await parts.books->setAutoTranscribePending(bookId);
    // An ebook source closes the intent in every state but reader_only, including no state at all.
    // For another source only "complete" closes it, so "processing" blocks transcription yet keeps
    // the intent.
    const bool close = (source == kEbook && alignment != QStringLiteral("reader_only")) ||
                       alignment == QStringLiteral("complete");
    if (close) co_await parts.books->setPostImportIntent(bookId, completed);
    co_return;
  }

  switch (intent) {
    case PostImportIntent::autoTranscribe: {
      // Without a loader the default-built scope is passed on.
      ChapterScope scope;
      if (parts.persistedChapterScope) scope = co_await parts.persistedChapterScope(bookId);
      if (parts.enqueueTranscription) co_await parts.enqueueTranscription(bookId, scope);
      break;
    }
    case PostImportIntent::desktopTranscribe: {
      co_await parts.books->setAutoTranscribePending(bookId);
      const QSet<QString> waiting{QStringLiteral("waiting_for_audio")};
      co_await parts.desktopJobs->transitionJobsForBook(bookId, waiting);
      break;
    }
    // Reached by manual, completed, ebookReader and ebookSync; the last comes here when no ebook
    // state has blocked it.
    default:
      co_await parts.books->setAutoTranscribePending(bookId);
  }
}

// dispatch tests the callbacks before calling them, so work that leaves them unset starts no
// transcription.
const services::Provider<PostImportWork> postImportWorkProvider{"postImportWorkProvider",
                                                                [](services::Ref&) { return PostImportWork{}; }};
VN_INERT_DEFAULT(postImportWorkProvider)

const services::Provider<std::shared_ptr<PostImportProcessingDispatcher>> postImportProcessingDispatcherProvider{
    "postImportProcessingDispatcherProvider", [](services::Ref& ref) {
      // The function below is kept by the dispatcher and runs after this builder has returned, so
      // it holds the registry's address, and the registry must outlive the dispatcher.
      services::Registry* registry = &ref.registry();
      return std::make_shared<PostImportProcessingDispatcher>([registry] {
        const PostImportWork work = registry->read(postImportWorkProvider);
        PostImportParts parts;
        parts.books = registry->read(db::bookDaoProvider);
        parts.desktopJobs = registry->read(db::desktopSyncDaoProvider);
        parts.enqueueTranscription = work.enqueueTranscription;
        parts.persistedChapterScope = work.persistedChapterScope;
        // The controller is looked up only when an alignment is really queued, not for each
        // dispatched book.
        parts.enqueueAlignment = [registry](QString bookId) {
          registry->notifier(alignmentcontroller::ebookAlignmentControllerProvider)->enqueue(bookId);
        };
        return parts;
      });
    }};

}  // namespace vn::library
