// The recording announcer.
#include "tests/support/recording_announcer/recording_announcer.h"

namespace vn::test {

bool RecordingAnnouncer::supported() const { return true; }

// The widget is ignored; texts pile up in call order, repeated and empty ones included.
void RecordingAnnouncer::announce(QWidget*, const QString& text) { announced.push_back(text); }

}  // namespace vn::test
