// RIFF/WAVE chunks: "fmt " gives the format, "data" the samples; other
// chunks are skipped. Chunks are padded to an even length.
#include "bench/wav_samples.h"

#include "shared/core/whisper/pcm_samples.h"

#include <QFile>
#include <QtEndian>

#include <stdexcept>

namespace vn::bench {

namespace {

[[noreturn]] void refuse(const QString& path, const QString& why) {
  throw std::runtime_error((path + QStringLiteral(": ") + why).toStdString());
}

// The caller makes sure that two bytes can be read at this offset; nothing is checked here. The
// little-endian conversion gives the same value on any host: bytes 80 3E read as 0x3E80, which is
// 16000.
quint16 u16(const QByteArray& bytes, qsizetype at) {
  return qFromLittleEndian<quint16>(bytes.constData() + at);
}

quint32 u32(const QByteArray& bytes, qsizetype at) {
  return qFromLittleEndian<quint32>(bytes.constData() + at);
}

}  // namespace

std::vector<float> readWavSamples(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) refuse(path, file.errorString());
  const QByteArray bytes = file.readAll();
  if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") refuse(path, "not a WAV file");
  bool formatSeen = false;
  for (qsizetype at = 12; at + 8 <= bytes.size();) {
    const QByteArray id = bytes.mid(at, 4);
    const qsizetype size = u32(bytes, at + 4);
    const qsizetype body = at + 8;
    // The loop condition keeps body within the file, so the subtraction cannot go negative. Later
    // reads of this chunk rely on this check.
    if (size > bytes.size() - body) refuse(path, "a chunk runs past the end of the file");
    if (id == "fmt ") {
      // Sixteen bytes reach exactly to the end of the last field read, the two bytes at body + 14.
      if (size < 16) refuse(path, "its format chunk is too short");
      const quint16 format = u16(bytes, body);
      const quint16 channels = u16(bytes, body + 2);
      const quint32 rate = u32(bytes, body + 4);
      const quint16 bits = u16(bytes, body + 14);
      if (format != 1 || bits != 16 || channels != 1 || rate != 16000) {
        refuse(path, QStringLiteral("it must be 16-bit PCM, mono, 16 kHz (convert it with "
                                    "ffmpeg -i in -ar 16000 -ac 1 -c:a pcm_s16le out.wav)"));
      }
      formatSeen = true;
    } else if (id == "data") {
      if (!formatSeen) refuse(path, "its data comes before its format");
      return whisper::pcmFromS16le(bytes.mid(body, size));
    }
    // An odd chunk carries one padding byte that its size leaves out: size 5 at body 20 leads to
    // 26. A tail shorter than a chunk header ends the loop and is refused below.
    at = body + size + (size % 2);
  }
  refuse(path, "it has no data chunk");
}

}  // namespace vn::bench
