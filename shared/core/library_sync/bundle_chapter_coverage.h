// The coverage record a chapter transcript receives when it comes whole from
// a bundle: complete, with the bundle's provenance, and its holes recorded
// as stretches given up.
#pragma once

#include "shared/core/transcripts/coverage_expectation.h"
#include "shared/core/transcripts/transcript_coverage.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace vn::sync {

// Never fails.
transcripts::TranscriptCoverage completeChapterCoverageNow(const transcripts::CoverageExpectation& expectation,
                                                           const std::optional<TranscriptProvenance>& provenance);
QCoro::Task<transcripts::TranscriptCoverage> completeChapterCoverage(transcripts::CoverageExpectation expectation,
                                                                     std::optional<TranscriptProvenance> provenance);

}  // namespace vn::sync
