// Transcript words: the one form in which the engine's filters, the
// transcript file and every reader handle a recognised word, a JSON object
// with "w" (text), "s" and "e" (whole ms from the chapter start) and "c"
// (confidence 0 to 1, to three decimals), written in that order. The words
// stay JSON objects so members of other kinds, and members a reader does not
// know, pass through the filters and the line breaker untouched.
#pragma once

#include <QtGlobal>

#include <nlohmann/json.hpp>

#include <vector>

namespace vn::transcripts {

using TranscriptWord = nlohmann::ordered_json;
using TranscriptWords = std::vector<TranscriptWord>;
using TranscriptLines = std::vector<TranscriptWords>;

}  // namespace vn::transcripts
