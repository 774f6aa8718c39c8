// The reader's focus mode: after two quiet seconds, while the book plays or
// the reader is full screen, the chrome (top bar, panel, pointer) hides and
// the paged book may grow; activity and the pointer near an edge bring it back.
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace vn::reader {

class ReaderFocus final : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kIdle{2000};
  // Pointer zones that keep or bring back the top bar and the panel.
  static constexpr double kTopZone = 88;
  static constexpr double kBottomZone = 140;

  // `hold` answers true while focus mode must wait (controls focused, a menu open).
  explicit ReaderFocus(std::function<bool()> hold, std::chrono::milliseconds idle = kIdle, QObject* parent = nullptr);

  bool eligible() const { return eligible_; }
  bool immersed() const { return immersed_; }
  bool topRevealed() const { return topRevealed_; }
  bool panelRevealed() const { return panelRevealed_; }
  bool bookGrown() const { return bookGrown_; }
  bool cursorHidden() const { return cursorHidden_; }
  // Whether the engage is pending.
  bool armed() const { return timer_.isActive(); }

  void setEligible(bool eligible);
  // Activity: a key, a seek, a jump of the position, a full-screen change, alignment.
  void wake();
  // The pointer moved over the reading area.
  void pointer(double y, double areaHeight);
  // The pointer left the reading area: its place no longer holds the chrome.
  void forgetPointer() { pointerY_.reset(); }
  // A part of the chrome wants to be seen.
  void reveal(bool panel, bool top);
  // What the idle timer runs.
  void fire();
  void dispose() { timer_.stop(); }

 signals:
  void changed();

 private:
  void arm();

  std::function<bool()> hold_;
  QTimer timer_;
  bool eligible_ = false;
  bool immersed_ = false;
  bool topRevealed_ = false;
  bool panelRevealed_ = false;
  bool bookGrown_ = false;
  bool cursorHidden_ = false;
  std::optional<double> pointerY_;
  double areaHeight_ = 0;
};

}  // namespace vn::reader
