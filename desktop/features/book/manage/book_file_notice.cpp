// The file notice and the relink confirmation.
#include "desktop/features/book/manage/book_file_notice.h"

#include "desktop/data/repositories/app_providers.h"
#include "desktop/features/book/manage/manage_copy.h"
#include "desktop/services/book/manage/player_handoff.h"
#include "desktop/features/library/library_view_prefs.h"
#include "desktop/features/library/reach/folder_reach.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/panes/vn_indicators.h"
#include "desktop/ui/kit/paint/painted_surface.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/text/vn_text.h"
#include "desktop/ui/kit/overlays/vn_tooltip.h"
#include "desktop/ui/kit/overlays/vn_toast.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/diagnostics/ignored_failure.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vn::bookmanage {

using desktoptheme::VnContext;
using desktoptheme::VnTypeContext;

namespace {

constexpr int kPadding = 16;
constexpr int kRadius = 12;
constexpr kit::VnIcon kFolderIcon{0x1F4C1};

// Rethrows the stored failure to learn its type: a RelinkProblem has text meant for the user, and
// other exceptions are reduced to a plain hint. `failure` must not be null, which the callers
// check first.
QString problemText(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const RelinkProblem& e) {
    return e.message();
  } catch (...) {
    return QStringLiteral("Try again.");
  }
}

void errorToast(QWidget* context, const QString& title, std::exception_ptr failure) {
  kit::VnToastOptions options;
  options.error = true;
  options.message = problemText(failure);
  kit::showVnToast(context, title, options);
}

// The card behind the notice.
QWidget* noticeCard(QWidget* parent) {
  return new kit::PaintedSurface(
      [](QPainter& p, const QRectF& r, const QWidget& self) {
        const auto& palette = VnContext::vn(&self);
        // Half a pixel of inset puts the outline on pixel centres, so a thin border is not smeared
        // over two rows or cut off at the widget's edge.
        kit::drawBox(p, r.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, palette.surface, palette.danger);
      },
      parent);
}

// `unsure` leaves the switch and shares the last return with values outside the enum, so doubt is
// never shown as a match.
QString chipText(PickMatch match) {
  switch (match) {
    case PickMatch::same:
      return QStringLiteral("Same audio");
    case PickMatch::different:
      return QStringLiteral("Different audio");
    case PickMatch::unsure:
      break;
  }
  return QStringLiteral("Not sure");
}

}  // namespace

