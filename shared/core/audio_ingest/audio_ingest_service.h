// AudioIngestService: the one component that runs FFprobe and FFmpeg on
// audio. Probing reads one input into an AudioProbe; normalisation rewrites a
// source into a canonical file beside its destination, tests the staged
// result and only then moves it over the destination; cleanupStaging removes
// or restores what a crash left between those steps.
//
// Every input handed to FFmpeg is an existing local file given as an absolute
// path: a path that begins with "/" cannot be read as a protocol prefix, so a
// crafted input text cannot make FFmpeg open a network or device resource.
#pragma once

#include "shared/core/audio_ingest/audio_command_runner.h"
#include "shared/core/audio_ingest/audio_probe.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vn::storage {
class AppPaths;
}

namespace vn::audioingest {

enum class AudioNormalizationMode { mp3Remux, mp4Remux, pcmRepack, aacTranscode };

QString audioNormalizationModeName(AudioNormalizationMode mode);

struct CanonicalAudio {
  QString file;  // the committed destination, with the mode's extension
  AudioProbe probe;  // of the committed file
  QString fingerprint;  // the caller's, or the source's book audio fingerprint

  bool operator==(const CanonicalAudio&) const = default;
};

// Staging and backup names beside a destination.
inline constexpr char kStagingMarker[] = ".varnolet-audio-stage-";
inline constexpr char kBackupMarker[] = ".varnolet-audio-backup-";

class AudioIngestService {
 public:
  // (file path, duration in ms) -> the book audio fingerprint of the file.
  using Fingerprinter = std::function<QCoro::Task<QString>(QString, qint64)>;

  struct Options {
    AudioCommandRunner runner;  // none: ffmpegProcessRunner(lease)
    // The lease the real runner runs in; needed when no runner is given.
    std::shared_ptr<AudioProcessingLease> lease;
    Fingerprinter fingerprinter;  // none: the audio layer's computeAudioFingerprint
    // The data folder whose per-user temporary folder and books folder
    // cleanupStaging sweeps, read at each sweep; a service that sweeps needs
    // it unless both folders below are given.
    std::shared_ptr<storage::AppPaths> paths;
    // Folders cleanupStaging sweeps in place of those of `paths`.
    std::optional<QString> temporaryFolder;
    std::optional<QString> booksFolder;
  };

  // Throws std::invalid_argument with neither a runner nor a lease.
  explicit AudioIngestService(Options options);

  const AudioCommandRunner& runner() const { return runner_; }

  // Probes `input` (an existing local file). Throws AudioNormalizationException
  // or AudioDecodeException with the texts of probing.
  QCoro::Task<AudioProbe> probeInput(QString input, CancelToken cancelToken = {}, LeaseHold hold = {});
  // The file must exist and hold at least one byte.
  QCoro::Task<AudioProbe> probe(QString file, CancelToken cancelToken = {}, LeaseHold hold = {});
  // How many ms of audio the file's first audio stream really holds, read
  // through to its end without decoding; none when FFmpeg cannot read it.
  // A probe may take the length from a header, which a cut file keeps.
  QCoro::Task<std::optional<qint64>> heldAudioMs(QString file, CancelToken cancelToken = {});

  static AudioNormalizationMode strategyFor(const AudioProbe& probe);
  // The extension a mode writes for a source (".m4b" stays ".m4b").
  static QString extensionFor(AudioNormalizationMode mode, const QString& sourcePath);
  // FFmpeg's arguments for one attempt; `chapters` is the FFmetadata file
  // when the probe's chapters came from OverDrive markers.
  static QStringList argumentsFor(AudioNormalizationMode mode, const QString& input, const AudioProbe& probe,
                                  const QString& output, const std::optional<QString>& chapters);
  // The probe's chapters as an FFmetadata text.
  static QString ffmetadata(const std::vector<AudioProbeChapter>& chapters);

  QCoro::Task<CanonicalAudio> ingest(QString source, QString destination, CancelToken cancelToken = {},
                                     std::optional<QString> sourceFingerprint = std::nullopt);

  // Deletes leftover staging files and restores or deletes leftover backups;
  // files of a running ingest are left alone. Never throws, except
  // std::logic_error for a service without the folders to sweep.
  QCoro::Task<void> cleanupStaging();

  // A staging or chapter file of a running ingest.
  bool isActiveStagingPath(const QString& path) const;

 private:
  QCoro::Task<AudioCommandResult> runFfmpeg(QStringList arguments, CancelToken token);
  QCoro::Task<CanonicalAudio> ingestResolvedInput(QString input, AudioProbe probe, QString destination,
                                                  CancelToken token, QString fingerprint);
  QCoro::Task<AudioProbe> attempt(AudioNormalizationMode mode, QString input, AudioProbe probe, QString staging,
                                  CancelToken token);
  QCoro::Task<AudioCommandResult> runCopy(AudioNormalizationMode mode, QString input, AudioProbe probe,
                                          QString staging, CancelToken token);
  QCoro::Task<void> validateDecoded(QString staging, AudioProbe staged, CancelToken token);

  AudioCommandRunner runner_;
  Fingerprinter fingerprinter_;
  std::shared_ptr<storage::AppPaths> paths_;
  std::optional<QString> temporaryFolder_;
  std::optional<QString> booksFolder_;
  QSet<QString> activeStaging_;
};

// The DRM test over a run's output and logs; the input's own path and file
// name are blanked first, so a folder called "DRM Free" cannot trigger it.
// Each of `inputs` is blanked (the path as given and as passed to FFmpeg).
bool looksLikeDrm(const AudioCommandResult& result, const QStringList& inputs);

// Moves a staged file over `output`. The output's earlier file waits as a
// backup until the new one is in place and comes back when that fails (the
// error is then rethrown), so the output never holds a partial file.
void commitStaging(const QString& staging, const QString& output);

// The absolute path of an existing local file, or none for any other text.
std::optional<QString> localFileInput(const QString& input);

}  // namespace vn::audioingest
