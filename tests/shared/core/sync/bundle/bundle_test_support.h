// Shared by the bundle suites: files in a temporary folder, byte patches of
// a written container, the fields of its end records, a plan for a small
// book, and the outside readers (Info-ZIP and Python's zipfile) that check
// what the writer produces.
#pragma once

#include "shared/core/sync/bundle/bundle_writer.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>

namespace vn::sync::bundletest {

QByteArray readAll(const QString& path);
void writeAll(const QString& path, const QByteArray& bytes);

// Little-endian patches and reads of raw container bytes.
void patchU16(QByteArray& bytes, qint64 offset, std::uint16_t value);
void patchU32(QByteArray& bytes, qint64 offset, std::uint32_t value);
std::uint32_t u32At(const QByteArray& bytes, qint64 offset);
std::uint16_t u16At(const QByteArray& bytes, qint64 offset);

// Where the end record, the central directory and each central header of a
// container without ZIP64 records lie.
struct ZipLayout {
  qint64 endRecord = 0;
  qint64 cdOffset = 0;
  qint64 cdSize = 0;
  std::vector<qint64> centralHeaders;
};
ZipLayout layoutOf(const QByteArray& bytes);

// A stored container with `mimetype` first and the given entries, written by
// StoredZipWriter.
QByteArray containerWith(const QString& folder, const std::vector<std::pair<QString, QByteArray>>& entries);

// A three-chapter book in separate MP3 files with two transcripts and a
// cover, its files in `folder`.
BundleWritePlan smallBookPlan(const QString& folder);

// The exit code and output of a program run with arguments.
struct ProgramRun {
  int exitCode = -1;
  QString output;
};
ProgramRun runProgram(const QString& program, const QStringList& arguments);

}  // namespace vn::sync::bundletest
