// The keyboard shortcuts sheet: the catalogue of the shell's keys and of
// those the reader, the library and the store pages bind themselves, drawn as
// key caps in two columns (one when narrow).
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "desktop/ui/modal/vn_modal.h"
#include "shared/core/platform/platform_caps.h"

namespace vn::shell {

// The text on a cap: "Primary" is the platform's modifier; macOS draws signs.
QString keyCapLabel(const QString& keyName, platform::VnPlatform platform);

struct ShortcutRow {
  QString label;
  // Alternative combinations, each a list of key names ("Primary" stands for
  // the platform's modifier).
  std::vector<std::vector<QString>> combinations;

  std::vector<std::vector<QString>> keysFor(platform::VnPlatform platform) const;
  // Each combination's names joined by "+", the combinations by " or ".
  QString spokenFor(platform::VnPlatform platform) const;
};

struct ShortcutGroup {
  QString title;
  std::vector<ShortcutRow> rows;
};

// Playback, Navigation, Read along, Library and Discover.
const std::vector<ShortcutGroup>& shortcutCatalog();

class ShortcutsSheet final : public modal::VnModal {
 public:
  static constexpr QSize kSize{900, 720};
  static constexpr int kTwoColumnsFrom = 640;

  explicit ShortcutsSheet(platform::VnPlatform platform, std::function<void()> close, QWidget* parent = nullptr);
};

// The sheet's body (keyed "shortcuts-sheet"): the groups in two columns when
// at least 640 wide, else one, then the closing sentence.
class ShortcutGroups final : public QWidget {
 public:
  explicit ShortcutGroups(platform::VnPlatform platform, QWidget* parent = nullptr);
  bool twoColumns() const { return twoColumns_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void arrange(bool twoColumns);
  std::vector<QWidget*> groups_;
  QWidget* columns_ = nullptr;
  bool twoColumns_ = false;
  bool arranged_ = false;
};

}  // namespace vn::shell
