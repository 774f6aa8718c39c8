// The book's menus.
#include "desktop/features/book/book_menu.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "desktop/data/repositories/app_providers.h"
#include "desktop/data/library/db_library_bulk_actions.h"
#include "desktop/services/book/add_chapters/add_chapters_controller.h"
#include "desktop/features/book/add_chapters/add_chapters_flyout.h"
#include "desktop/features/book/book_icons.h"
#include "desktop/features/book/edit_book_dialog.h"
#include "desktop/services/book/manage/book_actions.h"
#include "desktop/features/book/manage/manage_copy.h"
#include "desktop/features/bundle/export_bundle_flow.h"
#include "desktop/features/library/library_dialogs.h"
#include "desktop/features/phone/parts/phone_copy.h"
#include "desktop/services/phone/phone_link_state.h"
#include "desktop/features/transcription/board_state.h"
#include "desktop/features/transcription/start_flow.h"
#include "desktop/features/transcription/transcription_dialogs.h"
#include "desktop/features/transcription/transcription_providers.h"
#include "desktop/state/reader_open.h"
#include "desktop/state/navigation.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/covers/book_cover.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/overlays/vn_popups.h"
#include "desktop/ui/kit/text/vn_text.h"
#include "desktop/ui/kit/overlays/vn_toast.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/core/services/registry.h"

