// The avahi client driven from Qt's event loop: its poll interface over
// socket notifiers and timers, so every callback runs on the main thread.
#include "desktop/platform/dnssd/dnssd_registration.h"

#include "shared/core/util/async/async_gate.h"

#include <QCoro/QCoroSignal>

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/strlst.h>
#include <avahi-common/watch.h>

#include <sys/time.h>

struct AvahiWatch {
  int fd = -1;
  AvahiWatchEvent wanted{};
  AvahiWatchEvent happened{};
  AvahiWatchCallback callback = nullptr;
  void* userdata = nullptr;
  std::unique_ptr<QSocketNotifier> in;
  std::unique_ptr<QSocketNotifier> out;
};

struct AvahiTimeout {
  QTimer timer;
  AvahiTimeoutCallback callback = nullptr;
  void* userdata = nullptr;
};

namespace vn::dnssd {

namespace {

void fire(AvahiWatch* w, AvahiWatchEvent event) {
  w->happened = event;
  w->callback(w, w->fd, event, w->userdata);
  w->happened = AvahiWatchEvent{};
}

void watchUpdate(AvahiWatch* w, AvahiWatchEvent events) {
  w->wanted = events;
  w->in->setEnabled(events & AVAHI_WATCH_IN);
  w->out->setEnabled(events & AVAHI_WATCH_OUT);
}

AvahiWatch* watchNew(const AvahiPoll*, int fd, AvahiWatchEvent events, AvahiWatchCallback callback, void* userdata) {
  auto* w = new AvahiWatch;
  w->fd = fd;
  w->callback = callback;
  w->userdata = userdata;
  w->in = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  w->out = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
  QObject::connect(w->in.get(), &QSocketNotifier::activated, [w] { fire(w, AVAHI_WATCH_IN); });
  QObject::connect(w->out.get(), &QSocketNotifier::activated, [w] { fire(w, AVAHI_WATCH_OUT); });
  watchUpdate(w, events);
  return w;
}

AvahiWatchEvent watchGetEvents(AvahiWatch* w) { return w->happened; }

void watchFree(AvahiWatch* w) { delete w; }

void timeoutUpdate(AvahiTimeout* t, const struct timeval* tv) {
  t->timer.stop();
  if (!tv) return;
  struct timeval now {};
  gettimeofday(&now, nullptr);
  const qint64 ms = (qint64(tv->tv_sec) - now.tv_sec) * 1000 + (qint64(tv->tv_usec) - now.tv_usec) / 1000;
  t->timer.start(int(std::max<qint64>(0, ms)));
}

AvahiTimeout* timeoutNew(const AvahiPoll*, const struct timeval* tv, AvahiTimeoutCallback callback, void* userdata) {
  auto* t = new AvahiTimeout;
  t->callback = callback;
  t->userdata = userdata;
  t->timer.setSingleShot(true);
  QObject::connect(&t->timer, &QTimer::timeout, [t] { t->callback(t, t->userdata); });
  timeoutUpdate(t, tv);
  return t;
}

void timeoutFree(AvahiTimeout* t) { delete t; }

const AvahiPoll* qtPoll() {
  static const AvahiPoll poll{nullptr, watchNew, watchUpdate, watchGetEvents, watchFree,
                              timeoutNew, timeoutUpdate, timeoutFree};
  return &poll;
}

QString typeOf(int code) {
  switch (code) {
    case AVAHI_ERR_NO_DAEMON: return QStringLiteral("DnsSdError.noDaemon");
    case AVAHI_ERR_COLLISION: return QStringLiteral("DnsSdError.collision");
    case AVAHI_ERR_DISCONNECTED: return QStringLiteral("DnsSdError.disconnected");
    case AVAHI_ERR_ACCESS_DENIED:
    case AVAHI_ERR_NOT_PERMITTED: return QStringLiteral("DnsSdError.denied");
    default: return QStringLiteral("DnsSdError.failure");
  }
}

DnsSdError errorOf(int code) { return DnsSdError(typeOf(code), QStringLiteral("avahi: ") + avahi_strerror(code)); }

class AvahiRegistration : public DnsSdRegistration {
 public:
  AvahiRegistration(QString name, QString type, int port, QMap<QString, QString> txt)
      : name_(std::move(name)), type_(std::move(type)), port_(port), txt_(std::move(txt)) {}
  ~AvahiRegistration() override {
    stop();
    gate_->open();  // a start still waiting ends as stopped
  }

