// The notices of the art, fonts and software the app ships with, reached from
// the About pane. Two notices are licence files read afresh each time the
// pane is shown; a file that cannot be read says so in its own section only.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vn::settingspanes {

// The text of a licence file, surrounding blank space removed; none when it
// cannot be read.
std::optional<QString> readLicence(const QString& path);

class LicencesPane final : public QWidget {
 public:
  // The notices read from files: the companion art and the Open Peeps art.
  static constexpr char kCompanionsLicence[] = ":/licences/companions/LICENSE.txt";
  static constexpr char kPeepsLicence[] = ":/licences/characters/peeps/LICENSE.txt";

  // `back` returns to the About pane; `paths` replace the two files (tests).
  LicencesPane(std::function<void()> back, QWidget* parent = nullptr,
               std::pair<QString, QString> paths = {kCompanionsLicence, kPeepsLicence});
  // The About pane's row "Third-party licences" whose button calls `onShow`.
  static QWidget* aboutRow(std::function<void()> onShow, QWidget* parent);
};

}  // namespace vn::settingspanes
