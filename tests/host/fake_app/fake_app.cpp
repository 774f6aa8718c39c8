// A stand-in app module for the host's tests. It journals what it sees as
// JSON lines (VN_FAKE_APP_JOURNAL) and acts as switches in its environment
// tell it:
//   VN_FAKE_APP_START        "fail" returns an error, "no-view" sets no root view
//   VN_FAKE_APP_START_MS     its start takes that many ms (journalled "starting")
//   VN_FAKE_APP_READY_MS     calls "ready" after that many ms (default 0; -1 never)
//   VN_FAKE_APP_READY_WHEN   calls "ready" once that file exists instead
//   VN_FAKE_APP_PLACED_MS    calls "placed" after that many ms (default never)
//   VN_FAKE_APP_FRAME_MS     shows its root view, and so paints, after that many
//                            ms (default never: the root view stays hidden)
//   VN_FAKE_APP_QUIT_MS      destroys the window after that many ms
//   VN_FAKE_APP_QUIT_WHEN    destroys the window once that file exists
//   VN_FAKE_APP_END_SESSION_CLOSE_MS  on "endSession", destroys the window
//                            after that many ms (default: stays open)
//   VN_FAKE_APP_HANG_TEARDOWN  hangs when its view is hidden at teardown
//   VN_FAKE_APP_KEEP_OPEN    keeps the window open at the first close, then
//                            lets the next one through
//   VN_FAKE_APP_MEDIA_TITLE  after "init" on the media channel, shows a book of
//                            that title as playing
// It always calls "init" on the media channel and journals every "event".
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QElapsedTimer>
#include <nlohmann/json.hpp>
#include <thread>

#include "host/embedding/engine_api.h"
#include "host/embedding/method_channel.h"

namespace {

using vn::embedding::ChannelValue;
using vn::embedding::MethodCall;
using vn::embedding::MethodChannel;
using vn::embedding::MethodResponse;
using vn::embedding::MethodResult;
using json = nlohmann::json;

QElapsedTimer gClock;

int envMs(const char* name, int fallback) {
  bool ok = false;
  const int value = qEnvironmentVariableIntValue(name, &ok);
  return ok ? value : fallback;
}

json texts(const QStringList& list) {
  json out = json::array();
  for (const QString& item : list) out.push_back(item.toStdString());
  return out;
}

const char* kindName(const MethodResponse& response) {
  switch (response.kind) {
    case MethodResponse::Kind::success: return "success";
    case MethodResponse::Kind::error: return "error";
    case MethodResponse::Kind::notImplemented: return "notImplemented";
  }
  return "?";
}

// Appends one line and closes the file, so every line survives the host's
// way of ending the process.
void journal(json entry) {
  const QString path = qEnvironmentVariable("VN_FAKE_APP_JOURNAL");
  if (path.isEmpty()) return;
  entry["t"] = gClock.elapsed();
  QFile file(path);
  if (!file.open(QIODevice::Append)) return;
  file.write(QByteArray::fromStdString(entry.dump() + "\n"));
}

class RootView final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void hideEvent(QHideEvent* event) override {
    if (qEnvironmentVariableIsSet("VN_FAKE_APP_HANG_TEARDOWN")) {
      journal({{"event", "hanging"}});
      std::this_thread::sleep_for(std::chrono::seconds(60));
    }
    QWidget::hideEvent(event);
  }
};

// Everything the fake keeps for the run; never freed, like a real module.
struct FakeApp {
  vn::embedding::EngineHost* host = nullptr;
  std::unique_ptr<MethodChannel> instance;
  std::unique_ptr<MethodChannel> window;
  std::unique_ptr<MethodChannel> session;
  std::unique_ptr<MethodChannel> media;
  RootView* root = nullptr;
};

void after(int ms, std::function<void()> action) {
  if (ms < 0) return;
  QTimer::singleShot(ms, std::move(action));
}

// Runs `action` once the file at `path` exists, so a test decides the moment
// instead of outwaiting a fixed time.
void whenFileExists(const QString& path, std::function<void()> action) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, path, action = std::move(action)] {
    if (!QFile::exists(path)) return;
    poll->stop();
    poll->deleteLater();
    action();
  });
  poll->start(10);
}

// After that many ms, or once the file the "WHEN" switch names exists.
void onCue(const char* msName, const char* whenName, int fallbackMs, std::function<void()> action) {
  const QString file = qEnvironmentVariable(whenName);
  if (file.isEmpty()) return after(envMs(msName, fallbackMs), std::move(action));
  whenFileExists(file, std::move(action));
}

void watchForReveal(QWidget* top) {
  auto* poll = new QTimer(top);
  QObject::connect(poll, &QTimer::timeout, poll, [top, poll] {
    if (!top->windowHandle() || !top->windowHandle()->isVisible()) return;
    poll->stop();
    const QRect frame = top->geometry();
    journal({{"event", "revealed"},
             {"title", top->windowTitle().toStdString()},
             {"x", frame.x()},
             {"y", frame.y()},
             {"width", frame.width()},
             {"height", frame.height()}});
  });
  poll->start(10);
}

