// The screen side of catalogue downloads: the start flow (asking for a
// download folder first when none is set), the book page's download control,
// the status line under a card, the failure notice, the folder line, the
// downloads button of the page title with its list, and the launch hook that
// resumes downloads a closed app left behind.
#pragma once

#include "desktop/data/store/store_downloads.h"
#include "desktop/data/store/store_item_status.h"
#include "desktop/ui/kit/motion/animated_value.h"
#include "desktop/ui/kit/controls/vn_pressable.h"
#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

class QHBoxLayout;

namespace vn::discover {

// Exactly one of the three is given: resume, else a loaded detail, else a list item.
struct DownloadStart {
  std::optional<store::StoreItemRef> resume;
  std::optional<store::StoreDetail> detail;
  std::optional<store::StoreItem> item;
  store::StoreItemRef ref() const;
};

// Starts, resumes or retries; with no folder set it asks for one and then
// repeats the call once. A refused start shows an error toast. `view` going
// away meanwhile shows nothing more.
QCoro::Task<desktopstore::StoreStartResult> startDiscoverDownload(QWidget* view, services::Registry& registry,
                                                                  DownloadStart start);
// The question "Choose where downloads go", then the picker; true once a folder is stored.
QCoro::Task<bool> askForDownloadFolder(QWidget* view, services::Registry& registry);
// The picker; a cancelled or blank choice changes nothing and answers false.
QCoro::Task<bool> changeDownloadFolder(services::Registry& registry);

// A widget rebuilt from the item status of one book.
class StatusView : public QWidget {
 public:
  StatusView(services::Registry& registry, store::StoreItemRef ref, QWidget* parent);

 protected:
  virtual void rebuild(const desktopstore::StoreItemStatus& status) = 0;
  // Call once the subclass is built: shows the current status and follows it.
  void follow();
  void clear();
  QHBoxLayout* row() const { return row_; }
  services::Registry& registry_;
  store::StoreItemRef ref_;

 private:
  QHBoxLayout* row_;
};

// The book page's control: Download (with the size), the progress chip with
// Pause, Resume and Cancel, the failure with Resume or Remove, Open book.
class DownloadAction final : public StatusView {
 public:
  DownloadAction(services::Registry& registry, store::StoreDetail detail, QWidget* parent = nullptr);

 private:
  void rebuild(const desktopstore::StoreItemStatus& status) override;
  store::StoreDetail detail_;
};

// A ring of `fraction` (shown clamped to 0..1) over a faint track.
class FractionRing final : public QWidget {
 public:
  FractionRing(double fraction, int size, qreal stroke, QWidget* parent = nullptr);
  double fraction() const { return fraction_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  double fraction_;
  qreal stroke_;
};

// The compact control of the featured hero and the recording rows: Download
// (with the size), a thin bar with Pause, Resume and Cancel icons, the
// failure with Resume or Remove, or "In your library" with Open.
class DownloadInline final : public StatusView {
 public:
  struct Look {
    bool primary = false;
    bool compact = false;
    bool narrow = false;
    int barWidth = 72;
  };
  DownloadInline(services::Registry& registry, store::StoreItem item, std::optional<store::StoreDetail> detail, Look look,
                 QWidget* parent = nullptr);

 private:
  void rebuild(const desktopstore::StoreItemStatus& status) override;
  store::StoreItem item_;
  std::optional<store::StoreDetail> detail_;
  Look look_;
};

// The line under a catalogue card.
class CardStatusLine final : public StatusView {
 public:
  CardStatusLine(services::Registry& registry, store::StoreItem item, QWidget* parent = nullptr);

 private:
  void rebuild(const desktopstore::StoreItemStatus& status) override;
  store::StoreItem item_;
};

// The failure of the book's download with its message, and "Choose another
// folder" for a folder or disk problem; nothing otherwise.
class DownloadProblem final : public StatusView {
 public:
  DownloadProblem(services::Registry& registry, store::StoreItemRef ref, QWidget* parent = nullptr);

 private:
  void rebuild(const desktopstore::StoreItemStatus& status) override;
};

// "Downloads go to <folder>" with "Change"; nothing while no folder is set.
class DownloadFolderLine final : public QWidget {
 public:
  explicit DownloadFolderLine(services::Registry& registry, QWidget* parent = nullptr);

 private:
  void showFolder(const std::optional<QString>& folder);
  services::Registry& registry_;
};

// "Downloads", with the mean progress or the number stopped; absent without
// downloads. While any runs, an 18 px ring of the mean progress leads it
// (never less than 1 %, so a sliver always shows); else a download icon, or
// a warning when some download needs attention.
class DownloadsButton final : public kit::VnPressable {
 public:
  explicit DownloadsButton(services::Registry& registry, QWidget* parent = nullptr);
  static QString labelFor(const desktopstore::StoreDownloadsState& state);
  // The ring's value in per cent (1..100) while a download runs; none otherwise.
  std::optional<double> ringPercent() const { return ring_; }
  bool warns() const { return warning_; }
  QString secondary() const { return secondary_; }
  // The background drawn now (the hovered or pressed fill once its 150 ms blend ends).
  QColor fill() const;

 protected:
  QSizeF contentSizeHint() const override;
  void paintContent(QPainter& p, const QRectF& content, const desktoptheme::VnStates& states) override;
  void statesChanged() override;

 private:
  void follow(const desktopstore::StoreDownloadsState& state);
  void openList();
  services::Registry& registry_;
  std::optional<double> ring_;
  bool warning_ = false;
  QString secondary_;
  // How far the background has gone towards its hovered and pressed fills.
  kit::AnimatedValue hover_;
  kit::AnimatedValue press_;
};

// 3 s.
extern const services::Provider<std::chrono::milliseconds> discoverResumeDelayProvider;
// Resumes the interrupted downloads once the window is up; the runtime hooks keep it.
extern const services::Provider<std::shared_ptr<void>> discoverLaunchHookProvider;

}  // namespace vn::discover
