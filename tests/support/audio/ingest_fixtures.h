// Audio files for the ingest tests, made from ffmpeg's lavfi sources through
// the shared fixture cache: tones in any container, chapters from an
// FFmetadata file, an attached cover picture, and an OverDrive marker tag.
#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace vn::audioingest::test {

// A mono tone of `seconds`, its codec chosen by the extension or `codec`.
void makeTone(const QString& path, double seconds, const QStringList& outputArguments = {});

// Tones of one length at once, each with its own output arguments, from one
// ffmpeg run; the same files as makeTone makes with those arguments.
void makeTones(double seconds, const std::vector<std::pair<QString, QStringList>>& files);

// An M4B (AAC in MP4) with chapters; each pair is (start ms, title), the last
// chapter ending at the end.
void makeChapteredM4b(const QString& path, double seconds, const std::vector<std::pair<qint64, QString>>& chapters);

// An MP3 carrying a small PNG as its attached picture.
void makeMp3WithCover(const QString& path, double seconds);

// An MP3 whose ID3 tag holds OverDrive markers at these starts.
void makeMp3WithOverDriveMarkers(const QString& path, double seconds, const std::vector<std::pair<qint64, QString>>& markers);

// The OverDrive marker text for these starts.
QString overDriveMarkerText(const std::vector<std::pair<qint64, QString>>& markers);

}  // namespace vn::audioingest::test
