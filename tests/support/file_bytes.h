// A file of given bytes for a test, its folders made first.
#pragma once

#include <QByteArray>
#include <QString>

namespace vn::test {

// Writes `bytes` at `path`, replacing what was there, and answers the path.
// A file that cannot be written in full is a failure of the case.
QString writeFile(const QString& path, const QByteArray& bytes);

}  // namespace vn::test
