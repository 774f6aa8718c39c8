// The small JSON files the phone side keeps in its folder (pull roster,
// listening places): read whole with a cap, set aside as ".corrupt-<ms>"
// when they cannot be read, and written compactly through a temporary file.
#pragma once

#include "shared/core/sync/wire_fields.h"

#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace vn::phoneengine {

using StateFileOnError = std::function<void(const QString& tag, std::exception_ptr error)>;

// The phone link's failure log, unless `onError` is set.
StateFileOnError stateFileReporter(StateFileOnError onError);

// Deletes `<path>.tmp` left by a write a crash cut short (errors ignored).
void dropStaleStateTmp(const QString& path);

// The decoded file, or none when there is no file. Throws what reading or
// parsing throws (sync::FormatError for text that is no JSON or too large).
std::optional<sync::WireJson> readStateFile(const QString& path);

// Moves an unreadable file to "<path>.corrupt-<ms>"; a failed move is
// reported under `tag` and the file stays.
void setAsideStateFile(const QString& path, const QString& tag, const StateFileOnError& report);

// Creates the folder with its parents and replaces the file atomically with
// `value`'s compact text. Throws platform::FileSystemError on failure; the
// temporary file is then gone.
void writeStateFile(const QString& path, const sync::WireJson& value);

// The integer under `key`, or a sync::FormatError "<prefix><key>".
qint64 stateInteger(const sync::WireJson& object, const char* key, const QString& prefix);
QString stateText(const sync::WireJson& object, const char* key, const QString& prefix);

}  // namespace vn::phoneengine
