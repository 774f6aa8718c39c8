// varnolet_desktop: the host program. Opens the main window and runs the app
// module inside it.
#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

#include "host/app_module.h"

namespace {

constexpr int kInitialWidth = 1280;
constexpr int kInitialHeight = 720;

class HostWindow final : public QWidget, public vn::embedding::EngineHost {
 public:
  explicit HostWindow(QStringList args) : args_(std::move(args)) {
    setWindowTitle(QStringLiteral("Varnolet"));
    resize(kInitialWidth, kInitialHeight);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
  }

  QStringList entryArguments() const override { return args_; }
  QWidget* contentParent() override { return this; }
  void setRootView(QWidget* view) override {
    root_ = view;
    if (view) layout_->addWidget(view);
  }
  bool hasRootView() const { return root_ != nullptr; }

 private:
  QStringList args_;
  QVBoxLayout* layout_ = nullptr;
  QWidget* root_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QStringList args = QCoreApplication::arguments();
  args.removeFirst();

  HostWindow window(args);
  vn::host::AppModule module(vn::host::AppModule::defaultPath());
  if (!module.start(window) || !window.hasRootView()) {
    std::fprintf(stderr, "varnolet_desktop: %s\n",
                 qUtf8Printable(module.error().isEmpty() ? QStringLiteral("no root view") : module.error()));
    return 1;
  }
  window.show();
  return app.exec();
}
