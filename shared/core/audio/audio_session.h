// The platform audio session that phones configure before playing. Desktop
// builds have none (PlatformCaps::audioSession is false), so the set-up
// completes at once and the diagnostics skip the session's events.
#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

namespace vn::audio {

// A platform's audio session: its configuration and the events the
// diagnostics log.
class AudioSession : public QObject {
  Q_OBJECT
 public:
  struct Configuration {
    QString category;
    QString options;
    QString mode;
  };
  virtual Configuration configuration() const = 0;

 signals:
  void interruptionBegan();
  void becomingNoisy();
  void devicesChanged(int added, int removed);
};

// Configures the platform audio session for playback where there is one;
// on this build it completes at once and changes nothing.
QCoro::Task<void> assertPlaybackSession();

}  // namespace vn::audio
