// Where a chapter's transcript and coverage state files lie, and how they
// are read. Paths are only built for book ids that are UUID text, so an id
// from outside can never name a file elsewhere. Reading never throws: a
// missing, oversized or undecodable file reads as none.
#pragma once

#include "shared/core/transcripts/transcript_coverage.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace vn::storage {
class AppPaths;
}

namespace vn::transcripts {

// A transcript of a long single-file book runs to several MiB.
inline constexpr qint64 kMaxTranscriptFileBytes = 64LL * 1024 * 1024;
inline constexpr qint64 kMaxStateFileBytes = 8LL * 1024 * 1024;
// Arrays and objects inside one another in either file: lines of word
// objects sit three levels deep, provenance ranges as deep.
inline constexpr int kMaxFileDepth = 8;

// Hexadecimal UUID text (8-4-4-4-12), which has no separator and no dot.
bool isTranscriptBookId(const QString& bookId);

// "<books>/<bookId>.<chapterIndex>.transcript.json" and its
// ".transcript.state.json" in the books folder of `paths`; none for an
// unsafe id or a negative index.
std::optional<QString> chapterTranscriptFile(const storage::AppPaths& paths, const QString& bookId, int chapterIndex);
std::optional<QString> chapterStateFile(const storage::AppPaths& paths, const QString& bookId, int chapterIndex);
// The per-book state file of older installations.
std::optional<QString> bookStateFile(const storage::AppPaths& paths, const QString& bookId);

// The transcript beside a state file: the first ".transcript.state.json"
// replaced by ".transcript.json".
QString transcriptFileForState(const QString& statePath);

// The decoded JSON of a file, members in their order; none when it is
// missing, larger than `maxBytes`, not UTF-8 JSON, or nested too deep.
std::optional<nlohmann::ordered_json> readJsonFile(const QString& path, qint64 maxBytes);

// The coverage of a state file that decodes to an object, however old or
// invalid its content.
std::optional<TranscriptCoverage> readCoverageFile(const QString& path);
// A coverage to rely on for progress: version 3, timingVersion 3, a total
// above 0 and no invalid ranges.
bool isUsableCoverage(const TranscriptCoverage& coverage);
// readCoverageFile, kept only when usable.
std::optional<TranscriptCoverage> readUsableCoverageFile(const QString& path);

}  // namespace vn::transcripts