namespace vn::bookscreen {

using desktoptheme::VnContext;
using desktoptheme::VnTypeContext;
using repositories::TranscriptStatus;
using services::AsyncValue;
using services::FutureNotifier;

namespace {

// An icon button opens a flyout whose items depend on facts read from the registry at that moment.
// Choosing an item stores its action and closes the menu; the menu's closed signal then runs the
// action if the button is still shown. The longer actions run as detached coroutines that take the
// Book by value and hold the button through a QPointer, because the page can go away during an
// await. Deleting first finds out whether the audio stays in its folder, then asks the user,
// leaves the book's page and deletes.
constexpr int kDeleteWidth = 368;
constexpr int kDeleteHeight = 756;
// Applied twice, to the heading and to the name inside the body, each measured in its own font.
constexpr int kDeleteTitleLines = 2;
constexpr int kGuideCover = 56;

// A null context drops the toast. The error tone also sets the separate error flag, so callers
// choose only the tone.
void toast(QWidget* context, const QString& title, std::optional<QString> message, kit::VnToastTone tone) {
  if (!context) return;
  kit::VnToastOptions options;
  if (message) options.message = *message;
  options.tone = tone;
  options.error = tone == kit::VnToastTone::error;
  kit::showVnToast(context, title, options);
}

// The 9 px height is 4 px of space, a 1 px rule and 4 px of space. The rule is 1000 px wide and
// gets clipped by its parent, so it reaches the menu's right edge without a resize handler.
QWidget* separator(QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setFixedHeight(9);
  line->setObjectName(QStringLiteral("book-menu-separator"));
  line->setAttribute(Qt::WA_StyledBackground, false);
  auto* rule = new QWidget(line);
  rule->setGeometry(8, 4, 1000, 1);
  rule->setAutoFillBackground(true);
  QPalette palette = rule->palette();
  palette.setColor(QPalette::Window, VnContext::vn(parent).divider);
  rule->setPalette(palette);
  return line;
}

// Closes with true for Delete and false for Cancel; confirmDelete awaits that value. The caller
// must already know `keptInPlace`, since the body text is fixed when the dialog is built.
class DeleteBookDialog final : public libraryscreen::LibraryDialog<bool> {
 public:
  DeleteBookDialog(const QString& title, bool keptInPlace, platform::VnPlatform platform, QWidget* parent)
      : LibraryDialog(parent) {
    setObjectName(QStringLiteral("book-delete-dialog"));
    setMaximumSize(kDeleteWidth, kDeleteHeight);
    const auto type = VnTypeContext::type(parent);
    // The name is the user's own and may be very long: the heading and the
    // body each say a few lines of it, so Cancel and Delete stay in sight.
    const double column = kDeleteWidth - 2 * libraryscreen::LibraryDialogFrame::kInner;
    const QString heading = kit::cutToLines(title, type.modalTitle().font(), column, kDeleteTitleLines);
    auto* body = kit::makeStyledLabel(
        deleteBody(kit::cutToLines(title, type.body().font(), column, kDeleteTitleLines), keptInPlace, platform), type.body(),
        nullptr, true);
    body->setContentsMargins(0, 12, 0, 0);
    auto* cancel = new kit::VnSecondaryButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("book-delete-cancel"));
    cancel->setAction([this] { close(false); });
    auto* confirm = new kit::VnPrimaryButton(QStringLiteral("Delete"));
    confirm->setObjectName(QStringLiteral("book-delete-confirm"));
    confirm->setDanger(true);
    confirm->setAction([this] { close(true); });
    auto* frame = new libraryscreen::LibraryDialogFrame(QStringLiteral("Delete ") + heading + QStringLiteral("?"), {body},
                                                        {cancel, confirm}, this);
    frame->setMaximumSize(kDeleteWidth, kDeleteHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
  }
};

}  // namespace

// Previews the deletion of this one book, so `keptInPlace` counts within a list of one: 0 gives
// false and 1 gives true. Nothing is deleted by asking.
const services::NotifierProviderFamily<FutureNotifier<bool>, QString> bookKeptInPlaceProvider{
    "bookKeptInPlaceProvider",
    [](services::Ref& ref, const QString& bookId) {
      auto bulk = ref.read(desktoplibrary::libraryBulkActionsProvider);
      // The lambda captures nothing and takes its arguments by value: they are copied into the
      // coroutine's frame, whereas captures would be gone once this provider function returns.
      auto ask = [](std::shared_ptr<desktoplibrary::LibraryBulkActions> bulk, QString id) -> QCoro::Task<bool> {
        // Thrown inside the coroutine, this becomes a failed task and not an exception in the
        // provider function; bookKeptInPlace turns the failure into false.
        if (!bulk) throw std::runtime_error("no library actions");
        auto preview = bulk->previewDelete({id});
        const desktoplibrary::DeletePreview answer = co_await std::move(preview);
        co_return answer.keptInPlace >= 1;
      };
      return std::make_shared<FutureNotifier<bool>>(ask(bulk, bookId));
    },
    services::Lifetime::autoDispose};

// Waits for the provider's first settled answer. A failure counts as false, so the delete dialog
// then says that the audio file is removed. `bookId` is taken by value because it must survive the
// suspension.
QCoro::Task<bool> bookKeptInPlace(services::Registry& registry, QString bookId) {
  const auto provider = bookKeptInPlaceProvider(bookId);
  // Watching keeps the dropped-when-unwatched cell alive until it answers.
  QObject holder;
  std::optional<bool> answer;
  bool settled = false;
  const auto take = [&](const AsyncValue<bool>& value) {
    if (value.isLoading()) return;
    settled = true;
    // An error wins over a value that may still be present beside it.
    answer = value.hasError() || !value.value ? false : *value.value;
  };
  registry.watch(provider, &holder, take);
  // Covers an answer that is already settled, for which no further change may come to end the loop
  // below.
  take(registry.read(provider));
  while (!settled) {
    // The local notifier keeps the awaited object referenced during the suspension. A change that
    // still leaves the value loading does not settle it, so the loop waits again.
    auto notifier = registry.notifier(provider);
    co_await qCoro(notifier.get(), &services::NotifierBase::changed);
    take(registry.read(provider));
  }
  co_return answer.value_or(false);
}

// Takes a snapshot for one opening of the menu; items already built do not follow later changes.
BookMenuFacts BookMenuFacts::read(services::Registry& registry, const Book& book) {
  BookMenuFacts facts;
  const auto job = registry.read(repositories::transcriptionJobProvider(book.id));
  // Two layers: the outer value says whether the job has been loaded, the inner one whether there
  // is a job. If either is empty, the book's own transcript status decides.
  const std::optional<repositories::TranscriptionJob> current = job.value ? *job.value : std::nullopt;
  const TranscriptStatus effective = current ? current->status : book.transcript;
  // Part of a transcript is enough: a running, paused or partial one enables the read-along item
  // just as a synced one does.
  facts.hasTranscript = effective == TranscriptStatus::running || effective == TranscriptStatus::paused ||
                        effective == TranscriptStatus::partial || effective == TranscriptStatus::synced;
  const auto board = registry.read(transcription::chapterBoardProvider(book.id));
  if (board.value) {
    facts.boardActive = board.value->phase != transcription::TranscriptionBoardPhase::idle;
    const auto& summary = board.value->summary;
    // Needs an idle board with at least one chapter that was tried: done 0, partial 0, failed 1
    // sums to 1 and qualifies, while an untouched book sums to 0. As this requires an inactive
    // board, the menu never shows cancel and re-transcribe together.
    facts.retranscribable = !facts.boardActive && summary.done + summary.partial + summary.failed > 0;
  }
  facts.listedForPhone = phonescreen::answeredYes(registry.read(phonescreen::pcListsBookProvider(book.id)));
  auto service = registry.read(repositories::transcriptionServiceProvider);
  facts.serviceAvailable = service && service->available();
  // An import that ended in an error no longer counts as being added, so it does not block
  // re-transcribing.
  facts.beingAdded = book.importProgress && !book.importError;
  facts.finished = book.finishedAt.has_value();
  return facts;
}

// Only the kept-in-place wording names the book; the other one ignores `title` and names the
// computer by platform.
QString deleteBody(const QString& title, bool keptInPlace, platform::VnPlatform platform) {
  if (keptInPlace) {
    return QStringLiteral("This removes ") + title + QStringLiteral(" from Varnolet. Its audio files stay in their folder.");
  }
  return QStringLiteral("This removes the audio file and transcript from ") + platform::VnWords::thisComputer(platform) +
         QStringLiteral(". Your listening history stays in Insights.");
}

void showFinishedToast(QWidget* context, const Book& book, const desktoplibrary::BulkItem& item, bool finishing) {
  // A position above zero tells the copy that listening had begun, which is passed on along with
  // the direction of the change.
  const auto text = bookmanage::ManageCopy::finishedToast(book.title, book.position.count() > 0, item, finishing);
  toast(context, text.title, text.message, text.error ? kit::VnToastTone::error : kit::VnToastTone::success);
}

BookMoreButton::BookMoreButton(services::Registry& registry, Book book, QWidget* parent)
    : QWidget(parent), registry_(registry), book_(std::move(book)), button_(new kit::VnIconButton(icons::more, QStringLiteral("More options"), this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(button_);
  button_->setObjectName(QStringLiteral("book-more"));
  button_->setToolTip(QStringLiteral("More options"));
  button_->setButtonSize(40);
  button_->setIconSize(20);
  button_->setOnPressed([this] { open(); });
  // Watched while the button lives, so the menu finds the answer settled.
  registry_.watch(phonescreen::pcListsBookProvider(book_.id), this, [](const services::AsyncValue<bool>&) {});
}

// The flyout is not left open without its button. deleteLater waits for the event loop, so a
// flyout handler that is still running can return first.
BookMoreButton::~BookMoreButton() {
  liveness_.end();
  if (menu_) menu_->deleteLater();
}

// A living but hidden button counts as gone: the chosen menu item is dropped, and confirmDelete
// stops before it deletes anything.
bool BookMoreButton::onScreen() const { return isVisible() && window() && window()->isVisible(); }

// The stored book is as old as the button, so actions ask here when they run. It serves as the
// fallback while the provider has no value.
Book BookMoreButton::latest() const {
  const auto value = registry_.read(repositories::bookProvider(book_.id));
  return value.value ? *value.value : book_;
}

// The action must be stored before close(), because the closed handler picks it up and may run
// within that call.
void BookMoreButton::choose(std::function<void()> action) {
  pending_ = std::move(action);
  if (menu_) menu_->close();
}

void BookMoreButton::open() {
  // One menu at a time; the closed handler clears `menu_`, which allows the next opening.
  if (menu_) return;
  const Book book = latest();
  const BookMenuFacts facts = BookMenuFacts::read(registry_, book);
  QPointer<BookMoreButton> self(this);
  menu_ = kit::openVnFlyout(
      button_,
      [self, book, facts](QWidget* parent) -> QWidget* {
        auto* list = new QWidget(parent);
        list->setObjectName(QStringLiteral("book-menu"));
        auto* column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // Captures by reference, so it may be used only while the list is being built. The press
        // handler it installs outlives that, and therefore copies `self` and `action`.
        const auto item = [&](kit::VnIcon icon, const QString& label, const QString& key, bool enabled,
                              std::function<void()> action) {
          auto* entry = new kit::VnMenuItem(icon, label, list);
          if (!key.isEmpty()) entry->setObjectName(key);
          // A disabled entry is simply one without a press handler.
          if (enabled) {
            entry->setOnPressed([self, action] {
              if (self) self->choose(action);
            });
          }
          column->addWidget(entry);
          return entry;
        };
        BookMoreButton* me = self.data();
        services::Registry* registry = &me->registry_;
        item(icons::pencil, QStringLiteral("Edit info"), QStringLiteral("book-edit-info"), true, [self, book] {
          if (self) diagnostics::runDetached(showEditBookDialog(QPointer<QWidget>(self.data()), self->registry_, self->latest()));
        });
        item(facts.finished ? icons::uTurn : icons::checkCircle,
             facts.finished ? QStringLiteral("Mark unfinished") : QStringLiteral("Mark finished"),
             QStringLiteral("book-toggle-finished"), true, [self] {
               if (self) diagnostics::runDetached(self->toggleFinished(self->latest()));
             });
        item(icons::addStack, QStringLiteral("Add more chapters"), QStringLiteral("book-add-chapters"), true, [self] {
          if (self) diagnostics::runDetached(self->addChapters(self->latest()));
        });
        auto* read = item(icons::quote, QStringLiteral("Open read along"), QStringLiteral("book-open-read-along"),
                          facts.hasTranscript, [registry, id = book.id] {
                            registry->notifier(state::readerOpenProvider)->open(id);
                          });
        // The shortcut column is used to say why the item is disabled.
        if (!facts.hasTranscript) read->setShortcut(QStringLiteral("Needs a transcript"));
        if (facts.boardActive) {
          item(icons::cross, QStringLiteral("Cancel transcription"), QStringLiteral("book-cancel-transcription"),
               facts.serviceAvailable, [registry, id = book.id] {
                 // Read again when chosen, since the service seen at opening may be gone by then.
                 if (auto service = registry->read(repositories::transcriptionServiceProvider)) {
                   diagnostics::runDetached(service->cancel(id));
                 }
               });
        }
        if (facts.retranscribable) {
          // Stays visible but disabled while the service is unavailable or the book is still being
          // imported.
          item(icons::again, QStringLiteral("Re-transcribe book"), QStringLiteral("book-retranscribe"),
               facts.serviceAvailable && !facts.beingAdded, [self, book] {
                 if (!self) return;
                 diagnostics::runDetached(transcription::retranscribeBookFlow(
                     QPointer<QWidget>(self), self->registry_, {book.id, book.title, book.duration}));
               });
        }
        item(icons::book, QStringLiteral("Sync ebook"), QStringLiteral("book-sync-ebook"), true, [self] {
          if (self) toast(self, QStringLiteral("Ebook sync is coming soon."), std::nullopt, kit::VnToastTone::info);
        });
        item(icons::phone, QStringLiteral("Send to phone"), QStringLiteral("book-send-to-phone"), facts.listedForPhone,
             [self] {
               if (self) self->sendToPhone(self->latest());
             });
        item(icons::share, QStringLiteral("Export .varnolet"), QStringLiteral("book-export-bundle"), true, [self] {
          if (self) diagnostics::runDetached(bundlescreen::exportBundleFlow(QPointer<QWidget>(self), self->registry_, self->latest()));
        });
        column->addWidget(separator(list));
        auto* remove = item(icons::bin, QStringLiteral("Delete"), QStringLiteral("book-delete"), true, [self] {
          if (self) diagnostics::runDetached(self->confirmDelete(self->latest()));
        });
        remove->setDanger(true);
        return list;
      },
      kit::FlyoutPlacement::belowRight, kMenuWidth);
  // With `this` as the context, the connection ends with the button, so the handler cannot run on
  // a destroyed one.
  connect(menu_, &kit::VnFlyout::closed, this, [this] {
    menu_ = nullptr;
    // The chosen item acts after the menu has gone, and only while this button is shown.
    auto action = std::exchange(pending_, {});
    if (action && onScreen()) action();
  });
}

// The direction comes from the book passed in: one with a finish time is marked unfinished, one
// without is marked finished. If the button is gone or hidden when the answer comes, the change
// stands but no toast appears.
QCoro::Task<void> BookMoreButton::toggleFinished(Book book) {
  QPointer<BookMoreButton> self(this);
  const bool finishing = !book.finishedAt.has_value();
  auto actions = registry_.read(bookmanage::bookActionsProvider);
  try {
    auto marking = finishing ? actions->markFinished(book.id) : actions->markUnfinished(book.id);
    const desktoplibrary::BulkItem item = co_await std::move(marking);
    if (!self || !self->onScreen()) co_return;
    showFinishedToast(self, book, item, finishing);
  } catch (...) {
    if (self && self->onScreen()) {
      toast(self, finishing ? QStringLiteral("Couldn't mark it finished") : QStringLiteral("Couldn't mark it unfinished"),
            QStringLiteral("Try again."), kit::VnToastTone::error);
    }
  }
}

// Refuses early, with a toast, when there is no appender or when another run is busy; the
// controller is shared through the registry, so that run may belong to another book.
QCoro::Task<void> BookMoreButton::addChapters(Book book) {
  QPointer<BookMoreButton> self(this);
  if (!registry_.read(addchapters::chapterAppenderProvider)) {
    toast(this, QStringLiteral("Add more chapters isn't available here"),
          QStringLiteral("It works on your own library, not on the demo data."), kit::VnToastTone::success);
    co_return;
  }
  auto controller = registry_.notifier(addchapters::addChaptersProvider);
  if (controller->busy()) {
    toast(this, QStringLiteral("Still adding chapters"), QStringLiteral("Wait for the current one to finish."),
          kit::VnToastTone::success);
    co_return;
  }
  // `registry_` is reached through `this`, which may be destroyed during the await, so its address
  // is taken beforehand.
  services::Registry* registry = &registry_;
  try {
    auto starting = controller->start(book.id, book.title);
    const bool started = co_await std::move(starting);
    // A start that returns false ends quietly, without a flyout or a toast.
    if (started && self && self->onScreen()) addchapters::AddChaptersFlyout::show(self, *registry);
  } catch (...) {
    // Recording folder access failed before anything was added.
    if (self) toast(self, QStringLiteral("Couldn't add chapters"), QStringLiteral("Try again."), kit::VnToastTone::error);
  }
}

// The pairing check has to come first, because both later branches read the paired phone's name.
// Without a phone the settings open at the phone section; a phone that can pull gets the guide,
// and any other gets a toast.
void BookMoreButton::sendToPhone(const Book& book) {
  const auto state = registry_.read(phonescreen::phoneLinkStateProvider);
  if (!state.paired) {
    registry_.notifier(state::modalProvider)->open(state::SettingsModalRequest{state::SettingsSection::phone});
    return;
  }
  if (state.phoneCanPull()) {
    diagnostics::runDetached(showSendToPhoneDialog(this, registry_, book, state.paired->name));
    return;
  }
  toast(this, phonescreen::PhoneCopy::sendUpdate(state.paired->name), std::nullopt, kit::VnToastTone::info);
}

// Nothing is deleted before the dialog returns true, and the button must be on screen after each
// of the first two awaits. From the pop onwards the code uses only locals, since the page and this
// button may be gone.
QCoro::Task<void> BookMoreButton::confirmDelete(Book book) {
  QPointer<BookMoreButton> self(this);
  services::Registry* registry = &registry_;
  auto asking = bookKeptInPlace(registry_, book.id);
  const bool kept = co_await std::move(asking);
  if (!self || !self->onScreen()) co_return;
  auto* dialog = new DeleteBookDialog(book.title, kept, registry->read(platform::vnPlatformProvider), self);
  auto shown = libraryscreen::showLibraryDialog(self, dialog);
  const std::optional<bool> answer = co_await std::move(shown);
  // A dialog dismissed without an answer gives an empty optional, which counts as Cancel.
  if (!answer.value_or(false) || !self || !self->onScreen()) co_return;
  auto repository = registry->read(repositories::libraryRepositoryProvider);
  // The window outlives the page, which closes before the book goes.
  QPointer<QWidget> anchor = self->window();
  auto navigation = registry->notifier(state::navigationProvider);
  // Pops only when this very book's page is on top; a menu opened from elsewhere leaves the
  // navigation alone.
  if (const auto* top = std::get_if<state::BookRoute>(&navigation->top()); top && top->bookId == book.id) navigation->pop();
  try {
    auto deleting = repository->deleteBook(book.id);
    co_await std::move(deleting);
  } catch (...) {
    // The log gets the exception's type but not the book's title, which appears only in the toast.
    diagnostics::AppLog::event(QStringLiteral("book.delete"),
                               QStringLiteral("failed type=") + diagnostics::AppLog::errorTypeName(std::current_exception()),
                               diagnostics::AppLogLevel::warning, QStringLiteral("book-delete-failed"));
    if (anchor) toast(anchor, QStringLiteral("Couldn't delete ") + book.title, std::nullopt, kit::VnToastTone::error);
    // On failure the page stays closed and the home feed is not refreshed.
    co_return;
  }
  // Makes the feed load anew without the book; it follows the deletion because an earlier reload
  // could still find the book.
  registry->invalidate(repositories::homeFeedProvider);
  if (anchor) toast(anchor, QStringLiteral("Deleted ") + book.title, std::nullopt, kit::VnToastTone::success);
}

// Finishes when the dialog closes; the result is ignored, so "Got it" and a dismissal are the
// same. The builder holds its own copies of the book and the phone's name.
QCoro::Task<void> showSendToPhoneDialog(QWidget* context, services::Registry& registry, Book book, QString phoneName) {
  (void)registry;
  auto shown = transcription::showTranscriptionDialog(context, [book, phoneName](QWidget* parent, transcription::DialogControl& control) {
    auto* card = new QWidget(parent);
    card->setObjectName(QStringLiteral("send-to-phone-guide"));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setSpacing(16);
    head->addWidget(new covers::BookCover({book.title, book.author, book.coverTemplateId, book.coverPath, std::nullopt,
                                           qreal(kGuideCover), 12},
                                          card));
    head->addWidget(kit::makeStyledLabel(book.title, VnTypeContext::type(parent).modalTitle(), card, true), 1);
    col->addLayout(head);
    col->addSpacing(20);
    col->addWidget(new kit::NumberedSteps(phonescreen::PhoneCopy::sendSteps(phoneName), card));
    col->addSpacing(24);
    auto* done = new kit::VnPrimaryButton(QStringLiteral("Got it"), card);
    done->setObjectName(QStringLiteral("send-to-phone-done"));
    done->setAutofocus(true);
    done->setAction([&control] { control.close(1); });
    col->addWidget(done, 0, Qt::AlignRight);
    return card;
  });
  co_await std::move(shown);
}

}  // namespace vn::bookscreen
