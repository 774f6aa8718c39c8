// An announcer that keeps what it was asked to say, for the registry of a
// screen under test (kit::announcerProvider).
#pragma once

#include "desktop/ui/kit/access/announcer.h"

#include <QString>

#include <vector>

namespace vn::test {

class RecordingAnnouncer final : public kit::Announcer {
 public:
  bool supported() const override;
  void announce(QWidget* view, const QString& text) override;
  std::vector<QString> announced;
};

}  // namespace vn::test
