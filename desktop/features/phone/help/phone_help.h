// The troubleshooting section under the pairing view and at the bottom of
// the paired-phone card: "If your phone can't find this PC", folding out
// into the usual reasons, each a question that unfolds into its answer and a
// button that opens the matching page of the system settings. The question
// the app can answer itself (the firewall on Windows and Linux, the
// local-network permission on macOS) is left out once its answer is known.
#pragma once

#include "desktop/platform/system_settings.h"
#include "shared/core/platform/platform_caps.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QVBoxLayout;

namespace vn::services {
class Registry;
}

namespace vn::phone {

class FocusNode;
class Section;

// `uri` names the page on Windows and macOS; on Linux `page` does, and the
// button is left out when this desktop has no program for it.
struct HelpRow {
  QString question;
  QString body;
  QString action;
  QString uri;
  std::optional<desktopplatform::SettingsPage> page = std::nullopt;
};

class PhoneHelp final : public QWidget {
 public:
  static constexpr int kMaxWidth = 620;

  PhoneHelp(services::Registry& registry, bool initiallyOpen, FocusNode* firstActionFocus, QWidget* parent = nullptr);

  // The rows of a platform (five, four on Linux), in their order.
  static const std::vector<HelpRow>& rowsFor(platform::VnPlatform platform);
  // The indexes of the rows shown now.
  std::vector<int> shownRows() const;
  bool open() const { return open_; }
  std::optional<int> expandedRow() const { return expanded_; }
  // A later rebuild by the caller: the node of the first row's button.
  void setFirstActionFocus(FocusNode* node);

 private:
  void rebuild();
  void press(int row);
  void openPage(const HelpRow& row);
  bool hasButton(const HelpRow& row) const;

  services::Registry& registry_;
  FocusNode* firstActionFocus_;
  bool open_;
  std::optional<int> expanded_ = 0;
  Section* head_ = nullptr;
  Section* rows_ = nullptr;
};

}  // namespace vn::phone