void start(FakeApp& app) {
  vn::embedding::EngineHost& host = *app.host;
  app.instance = std::make_unique<MethodChannel>(host.messenger(), QString::fromLatin1(vn::embedding::kInstanceChannel));
  app.window = std::make_unique<MethodChannel>(host.messenger(), QString::fromLatin1(vn::embedding::kWindowChannel));
  app.session = std::make_unique<MethodChannel>(host.messenger(), QString::fromLatin1(vn::embedding::kSessionChannel));

  app.instance->setMethodCallHandler([](const MethodCall& call, const MethodResult& result) {
    journal({{"event", call.method.toStdString()}, {"paths", texts(call.argument.texts())}});
    result.success();
  });
  app.session->setMethodCallHandler([&app](const MethodCall& call, const MethodResult& result) {
    journal({{"event", call.method.toStdString()}});
    result.success();
    after(envMs("VN_FAKE_APP_END_SESSION_CLOSE_MS", -1), [&app] { app.host->destroyWindow(); });
  });

  app.media = std::make_unique<MethodChannel>(host.messenger(), QString::fromLatin1(vn::embedding::kMediaControlsChannel));
  app.media->setMethodCallHandler([](const MethodCall& call, const MethodResult& result) {
    const ChannelValue* name = call.argument.find("name");
    const ChannelValue* value = call.argument.find("value");
    journal({{"event", "media:" + call.method.toStdString()},
             {"name", name && name->text() ? name->text()->toStdString() : ""},
             {"value", value ? value->integer().value_or(-1) : -1},
             {"valueIsInt64", value && value->isInt64()}});
    result.success();
  });
  app.media->invokeMethod(QStringLiteral("init"), {}, [&app](const MethodResponse& response) {
    const ChannelValue* available = response.value.find("available");
    journal({{"event", "media:init"}, {"available", available && available->boolean().value_or(false)}});
    const QString title = qEnvironmentVariable("VN_FAKE_APP_MEDIA_TITLE");
    if (title.isEmpty()) return;
    app.media->invokeMethod("metadata", vn::embedding::ChannelMap{{"title", title}, {"artist", "Fake Author"}, {"coverPath", ""}});
    app.media->invokeMethod("playback", vn::embedding::ChannelMap{{"playing", true},
                                                                  {"positionMs", 1000},
                                                                  {"durationMs", std::int64_t{60000}},
                                                                  {"rate", 1.0}});
  });

  if (qEnvironmentVariableIsSet("VN_FAKE_APP_KEEP_OPEN")) {
    auto token = std::make_shared<int>();
    *token = host.addWindowEventHandler([&app, token](QEvent& event) {
      if (event.type() != QEvent::Close) return false;
      journal({{"event", "closeKept"}});
      app.host->removeWindowEventHandler(*token);
      return true;
    });
  }

  onCue("VN_FAKE_APP_READY_MS", "VN_FAKE_APP_READY_WHEN", 0, [&app] {
    app.instance->invokeMethod(QStringLiteral("ready"), {}, [](const MethodResponse& response) {
      journal({{"event", "ready"}, {"answer", kindName(response)}, {"paths", texts(response.value.texts())}});
    });
  });
  after(envMs("VN_FAKE_APP_PLACED_MS", -1), [&app] {
    app.window->invokeMethod(QStringLiteral("placed"), {}, [](const MethodResponse& response) {
      journal({{"event", "placed"}, {"answer", kindName(response)}, {"valueIsNull", response.value.isNull()}});
    });
  });
  after(envMs("VN_FAKE_APP_FRAME_MS", -1), [&app] { app.root->show(); });
  onCue("VN_FAKE_APP_QUIT_MS", "VN_FAKE_APP_QUIT_WHEN", -1, [&app] { app.host->destroyWindow(); });
}

}  // namespace

extern "C" Q_DECL_EXPORT int vn_app_main(int abiVersion, vn::embedding::EngineHost* host) {
  gClock.start();
  if (abiVersion != vn::embedding::kAbiVersion || host == nullptr) return 2;
  journal({{"event", "start"},
           {"args", texts(host->entryArguments())},
           {"dataFolder", host->dataFolder().toStdString()}});
  if (const int startMs = qEnvironmentVariableIntValue("VN_FAKE_APP_START_MS"); startMs > 0) {
    journal({{"event", "starting"}});
    std::this_thread::sleep_for(std::chrono::milliseconds(startMs));
  }
  const QString mode = qEnvironmentVariable("VN_FAKE_APP_START");
  if (mode == QLatin1String("fail")) return 3;
  if (mode == QLatin1String("no-view")) return 0;

  auto* app = new FakeApp;
  app->host = host;
  app->root = new RootView(host->contentParent());
  app->root->hide();
  host->setRootView(app->root);
  watchForReveal(host->contentParent()->window());
  start(*app);
  return 0;
}
