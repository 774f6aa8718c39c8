// The book card menu.
#include "desktop/features/book/book_card_menu.h"

#include <QPointer>
#include <QVBoxLayout>

#include "desktop/data/library/library_controller.h"
#include "desktop/data/library/library_providers.h"
#include "desktop/features/book/book_icons.h"
#include "desktop/features/book/book_menu.h"
#include "desktop/features/book/edit_book_dialog.h"
#include "desktop/services/book/manage/book_actions.h"
#include "desktop/state/navigation.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/overlays/vn_popups.h"
#include "desktop/ui/kit/overlays/vn_toast.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/services/registry.h"

namespace vn::bookscreen {

namespace {

// Builds the flyout menu of a library card and carries out its finished toggle. Each item closes
// the flyout through a shared pointer, then hands over to navigation, the edit dialog, the
// caller's locate function or toggleFinished(). The toggle marks the book, waits for the library
// to reload and only then shows its toast. Widgets are held weakly, since the card or its window
// may go while the menu is open or an action is running.
QCoro::Task<void> toggleFinished(QPointer<QWidget> view, services::Registry& registry, desktoplibrary::LibraryEntry entry) {
  // Taken from the entry as it was when the menu opened, so the direction of the toggle and the
  // wording of both toasts agree with the label that was pressed.
  const bool finishing = !entry.finishedAt.has_value();
  const QString title = entry.book.title;
  try {
    auto actions = registry.read(bookmanage::bookActionsProvider);
    auto marking = finishing ? actions->markFinished(entry.book.id) : actions->markUnfinished(entry.book.id);
    const desktoplibrary::BulkItem item = co_await std::move(marking);
    auto reloading = registry.notifier(desktoplibrary::libraryControllerProvider)->reload();
    co_await std::move(reloading);
    // The window may have been closed or hidden during the two waits, so it is checked again
    // before a toast is put on it.
    if (view && view->isVisible()) showFinishedToast(view, entry.book, item, finishing);
  } catch (...) {
    if (view && view->isVisible()) {
      kit::VnToastOptions options;
      options.message = QStringLiteral("Try again.");
      options.tone = kit::VnToastTone::error;
      options.error = true;
      kit::showVnToast(view, QStringLiteral("Couldn't mark ") + title +
                                 (finishing ? QStringLiteral(" finished") : QStringLiteral(" unfinished")),
                       options);
    }
  }
}

}  // namespace

QWidget* showBookCardMenu(QWidget* card, services::Registry& registry, const desktoplibrary::LibraryEntry& entry,
                          std::function<void()> locate, QPoint position, bool unreachable) {
  // The items need the flyout in order to close it, but it is known only once openVnFlyout() has
  // returned. They share this holder, which the assignment below fills.
  auto menu = std::make_shared<QPointer<QWidget>>();
  services::Registry* reg = &registry;
  // The library view that opened the menu: its toasts show only while it does.
  QPointer<QWidget> view = card ? card->window() : nullptr;
  QPointer<QWidget> anchor = card;
  *menu = kit::openVnFlyout(
      card,
      [menu, reg, entry, locate, unreachable, view, anchor](QWidget* parent) {
        auto* list = new QWidget(parent);
        list->setObjectName(QStringLiteral("book-card-menu"));
        auto* col = new QVBoxLayout(list);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        const auto item = [&](kit::VnIcon icon, const QString& label, const QString& key, std::function<void()> act) {
          auto* entryItem = new kit::VnMenuItem(icon, label, list);
          entryItem->setObjectName(key);
          entryItem->setOnPressed([menu, act] {
            if (*menu) (*menu)->close();
            act();
          });
          col->addWidget(entryItem);
        };
        // The actions run after this function has returned, so they keep copies of the book or the
        // entry, not the caller's reference.
        const repositories::Book book = entry.book;
        item(icons::book, QStringLiteral("Open"), QStringLiteral("card-menu-open"), [reg, id = book.id] {
          reg->notifier(state::navigationProvider)->push(state::BookRoute{id, state::BookTab::chapters});
        });
        // An import that failed isn't counted as being added, but the test below leaves out the
        // finished item for it as well. Open and Edit info stay in both cases.
        const bool beingAdded = book.importProgress && !book.importError;
        if (!beingAdded && !book.importError) {
          const bool finished = entry.finishedAt.has_value();
          item(finished ? icons::uTurn : icons::checkCircle,
               finished ? QStringLiteral("Mark unfinished") : QStringLiteral("Mark finished"),
               QStringLiteral("card-menu-finished"),
               [reg, entry, view] { diagnostics::runDetached(toggleFinished(view, *reg, entry)); });
        }
        item(icons::pencil, QStringLiteral("Edit info"), QStringLiteral("card-menu-edit"), [reg, book, anchor, view] {
          // The card may have been rebuilt or removed by now, and the dialog then opens from the
          // window instead.
          diagnostics::runDetached(showEditBookDialog(anchor ? anchor : view, *reg, book));
        });
        // The check on locate matters because calling an empty std::function throws. Whether the
        // folder is unreachable changes only the label, not the action.
        if (entry.fileState == desktoplibrary::FileState::missing && locate) {
          item(icons::folder, unreachable ? QStringLiteral("Choose Folder…") : QStringLiteral("Locate folder"),
               QStringLiteral("card-menu-locate"), locate);
        }
        return list;
      },
      kit::FlyoutPlacement::belowLeft, 240, position);
  return *menu;
}

}  // namespace vn::bookscreen
