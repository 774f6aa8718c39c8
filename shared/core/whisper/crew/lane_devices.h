// The graphics devices a lane sees through the bridge.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace vn::whisper {

// The descriptions of the bridge's devices of types 1 and 2 (graphics card,
// integrated graphics), in the bridge's order: a description's position is
// the graphics ordinal the bridge takes.
QStringList gpuDescriptions();

// The ordinal of the card named `name`: `ordinal` when the name is empty, when
// the description there already equals it, or when no description does;
// otherwise the first description equal to it (both trimmed). A choice's
// ordinal thus follows its card when the order of devices changed.
int gpuOrdinalByName(const QStringList& descriptions, int ordinal, const QString& name);

// Free bytes of the graphics device `ordinal`; -1 for a negative ordinal, an
// unknown device or one that reports no total.
qint64 freeOn(int ordinal);

}  // namespace vn::whisper
