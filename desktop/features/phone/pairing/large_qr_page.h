// The large QR page: a page over the whole window with a much bigger code,
// opened by "Show larger" or by the phone pane for large text or a dense
// code. It follows the phone link's state: a new link replaces the code, and
// as soon as no code is to be shown (a comparison starts, pairing finishes
// or closes) it closes itself after the frame.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace vn::services {
class Registry;
}
namespace vn::phonelink {
struct PhoneLinkState;
}
namespace vn::kit {
class VnSecondaryButton;
}

namespace vn::phone {

class PairingQr;

class LargeQrPage final : public QWidget {
 public:
  static constexpr int kMaxCode = 480;
  static constexpr int kWindowMargin = 160;

  // Covers the window of `context` at once (no transition) and takes the
  // keyboard focus. `onGone` runs once the page is gone.
  static LargeQrPage* show(services::Registry& registry, QWidget* context, std::function<void()> onGone = {});
  ~LargeQrPage() override;

  // min(window height - 160, 480).
  static int codeSizeFor(int windowHeight);
  PairingQr* code() const { return code_; }
  bool leaving() const { return leaving_; }
  // Escape and "Show smaller": the first of them removes the page.
  void back();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  LargeQrPage(services::Registry& registry, QWidget* window, std::function<void()> onGone);
  void follow(const phonelink::PhoneLinkState& state);
  void leaveAfterFrame();
  void remove();
  void fitCode();

  services::Registry& registry_;
  QPointer<QWidget> window_;
  QPointer<QWidget> returnFocus_;
  std::function<void()> onGone_;
  QWidget* column_ = nullptr;
  PairingQr* code_ = nullptr;
  kit::VnSecondaryButton* smaller_ = nullptr;
  bool leaving_ = false;
};

}  // namespace vn::phone
