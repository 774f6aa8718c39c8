// The program's arguments as UTF-8 texts, and the ones that name files.
#pragma once

#include <QStringList>

namespace vn::host {

// Every argument after the program's own name, in order. An argument that is
// not valid UTF-8 becomes an empty text, so it keeps its place but can never
// be taken for a path.
QStringList commandLineArguments(int argc, char** argv);

// The arguments that are not empty and do not begin with "-", in order.
QStringList fileArguments(const QStringList& arguments);

}  // namespace vn::host
