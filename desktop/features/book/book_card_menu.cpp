// The book card menu.
#include "desktop/features/book/book_card_menu.h"

#include <QPointer>
#include <QVBoxLayout>

#include "desktop/ui/kit/vn_buttons.h"
#include "desktop/ui/kit/vn_popups.h"

namespace vn::bookscreen {

QWidget* showBookCardMenu(QWidget* card, const desktoplibrary::LibraryEntry& entry, std::function<void()> locate,
                          QPoint position, bool unreachable) {
  if (entry.fileState != desktoplibrary::FileState::missing || !locate) return nullptr;
  auto menu = std::make_shared<QPointer<QWidget>>();
  *menu = kit::openVnFlyout(
      card,
      [menu, locate, unreachable](QWidget* parent) {
        auto* list = new QWidget(parent);
        list->setObjectName(QStringLiteral("card-menu"));
        auto* col = new QVBoxLayout(list);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        auto* item = new kit::VnMenuItem(kit::VnIcon{0x1F4C1},
                                         unreachable ? QStringLiteral("Choose Folder…") : QStringLiteral("Locate folder"), list);
        item->setObjectName(QStringLiteral("card-menu-locate"));
        item->setOnPressed([menu, locate] {
          if (*menu) (*menu)->close();
          locate();
        });
        col->addWidget(item);
        return list;
      },
      kit::FlyoutPlacement::belowLeft, 240, position);
  return *menu;
}

}  // namespace vn::bookscreen
