// Spoken announcements for screen readers. Qt has no announcement event of
// its own, so the announcer sets the text of a hidden live-region label in
// the view's window and raises the accessibility events a screen reader
// reads out (Alert, NameChanged). One process-wide announcer; tests put a
// recording one in its place.
#pragma once

#include <QString>

#include <memory>
#include <vector>

class QWidget;

namespace vn::kit {

class Announcer {
 public:
  virtual ~Announcer() = default;
  // Whether announcements reach a screen reader on this platform.
  virtual bool supported() const;
  // Speaks `text` on behalf of `view`; nothing for an empty text or no view.
  virtual void announce(QWidget* view, const QString& text);

  static Announcer& instance();
  // Replaces the process-wide announcer until the returned holder goes.
  static std::shared_ptr<void> replaceWith(std::shared_ptr<Announcer> announcer);
};

// Keeps what it was asked to say, for tests.
class RecordingAnnouncer final : public Announcer {
 public:
  bool supported() const override { return true; }
  void announce(QWidget*, const QString& text) override { announced.push_back(text); }
  std::vector<QString> announced;
};

}  // namespace vn::kit