  QCoro::Task<void> start() override {
    int code = 0;
    client_ = avahi_client_new(qtPoll(), AvahiClientFlags(0), &AvahiRegistration::onClient, this, &code);
    if (!client_) throw errorOf(code);
    group_ = avahi_entry_group_new(client_, &AvahiRegistration::onGroup, this);
    if (!group_) throw errorOf(avahi_client_errno(client_));
    AvahiStringList* list = nullptr;
    for (auto it = txt_.cbegin(); it != txt_.cend(); ++it) {
      list = avahi_string_list_add_pair(list, it.key().toUtf8().constData(), it.value().toUtf8().constData());
    }
    code = avahi_entry_group_add_service_strlst(group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                                                name_.toUtf8().constData(), type_.toUtf8().constData(), nullptr,
                                                nullptr, uint16_t(port_), list);
    avahi_string_list_free(list);
    if (code < 0 || (code = avahi_entry_group_commit(group_)) < 0) throw errorOf(code);
    QPointer<AvahiRegistration> self(this);
    const std::shared_ptr<async::AsyncGate> gate = gate_;
    if (!gate->isOpen()) co_await qCoro(gate.get(), &async::AsyncGate::done);
    if (!self) throw DnsSdError(QStringLiteral("DnsSdError.stopped"), QStringLiteral("avahi: registration stopped"));
    if (startError_) throw *startError_;
  }

  void stop() override {
    if (group_) avahi_entry_group_free(group_);
    group_ = nullptr;
    if (client_) avahi_client_free(client_);
    client_ = nullptr;
  }

 private:
  void report(int code) {
    const DnsSdError error = errorOf(code);
    if (!established_ && !startError_) {
      startError_ = error;
      gate_->open();
    } else {
      emit failed(error);
    }
  }

  static void onClient(AvahiClient* client, AvahiClientState state, void* userdata) {
    auto* self = static_cast<AvahiRegistration*>(userdata);
    if (state == AVAHI_CLIENT_FAILURE) self->report(avahi_client_errno(client));
  }

  static void onGroup(AvahiEntryGroup*, AvahiEntryGroupState state, void* userdata) {
    auto* self = static_cast<AvahiRegistration*>(userdata);
    if (state == AVAHI_ENTRY_GROUP_ESTABLISHED && !self->established_) {
      self->established_ = true;
      self->gate_->open();
    } else if (state == AVAHI_ENTRY_GROUP_COLLISION) {
      self->report(AVAHI_ERR_COLLISION);
    } else if (state == AVAHI_ENTRY_GROUP_FAILURE) {
      self->report(self->client_ ? avahi_client_errno(self->client_) : AVAHI_ERR_FAILURE);
    }
  }

  QString name_;
  QString type_;
  int port_;
  QMap<QString, QString> txt_;
  AvahiClient* client_ = nullptr;
  AvahiEntryGroup* group_ = nullptr;
  bool established_ = false;
  std::optional<DnsSdError> startError_;
  std::shared_ptr<async::AsyncGate> gate_ = std::make_shared<async::AsyncGate>();
};

}  // namespace

std::unique_ptr<DnsSdRegistration> avahiRegistration(QString name, QString type, int port, QMap<QString, QString> txt) {
  return std::make_unique<AvahiRegistration>(std::move(name), std::move(type), port, std::move(txt));
}

}  // namespace vn::dnssd
