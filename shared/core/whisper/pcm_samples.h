// 16-bit PCM bytes as the float samples the engine takes.
#pragma once

#include <QByteArray>

#include <vector>

namespace vn::whisper {

// Consecutive signed 16-bit little-endian values, each divided by 32768; a
// trailing odd byte is ignored.
std::vector<float> pcmFromS16le(const QByteArray& bytes);

}  // namespace vn::whisper
