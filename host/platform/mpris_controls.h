// The media controls on this platform: an MPRIS player (org.mpris.MediaPlayer2
// and its .Player interface) on the session bus, which desktop shells, lock
// screens and media keys talk to.
#pragma once

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>
#include <QVariantMap>

#include "host/platform/media_controls.h"

namespace vn::host {

inline constexpr char kMprisIdentity[] = "Varnolet";
inline constexpr char kMprisObjectPath[] = "/org/mpris/MediaPlayer2";

// "org.mpris.MediaPlayer2.varnolet.instance<pid>": one name per process, so
// instances of two data folders never clash.
QString mprisServiceName();

class MprisControls final : public QObject, public MediaControls {
 public:
  // Registers the player on bus under serviceName; null when the bus is not
  // connected, the name is taken or the object cannot be registered.
  static std::shared_ptr<MprisControls> attach(QDBusConnection bus, const QString& serviceName, EventSink sink);
  // Leaves the bus: the name and the object go.
  ~MprisControls() override;

  void setButtons(const MediaButtons& buttons) override;
  MediaButtons buttons() const override { return buttons_; }
  void setMediaId(const QString& id) override { mediaId_ = id; }
  void setTitleAndArtist(const QString& title, const QString& artist) override;
  void setThumbnail(const std::optional<QString>& path) override { staged_.thumbnail = path; }
  void clearDisplay() override { staged_ = {}; }
  void update() override;
  QString shownTitle() const override { return shown_.title; }
  QString shownArtist() const override { return shown_.artist; }
  void setStatus(MediaStatus status) override;
  MediaStatus status() const override { return status_; }
  void setTimeline(qint64 positionMs, qint64 endMs) override;
  void setRate(double rate) override;
  void setVolume(double volume) override;

  // What the D-Bus properties read.
  QString mediaId() const { return mediaId_; }
  QString playbackStatus() const;
  QVariantMap metadata() const;
  // The object path naming the track shown now; empty while closed.
  QString trackId() const;
  // The shown track's length in microseconds; 0 when not known.
  qint64 lengthUs() const;
  qint64 positionUs() const;
  double rate() const { return rate_; }
  double volume() const { return volume_; }
  void press(const QString& name, qint64 value) const;

 private:
  struct Display {
    QString title;
    QString artist;
    std::optional<QString> thumbnail;
  };

  MprisControls(QDBusConnection bus, QString serviceName, EventSink sink);
  void announce(const QString& interface, const QVariantMap& changed) const;

  QDBusConnection bus_;
  QString serviceName_;
  EventSink sink_;
  MediaButtons buttons_;
  QString mediaId_;
  Display staged_;
  Display shown_;
  quint64 track_ = 0;
  MediaStatus status_ = MediaStatus::closed;
  qint64 positionMs_ = 0;
  qint64 endMs_ = 0;
  double rate_ = 1.0;
  double volume_ = 1.0;
  QElapsedTimer sincePosition_;
};

}  // namespace vn::host
