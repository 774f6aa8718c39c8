// The tensor table of a whisper model file in the ggml format, held against
// what whisper.cpp's loader asks of it: every tensor the file's own
// dimensions call for, once each, under its name, in the type and shape the
// loader makes for it, with all of its bytes inside the file. A header that
// looks right says nothing about the weights behind it.
#pragma once

#include <QString>

#include <optional>

namespace vn::whisper {

// None when whisper.cpp can load the file's tensors; else what is wrong, in
// English, for the log (a file that cannot be read counts as wrong). Reads
// the headers only, skipping over the weights.
std::optional<QString> ggmlTensorTableProblem(const QString& path);

}  // namespace vn::whisper
