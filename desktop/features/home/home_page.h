// The home page: the greeting by the time of day, then the Continue
// listening, Recently added and Free audiobooks rows; an invitation to add a
// first book when neither of the first two has one, an error block when the
// feed fails, and a placeholder while it loads.
#pragma once

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>

#include "desktop/ui/kit/motion/cross_fade_switcher.h"
#include "desktop/ui/kit/panes/vn_panes.h"

namespace vn::services {
class Registry;
}
namespace vn::repositories {
struct Book;
struct HomeFeed;
}

namespace vn::home {

struct HomeGreeting {
  // "Good morning, Ada" and so on.
  static QString title(const QDateTime& now, const QString& profileName);
  // The time-of-day line: "Ease into the day.", "A chapter between things.", ...
  static QString line(const QDateTime& now);
  // The first space-separated word of the profile's name.
  static QString firstName(const QString& profileName);
};

// The Recently added caption's line: "Could not be added", "Adding to your
// library, 42%", or the author, " · " and the length.
QString recentLine(const repositories::Book& book);

class HomePage final : public QWidget {
 public:
  explicit HomePage(services::Registry& registry, QWidget* parent = nullptr);
  ~HomePage() override;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void showFeed();
  // A feed whose rows hold the same books in the same order as the rows on
  // screen (a position saved, a cover found) changes only the cards of the
  // books that changed; false when the rows must be built again.
  bool refreshInPlace(const repositories::HomeFeed& next);
  QWidget* buildGreeting();
  // The greeting's colours from the theme in force (the feed's rows are
  // built again whenever the feed changes; the greeting is built once).
  void styleGreeting();
  QWidget* buildRows(QWidget* parent);
  // The greeting again, for a new name or companion.
  void rebuildGreeting();
  // The second line: the companion's note for the moment, else the line for the hour.
  void showGreetingLine();
  // Whether the library knows the book's audio files to be gone.
  bool filesMissing(const QString& bookId) const;
  // Has the files of the books now on the rows checked, once for each set
  // of books, so a book whose files are gone shows it here too.
  void checkShownFiles();
  // Builds again the cards whose books' files went missing or came back.
  void showFileStates();
  services::Registry& registry_;
  kit::VnScrollPage* page_ = nullptr;
  QWidget* body_ = nullptr;
  QWidget* greetingHost_ = nullptr;
  QPointer<QWidget> greeting_;
  QPointer<QLabel> greetingTitle_;
  QPointer<QLabel> greetingLine_;
  QPointer<kit::CrossFadeSwitcher> lineSwitch_;
  // The rows' books as on screen, shared with the rows' card builders.
  struct Shelves;
  std::unique_ptr<Shelves> shelves_;
  // The ids whose files were last asked about, and whether each card on the
  // rows was built as missing.
  QStringList checkedIds_;
  std::map<QString, bool> builtMissing_;
  bool companionShown_ = false;
  bool momentWatched_ = false;
};

}  // namespace vn::home
