// The MPRIS player: the two D-Bus interfaces over MprisControls' state, and
// the property-change notices desktop shells follow.
#include "host/platform/mpris_controls.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QUrl>
#include <unistd.h>

#include <algorithm>

namespace vn::host {

namespace {

constexpr char kRootInterface[] = "org.mpris.MediaPlayer2";
constexpr char kPlayerInterface[] = "org.mpris.MediaPlayer2.Player";
constexpr char kTrackPathPrefix[] = "/com/varnolet/track/";
// The playback speeds the app offers.
constexpr double kMinimumRate = 0.5;
constexpr double kMaximumRate = 3.0;
constexpr qint64 kMicrosPerMilli = 1000;

}  // namespace

class MprisRootAdaptor final : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
  Q_PROPERTY(bool CanQuit READ no)
  Q_PROPERTY(bool CanRaise READ no)
  Q_PROPERTY(bool HasTrackList READ no)
  Q_PROPERTY(QString Identity READ identity)
  Q_PROPERTY(QString DesktopEntry READ desktopEntry)
  Q_PROPERTY(QStringList SupportedUriSchemes READ none)
  Q_PROPERTY(QStringList SupportedMimeTypes READ none)

 public:
  explicit MprisRootAdaptor(MprisControls* controls) : QDBusAbstractAdaptor(controls), controls_(controls) {}

  bool no() const { return false; }
  QString identity() const { return QString::fromLatin1(kMprisIdentity); }
  QString desktopEntry() const { return controls_->mediaId(); }
  QStringList none() const { return {}; }

 public slots:
  // Neither is offered (CanRaise and CanQuit are false).
  void Raise() {}
  void Quit() {}

 private:
  MprisControls* controls_;
};

class MprisPlayerAdaptor final : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
  Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
  Q_PROPERTY(double Rate READ rate)
  Q_PROPERTY(QVariantMap Metadata READ metadata)
  Q_PROPERTY(double Volume READ volume)
  Q_PROPERTY(qlonglong Position READ position)
  Q_PROPERTY(double MinimumRate READ minimumRate)
  Q_PROPERTY(double MaximumRate READ maximumRate)
  Q_PROPERTY(bool CanGoNext READ canGoNext)
  Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
  Q_PROPERTY(bool CanPlay READ canPlay)
  Q_PROPERTY(bool CanPause READ canPause)
  Q_PROPERTY(bool CanSeek READ canSeek)
  Q_PROPERTY(bool CanControl READ canControl)

 public:
  explicit MprisPlayerAdaptor(MprisControls* controls) : QDBusAbstractAdaptor(controls), controls_(controls) {}

  QString playbackStatus() const { return controls_->playbackStatus(); }
  double rate() const { return controls_->rate(); }
  QVariantMap metadata() const { return controls_->metadata(); }
  // Setting it is not offered: the app's own volume control sets it.
  double volume() const { return controls_->volume(); }
  qlonglong position() const { return controls_->positionUs(); }
  double minimumRate() const { return kMinimumRate; }
  double maximumRate() const { return kMaximumRate; }
  bool canGoNext() const { return controls_->buttons().next; }
  bool canGoPrevious() const { return controls_->buttons().previous; }
  bool canPlay() const { return controls_->buttons().play; }
  bool canPause() const { return controls_->buttons().pause; }
  bool canSeek() const { return controls_->buttons().fastForward || controls_->buttons().rewind; }
  bool canControl() const { return controls_->buttons().enabled; }

 public slots:
  void Next() { controls_->press(QStringLiteral("next"), 0); }
  void Previous() { controls_->press(QStringLiteral("previous"), 0); }
  void Pause() { controls_->press(QStringLiteral("pause"), 0); }
  void PlayPause() { controls_->press(QStringLiteral("toggle"), 0); }
  void Stop() { controls_->press(QStringLiteral("stop"), 0); }
  void Play() { controls_->press(QStringLiteral("play"), 0); }
  // A relative seek is a skip: forward or back by the app's own step.
  void Seek(qlonglong offset) {
    if (offset > 0) controls_->press(QStringLiteral("fastForward"), 0);
    if (offset < 0) controls_->press(QStringLiteral("rewind"), 0);
  }
  // Only for the track shown now: a request naming another (stale) track is
  // ignored, as are positions before the start or past the end. Microseconds
  // become whole milliseconds, truncated toward zero.
  void SetPosition(const QDBusObjectPath& track, qlonglong position) {
    const QString current = controls_->trackId();
    if (current.isEmpty() || track.path() != current || position < 0) return;
    if (controls_->lengthUs() > 0 && position > controls_->lengthUs()) return;
    controls_->press(QStringLiteral("seekTo"), position / kMicrosPerMilli);
  }
  void OpenUri(const QString&) {}

 signals:
  void Seeked(qlonglong position);

 private:
  MprisControls* controls_;
};

QString mprisServiceName() { return QStringLiteral("org.mpris.MediaPlayer2.varnolet.instance%1").arg(::getpid()); }

MprisControls::MprisControls(QDBusConnection bus, QString serviceName, EventSink sink)
    : bus_(std::move(bus)), serviceName_(std::move(serviceName)), sink_(std::move(sink)) {
  sincePosition_.start();
}

