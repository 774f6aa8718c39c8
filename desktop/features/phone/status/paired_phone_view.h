// What the phone pane shows while no pairing runs: the paired phone's card
// with its status, the lines of the work the phone sent, the phones that
// pull books, the undo band and the forget dialog; or, with no phone, the
// card that starts pairing.
#pragma once

#include "desktop/data/phone/link/phone_link.h"
#include "desktop/features/library/library_dialogs.h"
#include "desktop/platform/firewall/firewall_status.h"

#include <QDateTime>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <tuple>
#include <vector>

class QVBoxLayout;

namespace vn::services {
class Registry;
}
namespace vn::kit {
class ShimmerText;
class VnTextButton;
}

namespace vn::phone {

class FocusNode;
class NamedText;
class PhoneHelp;
class Section;

// The lines of the jobs to show ("phone-job-" + id), each spoken as one
// item, with "Stop" ("phone-job-stop-" + id) where the line can be stopped.
class PhoneJobLines final : public QWidget {
 public:
  using StopFocus = std::function<FocusNode&(const QString& jobId)>;
  PhoneJobLines(std::function<void(QString)> stop, StopFocus stopFocus, QWidget* parent = nullptr);
  // `jobs` already filtered; the whole list decides which lines stop.
  void setJobs(const std::vector<phonelink::PhoneJobView>& jobs, const std::vector<phonelink::PhoneJobView>& all,
               const QDateTime& now, const QDateTime& pairedAt);

 private:
  struct Row {
    QWidget* row = nullptr;
    NamedText* text = nullptr;
    kit::ShimmerText* shimmer = nullptr;
    kit::VnTextButton* stop = nullptr;
  };
  Row makeRow(const QString& jobId);

  std::function<void(QString)> stop_;
  StopFocus stopFocus_;
  QMap<QString, Row> rows_;
  QVBoxLayout* column_;
};

// "pull-phones": "Phones that get books" and one row per phone with
// "Remove"; none for an empty list.
QWidget* makePullPhonesList(const std::vector<phonelink::PullPhone>& phones, std::function<void(QString)> remove,
                            QWidget* parent);

struct PairedPhoneInputs {
  phonelink::PhoneLinkState state;
  firewall::FirewallState firewall;
  QDateTime now;
  bool undoVisible = false;
};

struct PairedPhoneActions {
  std::function<void()> allowFirewall;
  std::function<void()> pairAgain;
  std::function<void()> forget;
  std::function<void()> undo;
  std::function<void(QString)> copyAddress;
  std::function<void(QString)> stop;
  std::function<void(QString)> removePullPhone;
  PhoneJobLines::StopFocus stopFocus;
};

// Built only while the state has a paired phone.
class PairedPhoneView final : public QWidget {
 public:
  // From this width on, the success picture stands beside the heading.
  static constexpr int kArtFrom = 600;

  PairedPhoneView(services::Registry& registry, PairedPhoneInputs inputs, FocusNode& pairFocus, FocusNode& undoFocus,
                  PairedPhoneActions actions, QWidget* parent = nullptr);
  void setInputs(PairedPhoneInputs inputs);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuildHeading();
  void rebuildSections();

  services::Registry& registry_;
  PairedPhoneInputs inputs_;
  FocusNode& pairFocus_;
  FocusNode& undoFocus_;
  PairedPhoneActions actions_;
  Section* heading_ = nullptr;
  Section* firewallBand_ = nullptr;
  Section* jobsHost_ = nullptr;
  PhoneJobLines* jobs_ = nullptr;
  Section* undoBand_ = nullptr;
  Section* pulls_ = nullptr;
  Section* address_ = nullptr;
  PhoneHelp* help_ = nullptr;
  std::optional<std::tuple<QString, QString, bool, QString, bool>> headingShown_;
  std::optional<std::pair<bool, bool>> firewallShown_;
  std::optional<std::optional<QString>> undoShown_;
  std::optional<std::vector<phonelink::PullPhone>> pullsShown_;
  std::optional<std::tuple<std::optional<QString>, std::optional<int>, std::optional<firewall::NetworkCategory>>> addressShown_;
};

// The card with no phone paired: "Pair your phone", why, "Pair a phone" and
// where to get the app; the hero picture beside it from 600 px.
class UnpairedPhoneView final : public QWidget {
 public:
  UnpairedPhoneView(services::Registry& registry, FocusNode& pairFocus, std::function<void()> pair,
                    QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* art_ = nullptr;
};

// "Forget <name>?": answers true for "Forget", false for "Cancel" (focused
// when it opens), none when dismissed.
class ForgetPhoneDialog final : public libraryscreen::LibraryDialog<bool> {
 public:
  static constexpr int kMaxWidth = 460;
  ForgetPhoneDialog(const QString& phoneName, platform::VnPlatform platform, QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* cancel_ = nullptr;
};

}  // namespace vn::phone
