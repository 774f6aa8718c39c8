// Calling the fake bridge's controls.
#include "tests/shared/core/whisper/crew/fake_bridge_control.h"

#include "shared/core/whisper/varnolet_ffi.h"
#include "tests/support/test_env.h"

#include <QTest>

namespace vn::whisper::test {

namespace {
// The cast checks nothing, so Fn must match the signature of the C function exported under this
// name. No pointer is kept here: each control looks its name up again when it is called.
template <class Fn>
Fn control(const char* name) {
  return reinterpret_cast<Fn>(VarnoletFfi::resolve(name));
}
}  // namespace

QString FakeBridge::folder() { return vn::test::stagePath(QStringLiteral("tests/fake-bridge")); }
QString FakeBridge::partialFolder() { return vn::test::stagePath(QStringLiteral("tests/fake-bridge-partial")); }

// The folder is set first, so that the reset is looked up in the library of the new folder.
void FakeBridge::use(const QString& folder) {
  VarnoletFfi::setSearchFolder(folder);
  reset();
}

void FakeBridge::reset() { control<void (*)()>("fake_bridge_reset")(); }

void FakeBridge::set(const char* key, qint64 value) { control<void (*)(const char*, long long)>("fake_bridge_set")(key, value); }

qint64 FakeBridge::get(const char* key) { return control<long long (*)(const char*)>("fake_bridge_get")(key); }

void FakeBridge::setText(const char* key, const QString& text) {
  control<void (*)(const char*, const char*)>("fake_bridge_set_text")(key, text.toUtf8().constData());
}

QString FakeBridge::text(const char* key) {
  const auto read = control<int (*)(const char*, char*, int)>("fake_bridge_text");
  // The first read passes no buffer and is there for the length alone. One byte more holds the
  // terminator, so a length of 2 gives a buffer of 3.
  QByteArray buffer(read(key, nullptr, 0) + 1, '\0');
  read(key, buffer.data(), static_cast<int>(buffer.size()));
  return QString::fromUtf8(buffer.constData());
}

QStringList FakeBridge::lines(const char* key) { return text(key).split(u'\n', Qt::SkipEmptyParts); }

void FakeBridge::release() { control<void (*)()>("fake_bridge_release")(); }

bool FakeBridge::waitFor(const char* key, qint64 value) {
  // The match is exact: a counter that has already gone past the value never satisfies it, and the
  // wait ends in false.
  return QTest::qWaitFor([&] { return get(key) == value; }, 20000);
}

}  // namespace vn::whisper::test