// Starts as an empty column without margins and follows two sources: the book's file status and
// the folders that cannot be reached. A change in either one ends in showStatus().
BookFileNotice::BookFileNotice(services::Registry& registry, repositories::Book book, QWidget* parent)
    : QWidget(parent), registry_(registry), book_(std::move(book)) {
  setObjectName(QStringLiteral("book-file-notice-slot"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  registry_.watch(bookFileStatusProvider(book_.id), this,
                  [this](const services::AsyncValue<BookFileStatus>& s) { follow(s); });
  // The list itself is not used; the last status is shown again, and showStatus() reads the reach
  // state afresh.
  registry_.watch(libraryscreen::folderReachProvider, this, [this](const QStringList&) { showStatus(status_, false); });
  // Shows the present state at once instead of waiting for the first change.
  follow(registry_.read(bookFileStatusProvider(book_.id)));
}

// Dropping the file status makes the watch above deliver a new one, so the notice updates through
// follow(). The home feed is dropped too, because a relink can change what it shows.
void BookFileNotice::refresh() {
  registry_.invalidate(bookFileStatusProvider(book_.id));
  registry_.invalidate(repositories::homeFeedProvider);
}

// Turns the provider's state into `status_`. A failed check counts as no status, which hides the
// notice instead of reporting missing files that nobody confirmed.
void BookFileNotice::follow(const services::AsyncValue<BookFileStatus>& status) {
  if (status.isLoading()) {
    // A reload keeps what is shown until the disk has answered.
    showStatus(status_, true);
    return;
  }
  status_ = status.hasError() ? std::nullopt : status.value;
  showStatus(status_, false);
}

// Chooses one of three contents: nothing when no file is missing, the folder banner when a missing
// file lies in an unreachable folder, otherwise the card with its buttons. `shownGrant_` and
// `shownStatus_` record what is on screen, so they must change together with `content_`.
void BookFileNotice::showStatus(const std::optional<BookFileStatus>& status, bool reloading) {
  std::optional<libraryimport::FolderGrant> grant;
  const bool shown = status && status->hasMissing();
  if (shown && !registry_.read(libraryscreen::folderReachProvider).isEmpty()) {
    auto reach = registry_.notifier(libraryscreen::folderReachProvider);
    for (const auto& problem : status->missing()) {
      // A file without a source id cannot be tied to a folder, so it is passed over. The first
      // unreachable folder found is enough for the banner.
      if (!problem.sourceId || problem.sourceId->isEmpty()) continue;
      grant = reach->unreachableFor(problem.path);
      if (grant) break;
    }
  }
  // During a reload the reach lookup may come back without the folder; keeping the last one stops
  // the banner from flipping to the card and back.
  if (shown && !grant && reloading) grant = grant_;
  grant_ = shown ? grant : std::nullopt;
  // Nothing is rebuilt while the same thing would be shown again.
  const std::optional<BookFileStatus> wanted = shown && !grant ? status : std::nullopt;
  // `wanted` is empty under a banner, so a changed status with the same folder rebuilds nothing.
  // On the card, any change in the status does.
  if (content_ && grant == shownGrant_ && wanted == shownStatus_) return;
  if (!content_ && !shown) return;
  if (content_) {
    // This can run from a press on a button inside the old content, so the widget is hidden now
    // and deleted only once control is back in the event loop.
    content_->hide();
    content_->deleteLater();
    content_ = nullptr;
  }
  // These pointers refer to children of the content just dropped; setWorking() would otherwise
  // reach deleted buttons.
  buttons_.clear();
  locateButton_ = nullptr;
  shownGrant_ = grant;
  shownStatus_ = wanted;
  if (!shown) {
    column_->setContentsMargins(0, 0, 0, 0);
    return;
  }
  // The gap below exists only with content, so an empty notice takes no room on the page.
  column_->setContentsMargins(0, 0, 0, kGapBelow);
  // The button actions hold this guarded pointer instead of `this`, and do nothing once the notice
  // is gone.
  QPointer<BookFileNotice> self(this);
  if (grant) {
    content_ = new libraryscreen::FolderReachBanner(registry_, *grant, [self] {
      if (self) self->refresh();
    }, this);
    column_->addWidget(content_);
    content_->show();
    return;
  }
  const auto type = VnTypeContext::type(this);
  auto* card = noticeCard(this);
  card->setObjectName(QStringLiteral("book-file-notice"));
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  row->setSpacing(12);
  auto* sign = new kit::PaintLayer(
      QStringLiteral("book-file-notice-icon"),
      [card](QPainter& p, const QRectF& r) { kit::paintIcon(p, kit::icons::warning, r, 18, VnContext::vn(card).danger); },
      card);
  sign->setFixedSize(20, 20);
  row->addWidget(sign, 0, Qt::AlignTop);
  auto* col = new QVBoxLayout;
  col->setSpacing(6);
  auto* title = kit::makeStyledLabel(ManageCopy::missingTitle(*status), type.bodyStrong(), card);
  title->setObjectName(QStringLiteral("book-file-notice-title"));
  col->addWidget(title);
  auto* body = kit::makeStyledLabel(ManageCopy::missingBody(*status), type.body(), card, true);
  body->setObjectName(QStringLiteral("book-file-notice-body"));
  col->addWidget(body);
  // Only the first missing path is shown, and there is one because `shown` required hasMissing().
  const QString path = status->missing().front().path;
  auto* pathLine = kit::makeStyledLabel(path, type.helper(), card, true);
  pathLine->setObjectName(QStringLiteral("book-file-notice-path"));
  pathLine->setToolTip(kit::plainToolTip(path));
  // A long path is cut to two lines of its font; the tooltip carries it in full.
  pathLine->setMaximumHeight(QFontMetrics(pathLine->font()).lineSpacing() * 2);
  col->addWidget(pathLine);
  auto* actions = new QHBoxLayout;
  actions->setSpacing(8);
  if (status->canLocate()) {
    auto* locate = new kit::VnSecondaryButton(QStringLiteral("Locate folder"), card);
    locate->setObjectName(QStringLiteral("book-locate"));
    locate->setIcon(kFolderIcon);
    locate->setAction([self] {
      if (self) diagnostics::runDetached(self->locate());
    });
    locateButton_ = locate;
    buttons_ << locate;
    actions->addWidget(locate);
  }
  auto* choose = new kit::VnSecondaryButton(ManageCopy::chooseFiles(*status), card);
  choose->setObjectName(QStringLiteral("book-choose-file"));
  // A copy, because `status` often refers to `status_`, which a later check may replace before the
  // button is pressed.
  const BookFileStatus current = *status;
  choose->setAction([self, current] {
    if (self) diagnostics::runDetached(self->choose(current));
  });
  buttons_ << choose;
  actions->addWidget(choose);
  auto* again = new kit::VnTextButton(QStringLiteral("Check again"), card);
  again->setObjectName(QStringLiteral("book-check-again"));
  again->setOnPressed([self] {
    if (self) self->registry_.invalidate(bookFileStatusProvider(self->book_.id));
  });
  buttons_ << again;
  actions->addWidget(again);
  actions->addStretch(1);
  col->addLayout(actions);
  row->addLayout(col, 1);
  content_ = card;
  column_->addWidget(card);
  card->show();
  // A rebuild in the middle of a relink makes new, enabled buttons; this puts the working state
  // back on them.
  setWorking(working_);
}

// The cast holds because `locateButton_` is set only from a VnSecondaryButton, and it is null when
// the card offers no folder search.
void BookFileNotice::setWorking(bool working) {
  working_ = working;
  for (QWidget* b : buttons_) b->setEnabled(!working);
  if (auto* locate = static_cast<kit::VnSecondaryButton*>(locateButton_)) locate->setBusy(working);
}

// Lets the user pick replacement files, asks when the match is not certain enough, then relinks
// through the player handoff. The registry pointer and the book id are copied first because the
// notice may be destroyed during any wait; `self` is checked before each use of the widget.
QCoro::Task<void> BookFileNotice::choose(BookFileStatus status) {
  QPointer<BookFileNotice> self(this);
  services::Registry* registry = &registry_;
  const QString bookId = book_.id;
  auto relinker = registry->read(bookRelinkerProvider);
  std::optional<RelinkPick> pick;
  // Tells the failure path who owns the pick: until this is true the pick must be discarded here,
  // afterwards it belongs to the relinker.
  bool handedOver = false;
  std::exception_ptr failure;
  try {
    QCoro::Task<std::optional<RelinkPick>> picking = relinker->pick(bookId, status);
    pick = co_await std::move(picking);
    if (!pick || !self) co_return;
    bool confirmed = false;
    if (pick->needsConfirmation()) {
      QCoro::Task<std::optional<bool>> asking = libraryscreen::showLibraryDialog(self.data(), new RelinkConfirmDialog(*pick));
      const std::optional<bool> answer = co_await std::move(asking);
      // Closing the dialog without an answer counts as a refusal, like Cancel, and a notice that
      // vanished while asking does too.
      if (answer != true || !self) {
        QCoro::Task<void> discarding = relinker->discard(*pick);
        co_await std::move(discarding);
        co_return;
      }
      confirmed = true;
    }
    self->setWorking(true);
    // Set before the handoff starts, so a failure inside it does not discard files the relinker
    // may already be using.
    handedOver = true;
    const RelinkPick chosen = *pick;
    auto handoff = registry->read(playerHandoffProvider);
    // The callback holds copies and not the notice, so the relink can finish after the page is
    // closed. It passes on `confirmed`, which is true only if the user agreed in the dialog.
    QCoro::Task<int> using_ = handoff->run<int>(bookId, [relinker, bookId, chosen, confirmed](std::optional<ChapterAnchor>) {
      return relinker->use(bookId, chosen, confirmed);
    });
    const int used = co_await std::move(using_);
    // With the notice gone the relink still stands; only the refresh and the toast are skipped.
    if (!self) co_return;
    self->setWorking(false);
    self->refresh();
    kit::showVnToast(self, ManageCopy::relinked(used));
  } catch (...) {
    failure = std::current_exception();
  }
  // C++ does not allow co_await inside a catch block, so the failure is stored there and the
  // clean-up that has to wait is done from here on.
  if (!failure) co_return;
  if (pick && !handedOver) {
    try {
      QCoro::Task<void> discarding = relinker->discard(*pick);
      co_await std::move(discarding);
    } catch (...) {
      // A failed discard is only noted, so the user is told about the first failure and not about
      // this one.
      diagnostics::ignoreFailure("book.relink.discard");
    }
  }
  if (!self) co_return;
  self->setWorking(false);
  errorToast(self, QStringLiteral("Couldn't use that file"), failure);
}

// Searches a folder the user picks for the missing audio. Files found with certainty are fixed by
// locateFolder(); those that match by name alone are used only after a second question.
QCoro::Task<void> BookFileNotice::locate() {
  QPointer<BookFileNotice> self(this);
  services::Registry* registry = &registry_;
  const repositories::Book book = book_;
  std::exception_ptr failure;
  try {
    const libraryscreen::FolderPicker picker = registry->read(libraryscreen::libraryFolderPickerProvider);
    QCoro::Task<std::optional<QString>> picking = picker();
    const std::optional<QString> folder = co_await std::move(picking);
    if (!folder || !self) co_return;
    self->setWorking(true);
    auto grants = registry->read(libraryimport::folderGrantsProvider);
    QCoro::Task<std::optional<libraryimport::FolderGrant>> granting = grants->grant(*folder);
    // The grant's result is not needed, but it is awaited so that the folder is recorded before
    // the search looks inside it.
    co_await std::move(granting);
    auto relinker = registry->read(bookRelinkerProvider);
    QCoro::Task<LocateOutcome> looking = relinker->locateFolder(book.id, *folder);
    const LocateOutcome outcome = co_await std::move(looking);
    // No early return here: the name-only question checks `self` on its own, and a vanished notice
    // leaves further down.
    if (self) self->setWorking(false);
    // Either kind of match counts. With nothing fixed and two name-only files, accepting them
    // gives the found toast, while declining gives the nothing-found one.
    bool success = outcome.fixed > 0;
    if (!outcome.nameOnly.empty() && self) {
      const QString title = book.title;
      // The dialog asks for a title per book id; one book is being searched here, so each id gets
      // the same title.
      auto* dialog = new libraryscreen::NameOnlyDialog(outcome.nameOnly, [title](const QString&) { return title; });
      QCoro::Task<std::optional<bool>> asking = libraryscreen::showLibraryDialog(self.data(), dialog);
      const std::optional<bool> answer = co_await std::move(asking);
      if (answer == true && self) {
        self->setWorking(true);
        QCoro::Task<void> applying = relinker->useNameOnly(outcome.nameOnly);
        co_await std::move(applying);
        if (self) self->setWorking(false);
        success = true;
      }
    }
    if (!self) co_return;
    // Runs even when nothing was found, so the notice reflects the disk as it is now.
    self->refresh();
    if (success) {
      kit::showVnToast(self, ManageCopy::foundIn(*folder));
    } else {
      kit::VnToastOptions options;
      // The hint about picking another folder appears only when the search found nothing at all,
      // not when the user declined name-only matches.
      if (outcome.foundNothing()) options.message = QStringLiteral("Pick the folder the audio was moved to.");
      kit::showVnToast(self, ManageCopy::nothingFoundIn(*folder), options);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Reached after a failure in any step, the picker included, so the working state is cleared
  // whether or not it had been set.
  if (!failure || !self) co_return;
  self->setWorking(false);
  errorToast(self, QStringLiteral("Couldn't look in that folder"), failure);
}

// Lists each picked file beside what the book had, with a chip for how well they match. It closes
// with true for "Use anyway" and false for Cancel, which choose() reads as the answer.
RelinkConfirmDialog::RelinkConfirmDialog(const RelinkPick& pick, QWidget* parent) : LibraryDialog(parent) {
  setObjectName(QStringLiteral("relink-confirm-dialog"));
  const auto type = VnTypeContext::type(this);
  std::vector<QWidget*> body;
  auto* text = kit::makeStyledLabel(ManageCopy::confirmBody(pick), type.body(), nullptr, true);
  text->setContentsMargins(0, 10, 0, 6);
  body.push_back(text);
  const int rows = int(pick.rows.size());
  // Long picks are cut at `kShownRows` so the dialog stays a manageable height; the index also
  // names each row, counting from 0.
  for (int i = 0; i < std::min(rows, kShownRows); ++i) {
    const RelinkRow& r = pick.rows[std::size_t(i)];
    auto* line = new QWidget;
    line->setObjectName(QStringLiteral("relink-row-") + QString::number(i));
    auto* h = new QHBoxLayout(line);
    h->setContentsMargins(0, 6, 0, 6);
    h->setSpacing(12);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(new kit::VnEllipsisText(r.picked, type.bodyStrong(), line));
    names->addWidget(new kit::VnEllipsisText(QStringLiteral("The book had ") + r.had, type.helper(), line));
    h->addLayout(names, 1);
    h->addWidget(kit::makeVnChip(chipText(r.match), {}, line), 0, Qt::AlignVCenter);
    body.push_back(line);
  }
  // Counts the rows left out: a pick three rows over the limit ends with "and 3 more", and one
  // exactly at the limit has no such line.
  if (rows > kShownRows) {
    body.push_back(kit::makeStyledLabel(
        QStringLiteral("and ") + QString::number(rows - kShownRows) + QStringLiteral(" more"), type.helper(), nullptr));
  }
  auto* cancel = new kit::VnSecondaryButton(QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("relink-cancel"));
  cancel->setAction([this] { close(false); });
  auto* use = new kit::VnPrimaryButton(QStringLiteral("Use anyway"));
  use->setObjectName(QStringLiteral("relink-use"));
  use->setAction([this] { close(true); });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new libraryscreen::LibraryDialogFrame(ManageCopy::confirmTitle(pick), body, {cancel, use}, this));
}

}  // namespace vn::bookmanage
