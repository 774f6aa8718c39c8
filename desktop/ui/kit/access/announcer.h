// Spoken announcements for screen readers. Qt has no announcement event of
// its own, so the announcer sets the text of a hidden live-region label in
// the view's window and raises the accessibility events a screen reader
// reads out (Alert, NameChanged). The registry holds the announcer
// (announcerProvider); tests put a recording one in its place.
#pragma once

#include "shared/core/services/registry.h"

#include <QString>

#include <memory>

class QWidget;

namespace vn::kit {

class Announcer {
 public:
  virtual ~Announcer() = default;
  // Whether announcements reach a screen reader on this platform.
  virtual bool supported() const;
  // Speaks `text` on behalf of `view`; nothing for an empty text or no view.
  virtual void announce(QWidget* view, const QString& text);
};

extern const services::Provider<std::shared_ptr<Announcer>> announcerProvider;

// The announcer of `registry`.
std::shared_ptr<Announcer> announcerOf(services::Registry& registry);
// The announcer of the registry scope `view` lies in; outside every scope,
// the live-region one.
std::shared_ptr<Announcer> announcerFor(const QWidget* view);

}  // namespace vn::kit
