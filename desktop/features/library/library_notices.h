// The library page's notices: the missing-files banner above the wall, the
// framed notice of a load error or of no results, and the empty library's
// first-run panel with its free picks from Discover.
#pragma once

#include <QWidget>

#include <functional>
#include <vector>

#include "desktop/data/library/library_records.h"
#include "desktop/ui/kit/paint/vn_icon.h"

namespace vn::services {
class Registry;
}

namespace vn::libraryscreen {

using desktoplibrary::LibraryEntry;

// Key "missing-notice": title and body of LibraryCopy::missingNotice, "Locate
// folder" and, unless compact, "Remove from library".
class MissingNotice final : public QWidget {
 public:
  MissingNotice(const std::vector<LibraryEntry>& entries, bool compact, bool busy, std::function<void()> onLocate,
                std::function<void()> onRemove, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

// A framed, centred block: icon in a circle, title, body and actions.
class LibraryNotice final : public QWidget {
 public:
  LibraryNotice(kit::VnIcon icon, const QString& title, const QString& body, std::vector<QWidget*> actions,
                QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

struct EmptyLibraryActions {
  std::function<void()> onAdd;
  std::function<void()> onImportFolder;
  // Called with the pick's catalogue key ("provider/source").
  std::function<void(const QString& key)> onPick;
};

// Key "library-empty": the invitation to add a first book inside a dashed
// outline and, once the home feed has free books, the first 2 (compact) or 3
// of them as picks that lead to Discover.
class EmptyLibrary final : public QWidget {
 public:
  EmptyLibrary(services::Registry& registry, bool compact, EmptyLibraryActions actions, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void showPicks();
  services::Registry& registry_;
  bool compact_;
  EmptyLibraryActions actions_;
  QWidget* frame_ = nullptr;
  QWidget* picks_ = nullptr;
};

}  // namespace vn::libraryscreen
