// The tiny model the download fixture serves.
#include "tests/shared/core/whisper/model_download_support.h"

namespace vn::whisper {

// Builds the same bytes on each call: twelve little-endian 32-bit header values that match the
// fixture's expectation, then filler computed from the offset, so misplaced pieces show.
QByteArray DownloadFixture::modelBytes() {
  QByteArray bytes(kSize, '\0');
  const qint32 header[] = {0x67676d6c, 51864, 1500, 384, 6, 4, 448, 384, 6, 4, 80, 9};
  for (int i = 0; i < 12; ++i) qToLittleEndian<qint32>(header[i], bytes.data() + 4 * i);
  for (qint64 i = 48; i < kSize; ++i) bytes[i] = static_cast<char>(i * 31 % 251);
  return bytes;
}

}  // namespace vn::whisper
