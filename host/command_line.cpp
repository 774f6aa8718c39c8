// Strict UTF-8 conversion of the program's arguments.
#include "host/command_line.h"

#include <QByteArrayView>

namespace vn::host {

// Decodes argv into texts and then filters out the file names; an argc of 0 or 1 gives an empty
// list.
QStringList commandLineArguments(int argc, char** argv) {
  QStringList out;
  for (int i = 1; i < argc; ++i) {
    const QByteArrayView raw(argv[i]);
    out.append(raw.isValidUtf8() ? QString::fromUtf8(raw) : QString());
  }
  return out;
}

QStringList fileArguments(const QStringList& arguments) {
  QStringList out;
  for (const QString& argument : arguments) {
    // Tests the first character only: "a-b" is kept, a lone "-" is dropped.
    if (!argument.isEmpty() && !argument.startsWith(QLatin1Char('-'))) out.append(argument);
  }
  return out;
}

}  // namespace vn::host
