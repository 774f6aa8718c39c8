// Probing: the probe command, the DRM test, and the file checks before it.
#include "shared/core/audio_ingest/audio_ingest_service.h"

#include "shared/core/audio/audio_fingerprint.h"
#include "shared/core/ingest/ingest_exceptions.h"
#include "shared/core/platform/file_system_error.h"
#include "shared/core/storage/path_name.h"
#include "shared/core/util/capped_json/capped_json.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <filesystem>
#include <system_error>

namespace vn::audioingest {

using ingest::AudioDecodeException;
using ingest::AudioNormalizationException;

namespace {

// Reads an input's metadata through the command runner and returns it as an AudioProbe, or throws
// with a text fit for the user. probe() tests the file on disk first and then calls probeInput(),
// which resolves the path, runs the command and parses its JSON. Wording about DRM is looked for
// only when the run failed or printed nothing. The token is checked before and after the run, so a
// result that arrives after a cancel is dropped.
void throwIfCancelled(const CancelToken& token) {
  if (token && token->isCancelled()) throw AudioNormalizationException(QStringLiteral("Audio normalization was cancelled."));
}

// The match is case-sensitive, so both texts must already be lower-cased. The early return
// matters: replacing an empty needle would put a space around each character and break up the
// words looksLikeDrm() searches for.
QString replaceAllFolded(QString text, const QString& needle) {
  if (needle.isEmpty()) return text;
  return text.replace(needle, QStringLiteral(" "));
}

}  // namespace

// A relative name is resolved against the working directory: "a.mp3" in "/home/u" gives
// "/home/u/a.mp3". Links to files pass, as isFile() follows them.
std::optional<QString> localFileInput(const QString& input) {
  if (input.isEmpty()) return std::nullopt;
  const QFileInfo info(input);
  if (!info.exists() || !info.isFile()) return std::nullopt;
  return info.absoluteFilePath();
}

bool looksLikeDrm(const AudioCommandResult& result, const QStringList& inputs) {
  QString text = (result.output + QLatin1Char('\n') + result.logs).toLower();
  for (const QString& input : inputs) {
    if (input.isEmpty()) continue;
    const QString folded = input.toLower();
    // The whole path goes before the bare name. With the name blanked first, "/drm free/a.mp3"
    // would no longer match as a path and its "drm" would stay in the text.
    text = replaceAllFolded(text, folded);
    text = replaceAllFolded(text, storage::lastPathComponent(folded));
  }
  // Whole word only: "drm-protected" matches, "hdrmode" does not. The other phrases match
  // anywhere.
  static const QRegularExpression drm(QStringLiteral(R"(\bdrm\b)"));
  return drm.match(text).hasMatch() || text.contains(QLatin1String("encrypted")) ||
         text.contains(QLatin1String("encryption")) || text.contains(QLatin1String("not permitted"));
}

AudioIngestService::AudioIngestService(Options options)
    : runner_(options.runner ? std::move(options.runner) : ffmpegProcessRunner(std::move(options.lease))),
      fingerprinter_(options.fingerprinter ? std::move(options.fingerprinter) : Fingerprinter(audio::computeAudioFingerprint)),
      paths_(std::move(options.paths)),
      temporaryFolder_(std::move(options.temporaryFolder)),
      booksFolder_(std::move(options.booksFolder)) {}

// The arguments are taken by value because the coroutine still uses them after it resumes.
QCoro::Task<AudioProbe> AudioIngestService::probeInput(QString input, CancelToken cancelToken, LeaseHold hold) {
  throwIfCancelled(cancelToken);
  const std::optional<QString> local = localFileInput(input);
  if (!local) throw AudioNormalizationException(QStringLiteral("Audio file is missing."));
  // The two limits bound how much is read to detect streams: 5242880 bytes is 5 MiB, and 10000000
  // microseconds is 10 seconds.
  AudioCommand command{{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-probesize"),
                        QStringLiteral("5242880"), QStringLiteral("-analyzeduration"), QStringLiteral("10000000"),
                        QStringLiteral("-print_format"), QStringLiteral("json"), QStringLiteral("-show_format"),
                        QStringLiteral("-show_chapters"), QStringLiteral("-show_streams"), *local},
                       true, cancelToken, hold};
  QCoro::Task<AudioCommandResult> running = runner_(std::move(command));
  const AudioCommandResult result = co_await std::move(running);
  throwIfCancelled(cancelToken);
  if (result.success && !result.output.trimmed().isEmpty()) {
    const cappedjson::OrderedJsonReadResult json = cappedjson::readCappedOrderedJson(result.output.toUtf8());
    if (!json.ok()) {
      throw AudioNormalizationException(QStringLiteral("Audio probe returned invalid metadata; the file may be corrupt."));
    }
    if (!json.value.is_object()) throw AudioNormalizationException(QStringLiteral("Audio probe returned invalid metadata."));
    AudioProbe probe = AudioProbe::fromJson(input, json.value);
    // Tested before the audio check, since a video with a sound track would pass that one.
    if (probe.isVideo) {
      throw AudioNormalizationException(QStringLiteral("Unsupported audio: this file is a video, not an audio recording."));
    }
    // Later steps rely on this: a returned probe has a positive duration and a stream index, which
    // argumentsFor() maps.
    if (probe.hasAudio && probe.durationMs > 0 && probe.audioStreamIndex) co_return probe;
    throw AudioNormalizationException(QStringLiteral("Audio file has no playable audio stream or duration."));
  }
  // FFprobe names the path it was given in its logs; both forms are blanked.
  if (looksLikeDrm(result, QStringList{*local, input})) throw AudioNormalizationException(QStringLiteral("This audio is DRM-protected and cannot be imported."));
  throw AudioNormalizationException(QStringLiteral("Audio file could not be inspected; it may be corrupt or DRM-protected."));
}

QCoro::Task<AudioProbe> AudioIngestService::probe(QString file, CancelToken cancelToken, LeaseHold hold) {
  std::error_code error;
  const std::filesystem::path path(file.toStdU16String());
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  // The two excluded codes mean that nothing is at the path, which the next test reports as
  // missing. Other errors, such as a denied permission, keep the system error as their cause.
  if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory) {
    const platform::FileSystemError cause(QStringLiteral("Cannot test the audio file"), file,
                                          platform::OsError::fromErrorCode(error));
    throw AudioNormalizationException(QStringLiteral("Audio file cannot be read from this location."),
                                      std::make_exception_ptr(cause));
  }
  // A folder or device also counts as missing.
  if (error || !std::filesystem::is_regular_file(status)) {
    throw AudioNormalizationException(QStringLiteral("Audio file is missing."));
  }
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) {
    const platform::FileSystemError cause(QStringLiteral("Cannot read the audio file's size"), file,
                                          platform::OsError::fromErrorCode(error));
    throw AudioNormalizationException(QStringLiteral("Audio file cannot be read from this location."),
                                      std::make_exception_ptr(cause));
  }
  if (size == 0) throw AudioNormalizationException(QStringLiteral("Audio file is empty."));
  QCoro::Task<AudioProbe> probing = probeInput(file, cancelToken, hold);
  co_return co_await std::move(probing);
}

}  // namespace vn::audioingest
