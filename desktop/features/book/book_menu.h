// The two menus that act on one book: the page's "More options" menu and the
// library card's menu, with what they show on the way (the delete
// confirmation, the send-to-phone guide, the finished toasts) and whether a
// book's audio stays in place.
#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "desktop/data/library/library_records.h"
#include "desktop/data/repositories/library_models.h"
#include "desktop/ui/kit/overlays/vn_popups.h"
#include "shared/core/services/async_value.h"
#include "shared/core/util/async/liveness.h"

namespace vn::services {
class Registry;
}
namespace vn::platform {
enum class VnPlatform;
}
namespace vn::kit {
class VnIconButton;
}  // namespace vn::kit

namespace vn::bookscreen {

using repositories::Book;

// Family by book id, dropped when nobody listens: whether the book's audio
// is the user's own files (not a copy in the books folder).
extern const services::NotifierProviderFamily<services::FutureNotifier<bool>, QString> bookKeptInPlaceProvider;
// The provider's answer once it has one; false when it fails.
QCoro::Task<bool> bookKeptInPlace(services::Registry& registry, QString bookId);

// What the page menu offers for a book, read when it opens.
struct BookMenuFacts {
  bool hasTranscript = false;
  bool boardActive = false;
  bool retranscribable = false;
  bool listedForPhone = false;
  bool serviceAvailable = false;
  bool beingAdded = false;
  bool finished = false;
  bool operator==(const BookMenuFacts&) const = default;
  static BookMenuFacts read(services::Registry& registry, const Book& book);
};

// The delete confirmation's body for a book kept in place or not.
QString deleteBody(const QString& title, bool keptInPlace, platform::VnPlatform platform);

// The "More options" button (key "book-more") and its menu.
class BookMoreButton final : public QWidget {
 public:
  static constexpr int kMenuWidth = 280;
  BookMoreButton(services::Registry& registry, Book book, QWidget* parent = nullptr);
  ~BookMoreButton() override;

  // Opens the menu; its items act once it has closed, while this button is on screen.
  void open();
  kit::VnFlyout* menu() const { return menu_; }

 private:
  bool onScreen() const;
  Book latest() const;
  void choose(std::function<void()> action);
  QCoro::Task<void> toggleFinished(Book book);
  QCoro::Task<void> addChapters(Book book);
  void sendToPhone(const Book& book);
  QCoro::Task<void> confirmDelete(Book book);

  services::Registry& registry_;
  Book book_;
  kit::VnIconButton* button_;
  QPointer<kit::VnFlyout> menu_;
  std::function<void()> pending_;
  async::Liveness liveness_;
};

// The send-to-phone guide (key "send-to-phone-guide").
QCoro::Task<void> showSendToPhoneDialog(QWidget* context, services::Registry& registry, Book book, QString phoneName);

// The finished toggle's outcome as a toast, the page's and the card's.
void showFinishedToast(QWidget* context, const Book& book, const desktoplibrary::BulkItem& item, bool finishing);

}  // namespace vn::bookscreen
