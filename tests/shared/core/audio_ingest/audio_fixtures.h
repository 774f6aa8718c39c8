// Audio files for the ingest tests, made at test time with ffmpeg's lavfi
// sources: tones in any container, chapters from an FFmetadata file, an
// attached cover picture, and an OverDrive marker tag.
#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace vn::audioingest::test {

// Runs ffmpeg with "-v error -y" and the arguments; throws when it fails.
void ffmpeg(const QStringList& arguments);

// A mono tone of `seconds`, its codec chosen by the extension or `codec`.
void makeTone(const QString& path, double seconds, const QStringList& outputArguments = {});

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
