// ffmpeg argument lists for the fixtures, made through the shared fixture cache.
#include "tests/support/audio/ingest_fixtures.h"

#include "tests/support/audio/audio_fixtures.h"

#include <QFile>

#include <stdexcept>

namespace vn::audioingest::test {
namespace {

// Builds ffmpeg arguments for test audio: plain tones, chaptered books, and MP3s with a cover or
// marker tag. All of them start from the same 440 Hz source, whose length is written to the
// millisecond, and go through the shared fixture helpers, which run ffmpeg when the result is not
// cached yet. Chapters travel in a temporary metadata file, markers in a tag on the command line.
QString tone(double seconds) {
  return QStringLiteral("sine=frequency=440:sample_rate=22050:duration=%1").arg(seconds, 0, 'f', 3);
}

}  // namespace

void makeTone(const QString& path, double seconds, const QStringList& outputArguments) {
  if (outputArguments.isEmpty()) {
    // Fractions of a millisecond are cut off: 1.2345 s becomes 1234 ms. On this path a .wav is
    // written without ffmpeg.
    vn::test::makeSineFile(path, static_cast<int>(seconds * 1000));
    return;
  }
  makeTones(seconds, {{path, outputArguments}});
}

void makeTones(double seconds, const std::vector<std::pair<QString, QStringList>>& files) {
  std::vector<vn::test::FfmpegOutput> outputs;
  for (const auto& [path, arguments] : files) outputs.push_back({QStringList{"-ac", "1"} + arguments, path});
  // The tone is a shared input, so one ffmpeg run can make all the uncached files.
  vn::test::makeFfmpegFiles({"-f", "lavfi", "-i", tone(seconds)}, outputs);
}

void makeChapteredM4b(const QString& path, double seconds, const std::vector<std::pair<qint64, QString>>& chapters) {
  QString meta = ";FFMETADATA1\ntitle=Chaptered\nalbum=The Album\n";
  const qint64 totalMs = static_cast<qint64>(seconds * 1000);
  for (size_t i = 0; i < chapters.size(); ++i) {
    // A chapter ends where the next begins, so the list must be in ascending order. For 10 s with
    // starts 0 and 4000, the chapters span 0 to 4000 and 4000 to 10000.
    const qint64 end = i + 1 < chapters.size() ? chapters[i + 1].first : totalMs;
    meta += QStringLiteral("[CHAPTER]\nTIMEBASE=1/1000\nSTART=%1\nEND=%2\n").arg(chapters[i].first).arg(end);
    // The MP4 muxer drops a chapter without a title; a blank one is kept.
    meta += "title=" + (chapters[i].second.isEmpty() ? QStringLiteral(" ") : chapters[i].second) + "\n";
  }
  const QString metaPath = path + ".ffmeta";
  QFile file(metaPath);
  if (!file.open(QIODevice::WriteOnly) || file.write(meta.toUtf8()) < 0) throw std::runtime_error("cannot write ffmeta");
  // The text must be on disk before the next call, which hashes the file's contents for the cache
  // key and lets ffmpeg read it.
  file.close();
  // Input 0 is the tone and input 1 the metadata file, hence audio from 0 and tags and chapters
  // from 1. The muxer is named outright, whatever the extension of the path.
  vn::test::makeFfmpegFile({"-f", "lavfi", "-i", tone(seconds), "-f", "ffmetadata", "-i", metaPath, "-map", "0:a",
                            "-map_metadata", "1", "-map_chapters", "1", "-ac", "1", "-c:a", "aac", "-b:a", "64k", "-f",
                            "mp4", path});
  QFile::remove(metaPath);
}

void makeMp3WithCover(const QString& path, double seconds) {
  // The second input is a video source cut to a single frame, which attached_pic marks as cover
  // art.
  vn::test::makeFfmpegFile({"-f", "lavfi", "-i", tone(seconds), "-f", "lavfi", "-i", "color=red:s=32x32:d=1", "-map",
                            "0:a", "-map", "1:v", "-frames:v", "1", "-ac", "1", "-c:a", "libmp3lame", "-c:v", "png",
                            "-disposition:v", "attached_pic", "-id3v2_version", "3", path});
}

QString overDriveMarkerText(const std::vector<std::pair<qint64, QString>>& markers) {
  QString text = "<Markers>";
  for (const auto& [ms, name] : markers) {
    text += QStringLiteral("<Marker><Name>%1</Name><Time>%2:%3.%4</Time></Marker>")
                .arg(name)
                .arg(ms / 60000)
                .arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'))
                .arg(ms % 1000, 3, 10, QLatin1Char('0'));
  }
  return text + "</Markers>";
}

void makeMp3WithOverDriveMarkers(const QString& path, double seconds,
                                 const std::vector<std::pair<qint64, QString>>& markers) {
  // The key has no ID3 frame of its own, so ffmpeg stores it as a user-defined text frame (TXXX)
  // described by that key.
  vn::test::makeFfmpegFile({"-f", "lavfi", "-i", tone(seconds), "-ac", "1", "-c:a", "libmp3lame", "-id3v2_version", "3",
                            "-metadata", "OverDrive MediaMarkers=" + overDriveMarkerText(markers), path});
}

}  // namespace vn::audioingest::test
