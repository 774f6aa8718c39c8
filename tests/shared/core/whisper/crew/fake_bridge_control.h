// The tests' hold on the fake bridge library: where it is staged, pointing the
// bindings at it, and its controls (looked up through the same bindings, so
// they reach the copy the application code loaded).
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace vn::whisper::test {

class FakeBridge {
 public:
  // The full fake, and one without vn_whisper_init_shared.
  static QString folder();
  static QString partialFolder();
  // Points the bindings at `folder` and resets the fake found there.
  static void use(const QString& folder = FakeBridge::folder());

  static void reset();
  static void set(const char* key, qint64 value);
  static qint64 get(const char* key);
  static void setText(const char* key, const QString& text);
  static QString text(const char* key);
  // "crumbs", "threadNames", "freedStates": one entry a line.
  static QStringList lines(const char* key);
  // Lets every held load, state and piece go on.
  static void release();
  // Pumps the event loop until get(key) == value, for up to 20 s.
  static bool waitFor(const char* key, qint64 value);
};

}  // namespace vn::whisper::test
