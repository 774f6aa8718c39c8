// The notices of the art, fonts and software the app ships with, reached from
// the About pane. Two notices are licence files read afresh each time the
// pane is shown; a file that cannot be read says so in its own section only.
#pragma once

#include <QString>
#include <QWidget>

#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace vn::settingspanes {

// The text of a licence file, surrounding blank space removed; none when it
// cannot be read.
std::optional<QString> readLicence(const QString& path);

// One package the program ships, links, loads, runs or compiles in, as the
// build recorded it beside the program: the package's name and version, how
// the program uses it, its licence text's file and the files of it in use.
struct SoftwareNotice {
  QString title;
  QString version;
  QStringList uses;  // "shipped", "linked", "loaded", "runs", "compiled"
  QString licenceFile;  // in the notices folder; empty when the build found none
  QStringList files;
  bool operator==(const SoftwareNotice&) const = default;
};

// The notices folder the build writes beside the app module.
QString softwareNoticesFolder();
// The packages listed in `folder`'s index, in its order; none when the index
// cannot be read.
std::optional<std::vector<SoftwareNotice>> readSoftwareNotices(const QString& folder);
// The words shown for how the program uses a package.
QString noticeUseText(const QStringList& uses);

// The page of every package in this build with its licence: the list of
// packages and, beside it, the chosen package's licence text.
class SoftwareNoticesPane final : public QWidget {
 public:
  SoftwareNoticesPane(std::function<void()> back, QWidget* parent = nullptr, QString folder = softwareNoticesFolder());
};

class LicencesPane final : public QWidget {
 public:
  // The notices read from files: the companion art and the Open Peeps art.
  static constexpr char kCompanionsLicence[] = ":/licences/companions/LICENSE.txt";
  static constexpr char kPeepsLicence[] = ":/licences/characters/peeps/LICENSE.txt";

  // `back` returns to the About pane, `showSoftware` opens the page of the
  // software notices; `paths` replace the two files (tests).
  LicencesPane(std::function<void()> back, std::function<void()> showSoftware, QWidget* parent = nullptr,
               std::pair<QString, QString> paths = {kCompanionsLicence, kPeepsLicence});
  // The About pane's row "Third-party licences" whose button calls `onShow`.
  static QWidget* aboutRow(std::function<void()> onShow, QWidget* parent);
};

}  // namespace vn::settingspanes