std::shared_ptr<MprisControls> MprisControls::attach(QDBusConnection bus, const QString& serviceName,
                                                     EventSink sink) {
  if (!bus.isConnected()) return nullptr;
  std::shared_ptr<MprisControls> controls(new MprisControls(bus, serviceName, std::move(sink)));
  new MprisRootAdaptor(controls.get());
  new MprisPlayerAdaptor(controls.get());
  if (!bus.registerObject(QString::fromLatin1(kMprisObjectPath), controls.get(), QDBusConnection::ExportAdaptors)) {
    return nullptr;
  }
  if (!bus.registerService(serviceName)) {
    bus.unregisterObject(QString::fromLatin1(kMprisObjectPath));
    return nullptr;
  }
  return controls;
}

MprisControls::~MprisControls() {
  bus_.unregisterService(serviceName_);
  bus_.unregisterObject(QString::fromLatin1(kMprisObjectPath));
}

void MprisControls::setButtons(const MediaButtons& buttons) {
  buttons_ = buttons;
  announce(QString::fromLatin1(kPlayerInterface),
           {{"CanGoNext", buttons.next},
            {"CanGoPrevious", buttons.previous},
            {"CanPlay", buttons.play},
            {"CanPause", buttons.pause},
            {"CanSeek", buttons.fastForward || buttons.rewind},
            {"CanControl", buttons.enabled}});
}

void MprisControls::setTitleAndArtist(const QString& title, const QString& artist) {
  staged_.title = title;
  staged_.artist = artist;
}

void MprisControls::update() {
  shown_ = staged_;
  ++track_;
  announce(QString::fromLatin1(kPlayerInterface), {{"Metadata", metadata()}});
}

void MprisControls::setStatus(MediaStatus status) {
  const bool wasClosed = status_ == MediaStatus::closed;
  status_ = status;
  QVariantMap changed{{"PlaybackStatus", playbackStatus()}};
  if (wasClosed != (status == MediaStatus::closed)) changed.insert("Metadata", metadata());
  announce(QString::fromLatin1(kPlayerInterface), changed);
}

void MprisControls::setTimeline(qint64 positionMs, qint64 endMs) {
  const bool lengthChanged = endMs != endMs_;
  positionMs_ = positionMs;
  endMs_ = endMs;
  sincePosition_.restart();
  if (lengthChanged) announce(QString::fromLatin1(kPlayerInterface), {{"Metadata", metadata()}});
  // Listeners extrapolate the position themselves; tell them where it is now.
  if (auto* player = findChild<MprisPlayerAdaptor*>()) emit player->Seeked(positionUs());
}

void MprisControls::setRate(double rate) {
  rate_ = rate;
  announce(QString::fromLatin1(kPlayerInterface), {{"Rate", rate}});
}

void MprisControls::setVolume(double volume) {
  volume = std::clamp(volume, 0.0, 1.0);
  if (volume == volume_) return;
  volume_ = volume;
  announce(QString::fromLatin1(kPlayerInterface), {{"Volume", volume}});
}

QString MprisControls::playbackStatus() const {
  switch (status_) {
    case MediaStatus::playing: return QStringLiteral("Playing");
    case MediaStatus::paused: return QStringLiteral("Paused");
    case MediaStatus::closed:
    case MediaStatus::changing:
    case MediaStatus::stopped: break;
  }
  return QStringLiteral("Stopped");
}

QString MprisControls::trackId() const {
  if (status_ == MediaStatus::closed) return {};
  return kTrackPathPrefix + QString::number(track_);
}

qint64 MprisControls::lengthUs() const { return endMs_ > 0 ? endMs_ * kMicrosPerMilli : 0; }

QVariantMap MprisControls::metadata() const {
  if (status_ == MediaStatus::closed) return {};
  QVariantMap out{{"mpris:trackid", QVariant::fromValue(QDBusObjectPath(trackId()))}};
  if (!shown_.title.isEmpty()) out.insert("xesam:title", shown_.title);
  if (!shown_.artist.isEmpty()) out.insert("xesam:artist", QStringList{shown_.artist});
  if (shown_.thumbnail) out.insert("mpris:artUrl", QUrl::fromLocalFile(*shown_.thumbnail).toString());
  if (endMs_ > 0) out.insert("mpris:length", QVariant::fromValue<qlonglong>(lengthUs()));
  return out;
}

qint64 MprisControls::positionUs() const {
  qint64 positionMs = positionMs_;
  // While playing, the timeline moves on at the rate, as the system would
  // show it between updates.
  if (status_ == MediaStatus::playing) {
    positionMs += static_cast<qint64>(static_cast<double>(sincePosition_.elapsed()) * rate_);
    if (endMs_ > 0) positionMs = std::min(positionMs, endMs_);
  }
  return positionMs * kMicrosPerMilli;
}

void MprisControls::press(const QString& name, qint64 value) const {
  if (sink_) sink_(name, value);
}

void MprisControls::announce(const QString& interface, const QVariantMap& changed) const {
  QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kMprisObjectPath),
                                                   QStringLiteral("org.freedesktop.DBus.Properties"),
                                                   QStringLiteral("PropertiesChanged"));
  signal << interface << changed << QStringList();
  bus_.send(signal);
}

}  // namespace vn::host

#include "mpris_controls.moc"
