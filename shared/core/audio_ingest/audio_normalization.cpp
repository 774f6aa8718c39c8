// Normalisation: the choice of mode, FFmpeg's argument lists, the staged
// attempts with their tests, the commit over the destination with a backup,
// and the sweep of what a crash left behind.
#include "shared/core/audio_ingest/audio_ingest_service.h"

#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/ingest/ingest_exceptions.h"
#include "shared/core/platform/file_system_error.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/atomic_file.h"
#include "shared/core/storage/path_name.h"
#include "shared/core/util/uuid/uuid_v4.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <stdexcept>

namespace vn::audioingest {

using diagnostics::AppLog;
using ingest::AudioDecodeException;
using ingest::AudioNormalizationException;

namespace {

// Rewrites a source into a canonical audio file while keeping half-written results away from the
// destination. ingest() probes and fingerprints the source; ingestResolvedInput() then tries the
// mode that fits it and falls back to an AAC transcode. Each attempt writes a staging file beside
// the destination, which is probed, decoded and compared with the source before commitStaging()
// moves it into place. activeStaging_ holds the paths a running ingest owns and the sweep skips
// them, so a path must be entered before its file is created. The sweep knows leftovers by the
// markers in their names.
const QString kStorageText = QStringLiteral("Not enough device storage to normalize this audio.");

void throwIfNormalizingCancelled(const CancelToken& token) {
  if (token && token->isCancelled()) throw AudioNormalizationException(QStringLiteral("Audio normalization was cancelled."));
}

// The phrases must be lower case, as the text is folded first. Used on FFmpeg's logs in attempt()
// and on the final error in ingestResolvedInput().
bool hasStorageWording(const QString& text) {
  const QString lower = text.toLower();
  for (const char* phrase : {"no space left", "disk full", "not enough space", "write error"}) {
    if (lower.contains(QLatin1String(phrase))) return true;
  }
  return false;
}

// The result of the removal is ignored, because callers also pass paths whose file was never
// created.
void deleteQuietly(const QString& path) {
  if (!path.isEmpty()) QFile::remove(path);
}

// A missing file counts as 0 bytes, so attempt() treats it like an empty output.
qint64 fileSize(const QString& path) {
  const QFileInfo info(path);
  return info.isFile() ? info.size() : 0;
}

// Only the file name is searched, so the dot in "/v1.2/book" is left alone. "/b/a.b.mp3" gives
// "/b/a.b", and a name whose only dot comes first, such as ".hidden", stays whole.
QString withoutExtension(const QString& path) {
  const QFileInfo info(path);
  const QString name = info.fileName();
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot > 0 ? info.dir().filePath(name.left(dot)) : path;
}

// The dot is part of the result: "Book.M4B" gives ".m4b", and a name without an extension gives an
// empty string.
QString lowerExtension(const QString& path) {
  const QString name = storage::lastPathComponent(path);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot > 0 ? name.mid(dot).toLower() : QString();
}

// Renames `from` to `to` (which must not exist); throws a file-system error.
void renameFile(const QString& from, const QString& to) {
  // rename() silently replaces an existing target, so callers must make sure that `to` is free.
  if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
    // Saved at once, since building the message may change errno.
    const int code = errno;
    throw platform::FileSystemError(QStringLiteral("Cannot rename the file"), from, platform::OsError::fromErrno(code));
  }
}

}  // namespace

// The backup's name is the output's full path plus marker and id: "/b/a.m4a" waits as
// "/b/a.m4a.varnolet-audio-backup-" and an id. cleanupStaging() cuts the name at the marker to
// learn where a backup belongs, so the two must change together.
void commitStaging(const QString& staging, const QString& output) {
  const QString backup = output + QLatin1String(kBackupMarker) + uuid::uuidV4();
  std::exception_ptr failure;
  try {
    if (QFileInfo::exists(output)) renameFile(output, backup);
    storage::moveIntoPlace(staging, output);
    if (QFileInfo::exists(backup)) QFile::remove(backup);
  } catch (...) {
    failure = std::current_exception();
    // True when the old file was set aside but the new one did not arrive. If the first rename
    // failed, the output is still there and nothing needs restoring.
    if (!QFileInfo::exists(output) && QFileInfo::exists(backup)) {
      try {
        renameFile(backup, output);
      } catch (...) {
        // The backup stays where it is; the next sweep puts it back.
        diagnostics::ignoreFailure("audio.normalize.restoreBackup");
      }
    }
  }
  // Runs after success and failure alike. The test for the output keeps the backup when it is the
  // only copy left.
  if (QFileInfo::exists(backup) && QFileInfo::exists(output)) QFile::remove(backup);
  // Rethrown even when the old file was restored, so the caller learns that the new one was not
  // committed.
  if (failure) std::rethrow_exception(failure);
}

namespace {

// A difference of exactly 1000 ms passes: against a source of 3600000 ms, 3599000 is accepted and
// 3598999 is refused.
void validateDuration(const AudioProbe& source, const AudioProbe& staged) {
  if (std::llabs(source.durationMs - staged.durationMs) > 1000) {
    throw AudioNormalizationException(QStringLiteral("Normalized audio duration differs materially from the source."));
  }
}

void validateChapters(const AudioProbe& source, const AudioProbe& staged) {
  // With no chapter or a single one there is no index to lose, so nothing is compared.
  if (source.chapters.size() < 2) return;
  // Skipped only when both sides come from markers. A marked source whose staged file has real
  // chapters is still compared below.
  if (source.chaptersFromOverDrive && staged.chaptersFromOverDrive) return;
  if (staged.chapters.size() != source.chapters.size()) {
    throw AudioNormalizationException(QStringLiteral("Normalized audio did not preserve its chapter index."));
  }
  // The size test above keeps the index valid for both lists. Each end may move by 100 ms: a start
  // of 5000 may become 5100 but not 5101.
  for (size_t i = 0; i < source.chapters.size(); ++i) {
    if (std::llabs(source.chapters[i].startMs - staged.chapters[i].startMs) > 100 ||
        std::llabs(source.chapters[i].endMs - staged.chapters[i].endMs) > 100) {
      throw AudioNormalizationException(QStringLiteral("Normalized audio changed its chapter timing."));
    }
  }
}

bool isOwnedByUser(const QFileInfo& info) { return info.ownerId() == ::getuid(); }

}  // namespace

QString audioNormalizationModeName(AudioNormalizationMode mode) {
  switch (mode) {
    case AudioNormalizationMode::mp3Remux: return QStringLiteral("mp3Remux");
    case AudioNormalizationMode::mp4Remux: return QStringLiteral("mp4Remux");
    case AudioNormalizationMode::pcmRepack: return QStringLiteral("pcmRepack");
    case AudioNormalizationMode::aacTranscode: return QStringLiteral("aacTranscode");
  }
  // Reached only by a value outside the enum; the switch has no default, which lets a compiler
  // warn about a mode without a name.
  return {};
}

// The order of the tests decides. An mp3 codec wins in any container; AAC in MP4 is remuxed; ALAC
// in MP4 fails the second test and, not being in a WAV-like container, is transcoded. In WAV,
// pcm_s24le is repacked and other codecs are transcoded. With neither name known, the result is
// the transcode.
AudioNormalizationMode AudioIngestService::strategyFor(const AudioProbe& probe) {
  const QString codec = probe.codecName.value_or(QString()).toLower();
  const QString format = probe.formatName.value_or(QString()).toLower();
  // Substring search, because FFprobe may report a list of names such as
  // "mov,mp4,m4a,3gp,3g2,mj2".
  const auto formatHas = [&format](std::initializer_list<const char*> names) {
    for (const char* name : names) {
      if (format.contains(QLatin1String(name))) return true;
    }
    return false;
  };
  if (codec == QLatin1String("mp3")) return AudioNormalizationMode::mp3Remux;
  if (formatHas({"mp4", "m4a", "mov"}) && codec != QLatin1String("alac") && codec != QLatin1String("flac")) {
    return AudioNormalizationMode::mp4Remux;
  }
  if (!formatHas({"wav", "aiff", "aif", "caf"})) return AudioNormalizationMode::aacTranscode;
  if (codec.startsWith(QLatin1String("pcm_"))) return AudioNormalizationMode::pcmRepack;
  return AudioNormalizationMode::aacTranscode;
}

bool AudioIngestService::isActiveStagingPath(const QString& path) const {
  if (activeStaging_.contains(path)) return true;
  // The same file reached through another spelling of its folder.
  const QString canonical = QFileInfo(path).canonicalFilePath();
  // A file that does not exist has an empty canonical path. Without this return it would equal any
  // active entry whose file is not yet created.
  if (canonical.isEmpty()) return false;
  for (const QString& active : activeStaging_) {
    if (QFileInfo(active).canonicalFilePath() == canonical) return true;
  }
  return false;
}

// The source decides between the two MP4 extensions, not the destination: "Book.M4B" gives ".m4b"
// and "a.flac" gives ".m4a" when transcoded.
QString AudioIngestService::extensionFor(AudioNormalizationMode mode, const QString& sourcePath) {
  const bool m4b = lowerExtension(sourcePath) == QLatin1String(".m4b");
  switch (mode) {
    case AudioNormalizationMode::mp3Remux: return QStringLiteral(".mp3");
    case AudioNormalizationMode::pcmRepack: return QStringLiteral(".wav");
    case AudioNormalizationMode::mp4Remux:
    case AudioNormalizationMode::aacTranscode: return m4b ? QStringLiteral(".m4b") : QStringLiteral(".m4a");
  }
  return {};
}

QStringList AudioIngestService::argumentsFor(AudioNormalizationMode mode, const QString& input,
                                             const AudioProbe& probe, const QString& output,
                                             const std::optional<QString>& chapters) {
  QStringList args{QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), input};
  // FFmpeg applies options to the next file named, so the format must stand before this second -i.
  // The chapter file becomes input 1; the audio is input 0.
  if (chapters) args << QStringLiteral("-f") << QStringLiteral("ffmetadata") << QStringLiteral("-i") << *chapters;
  // The index counts all streams of the input, not just audio: 2 gives "0:2", the third stream.
  args << QStringLiteral("-map") << QStringLiteral("0:%1").arg(probe.audioStreamIndex.value_or(0))
       << QStringLiteral("-map_metadata") << QStringLiteral("0") << QStringLiteral("-avoid_negative_ts")
       << QStringLiteral("make_zero");
  // The input's attached pictures. FFmpeg 5.1 has no "disp:" stream
  // specifier, so they are every video stream ("v") less those that are not
  // attached pictures ("V"); both optional, as a file may have none.
  const QStringList pictures{QStringLiteral("-map"), QStringLiteral("0:v?"), QStringLiteral("-map"),
                             QStringLiteral("-0:V?")};
  // The number of the input that chapters are taken from: the FFmetadata file if there is one,
  // otherwise the source itself.
  const QString mapChapters = chapters ? QStringLiteral("1") : QStringLiteral("0");
  switch (mode) {
    case AudioNormalizationMode::mp3Remux:
      // Audio and pictures are copied without re-encoding. This mode ignores `chapters`, and
      // runCopy() passes none for it. The Xing header lets readers learn the length of a
      // variable-bitrate file without scanning it.
      args << pictures << QStringLiteral("-c:a") << QStringLiteral("copy") << QStringLiteral("-c:v")
           << QStringLiteral("copy") << QStringLiteral("-disposition:v") << QStringLiteral("attached_pic")
           << QStringLiteral("-write_xing") << QStringLiteral("1") << QStringLiteral("-id3v2_version")
           << QStringLiteral("3");
      break;
    case AudioNormalizationMode::mp4Remux:
      // The faststart flag moves the MP4 index to the front, so a reader need not seek to the end
      // before playing.
      args << QStringLiteral("-map_chapters") << mapChapters << pictures << QStringLiteral("-c:a")
           << QStringLiteral("copy") << QStringLiteral("-c:v") << QStringLiteral("copy")
           << QStringLiteral("-disposition:v") << QStringLiteral("attached_pic") << QStringLiteral("-movflags")
           << QStringLiteral("+faststart");
      break;
    case AudioNormalizationMode::pcmRepack:
      // The samples are converted, not copied: pcm_s24le comes out as 16 bits. Pictures are not
      // mapped in this mode.
      args << QStringLiteral("-c:a") << QStringLiteral("pcm_s16le");
      break;
    case AudioNormalizationMode::aacTranscode:
      // Only the audio is encoded again; cover pictures are still copied.
      args << QStringLiteral("-map_chapters") << mapChapters << pictures << QStringLiteral("-c:a")
           << QStringLiteral("aac") << QStringLiteral("-b:a") << QStringLiteral("128k") << QStringLiteral("-c:v")
           << QStringLiteral("copy") << QStringLiteral("-disposition:v") << QStringLiteral("attached_pic")
           << QStringLiteral("-movflags") << QStringLiteral("+faststart");
      break;
  }
  // The output comes last, because the options before it apply to it.
  args << output;
  return args;
}

QString AudioIngestService::ffmetadata(const std::vector<AudioProbeChapter>& chapters) {
  QString text = QStringLiteral(";FFMETADATA1\n");
  for (const AudioProbeChapter& chapter : chapters) {
    // The time base makes START and END milliseconds, so a chapter from 0 to 90500 ms is written
    // with exactly those numbers.
    text += QStringLiteral("[CHAPTER]\nTIMEBASE=1/1000\nSTART=%1\nEND=%2\n").arg(chapter.startMs).arg(chapter.endMs);
    // The chapter itself is already written; only its title line is left out.
    if (chapter.title.isEmpty()) continue;
    QString escaped;
    for (const QChar c : chapter.title) {
      // These characters have a meaning in FFmetadata and need a backslash: "Part 1; a=b" becomes
      // "Part 1\; a\=b". An unescaped line break would end the title early.
      if (c == QLatin1Char('=') || c == QLatin1Char(';') || c == QLatin1Char('#') || c == QLatin1Char('\\') ||
          c == QLatin1Char('\n')) {
        escaped += QLatin1Char('\\');
      }
      escaped += c;
    }
    text += QStringLiteral("title=") + escaped + QLatin1Char('\n');
  }
  return text;
}

QCoro::Task<AudioCommandResult> AudioIngestService::runFfmpeg(QStringList arguments, CancelToken token) {
  throwIfNormalizingCancelled(token);
  AudioCommand command{std::move(arguments), false, token, {}};
  QCoro::Task<AudioCommandResult> running = runner_(std::move(command));
  AudioCommandResult result = co_await std::move(running);
  // Checked again so that a run stopped by the token is reported as cancelled, not as a failed
  // command.
  throwIfNormalizingCancelled(token);
  co_return result;
}

QCoro::Task<std::optional<qint64>> AudioIngestService::heldAudioMs(QString file, CancelToken cancelToken) {
  // The progress report goes to the log; its last out_time_us is where the
  // copied packets ended.
  QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-progress"), QStringLiteral("pipe:2"),
                   QStringLiteral("-i"), file, QStringLiteral("-map"), QStringLiteral("0:a:0"), QStringLiteral("-c"),
                   QStringLiteral("copy"), QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")};
  QCoro::Task<AudioCommandResult> running = runFfmpeg(std::move(args), cancelToken);
  const AudioCommandResult result = co_await std::move(running);
  if (!result.success) co_return std::nullopt;
  // Only lines with plain digits match, so a report without a known time, such as "N/A", is
  // skipped.
  static const QRegularExpression reached(QStringLiteral(R"(^out_time_us=(\d+)\s*$)"),
                                          QRegularExpression::MultilineOption);
  std::optional<qint64> heldUs;
  // Progress is reported repeatedly and each match overwrites the one before, so the last remains:
  // 61500000 microseconds gives 61500 ms.
  for (auto it = reached.globalMatch(result.logs); it.hasNext();) heldUs = it.next().captured(1).toLongLong();
  if (!heldUs) co_return std::nullopt;
  co_return *heldUs / 1000;
}

QCoro::Task<CanonicalAudio> AudioIngestService::ingest(QString source, QString destination, CancelToken cancelToken,
                                                       std::optional<QString> sourceFingerprint) {
  throwIfNormalizingCancelled(cancelToken);
  QCoro::Task<AudioProbe> probing = probe(source, cancelToken);
  const AudioProbe sourceProbe = co_await std::move(probing);
  const std::optional<QString> input = localFileInput(source);
  if (!input) throw AudioNormalizationException(QStringLiteral("Audio file is missing."));

  // A blank fingerprint from the caller counts as none and is calculated.
  QString fingerprint = sourceFingerprint.value_or(QString()).trimmed();
  if (fingerprint.isEmpty()) {
    std::exception_ptr failure;
    try {
      QCoro::Task<QString> hashing = fingerprinter_(*input, sourceProbe.durationMs);
      fingerprint = co_await std::move(hashing);
    } catch (...) {
      failure = std::current_exception();
    }
    // Rethrown only to sort it by type. A file-system error is kept as the cause; other errors are
    // replaced by a general text.
    if (failure) {
      try {
        std::rethrow_exception(failure);
      } catch (const platform::FileSystemError&) {
        throw AudioNormalizationException(QStringLiteral("Audio file cannot be read from this location."), failure);
      } catch (...) {
        throw AudioNormalizationException(QStringLiteral("Audio file fingerprint could not be calculated."));
      }
    }
  }
  // A cancel that came while the fingerprint was calculated takes effect here, before a staging
  // file exists.
  throwIfNormalizingCancelled(cancelToken);
  QCoro::Task<CanonicalAudio> attempts =
      ingestResolvedInput(*input, sourceProbe, QFileInfo(destination).absoluteFilePath(), cancelToken, fingerprint);
  co_return co_await std::move(attempts);
}

QCoro::Task<CanonicalAudio> AudioIngestService::ingestResolvedInput(QString input, AudioProbe probe,
                                                                    QString destination, CancelToken token,
                                                                    QString fingerprint) {
  // An mp3 source gives mp3Remux and then aacTranscode; an ALAC source gives aacTranscode alone.
  // The list ends with the transcode in both cases, which the loop below depends on.
  std::vector<AudioNormalizationMode> modes{strategyFor(probe)};
  if (modes.front() != AudioNormalizationMode::aacTranscode) modes.push_back(AudioNormalizationMode::aacTranscode);
  QString staging;
  std::exception_ptr failure;
  try {
    const QString folder = QFileInfo(destination).absolutePath();
    if (!QDir().mkpath(folder)) {
      throw platform::FileSystemError(QStringLiteral("Cannot create the folder"), folder);
    }
    std::optional<AudioProbe> staged;
    QString output;
    AudioNormalizationMode used = modes.front();
    for (const AudioNormalizationMode mode : modes) {
      // The extension follows the mode, so the committed file may differ from the requested name:
      // "/b/a.mp3" becomes "/b/a.m4a" after a fallback.
      output = withoutExtension(destination) + extensionFor(mode, input);
      // Staged in the output's own folder, so the move stays within one folder. The name ends in
      // the real extension, from which FFmpeg picks the container format.
      staging = QDir(QFileInfo(output).absolutePath())
                    .filePath(QLatin1String(kStagingMarker) + uuid::uuidV4() + extensionFor(mode, input));
      activeStaging_.insert(staging);
      std::exception_ptr attemptFailure;
      try {
        QCoro::Task<AudioProbe> trying = attempt(mode, input, probe, staging, token);
        staged = co_await std::move(trying);
        used = mode;
      } catch (...) {
        attemptFailure = std::current_exception();
      }
      // The loop ends only here or by the rethrow below, so `staged` is set afterwards. A
      // cancelled attempt also moves on to the transcode, where the check in runFfmpeg() throws
      // before FFmpeg starts, as long as the token stays cancelled.
      if (!attemptFailure) break;
      activeStaging_.remove(staging);
      deleteQuietly(staging);
      staging.clear();
      // The transcode is the last resort; its error is the one reported.
      if (mode == AudioNormalizationMode::aacTranscode) std::rethrow_exception(attemptFailure);
    }
    // The last point at which a cancel counts; once the commit starts, it runs to its end.
    throwIfNormalizingCancelled(token);
    commitStaging(staging, output);
    activeStaging_.remove(staging);
    // An empty path tells the cleanup below that no staging file is left to delete.
    staging.clear();
    AppLog::breadcrumb(QStringLiteral("audio: normalized codec=%1 format=%2 mode=%3 duration=%4ms")
                           .arg(staged->codecName.value_or(QStringLiteral("unknown")),
                                staged->formatName.value_or(QStringLiteral("unknown")),
                                audioNormalizationModeName(used))
                           .arg(staged->durationMs));
    co_return CanonicalAudio{output, *staged, fingerprint};
  } catch (...) {
    failure = std::current_exception();
  }
  // Only failures reach here.
  if (!staging.isEmpty()) {
    activeStaging_.remove(staging);
    deleteQuietly(staging);
  }
  // Gives a full disk the same text whether FFmpeg or a file operation ran into it.
  if (hasStorageWording(AppLog::errorText(failure))) {
    const AudioNormalizationException storageFull(kStorageText);
    AppLog::error(QStringLiteral("audio-ingest"), storageFull);
    throw storageFull;
  }
  AppLog::error(QStringLiteral("audio-ingest"), failure);
  std::rethrow_exception(failure);
}

QCoro::Task<AudioProbe> AudioIngestService::attempt(AudioNormalizationMode mode, QString input, AudioProbe probe,
                                                    QString staging, CancelToken token) {
  QCoro::Task<AudioCommandResult> copying = runCopy(mode, input, probe, staging, token);
  const AudioCommandResult result = co_await std::move(copying);
  // FFmpeg can report success and still leave no data, so the size is tested as well.
  if (result.success && fileSize(staging) > 0) {
    // The parameter `probe` hides the method of that name, hence this->.
    QCoro::Task<AudioProbe> probing = this->probe(staging, token);
    const AudioProbe staged = co_await std::move(probing);
    QCoro::Task<void> decoding = validateDecoded(staging, staged, token);
    co_await std::move(decoding);
    validateDuration(probe, staged);
    validateChapters(probe, staged);
    // The start may be off by up to 100 ms in either direction.
    if (std::llabs(staged.startTimeMs) > 100) {
      throw AudioNormalizationException(QStringLiteral("Normalized audio has a non-zero presentation start time."));
    }
    co_return staged;
  }
  // Reached when the command failed or its output is empty; the checks go from the most specific
  // cause to the general text.
  if (looksLikeDrm(result, QStringList{input})) {
    throw AudioNormalizationException(QStringLiteral("This audio is DRM-protected and cannot be imported."));
  }
  if (hasStorageWording(result.output + QLatin1Char('\n') + result.logs)) throw AudioNormalizationException(kStorageText);
  throw AudioNormalizationException(QStringLiteral("Audio normalization failed; the source could not be repaired."));
}

QCoro::Task<AudioCommandResult> AudioIngestService::runCopy(AudioNormalizationMode mode, QString input,
                                                            AudioProbe probe, QString staging, CancelToken token) {
  const bool mp4 = mode == AudioNormalizationMode::mp4Remux || mode == AudioNormalizationMode::aacTranscode;
  // Only the two MP4 modes read a chapter file, and only markers need one; other chapters are
  // taken from the source by FFmpeg.
  if (!mp4 || !probe.chaptersFromOverDrive) {
    QCoro::Task<AudioCommandResult> plain = runFfmpeg(argumentsFor(mode, input, probe, staging, std::nullopt), token);
    co_return co_await std::move(plain);
  }
  // OverDrive markers become real MP4 chapters through an FFmetadata input.
  const QString chapters = staging + QStringLiteral(".chapters");
  activeStaging_.insert(chapters);
  std::exception_ptr failure;
  AudioCommandResult result;
  try {
    storage::writeFileAtomically(chapters, ffmetadata(probe.chapters).toUtf8());
    QCoro::Task<AudioCommandResult> running = runFfmpeg(argumentsFor(mode, input, probe, staging, chapters), token);
    result = co_await std::move(running);
  } catch (...) {
    failure = std::current_exception();
  }
  // The exception is held back until here, so the chapter file is removed whether the run worked
  // or not.
  activeStaging_.remove(chapters);
  deleteQuietly(chapters);
  if (failure) std::rethrow_exception(failure);
  co_return result;
}

// Decodes the whole first audio stream and discards the samples, which finds damage that a probe
// of the headers would miss. A failure here makes ingestResolvedInput() try the transcode next.
QCoro::Task<void> AudioIngestService::validateDecoded(QString staging, AudioProbe staged, CancelToken token) {
  QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), staging,
                   QStringLiteral("-map"), QStringLiteral("0:a:0"), QStringLiteral("-f"), QStringLiteral("null"),
                   QStringLiteral("-")};
  QCoro::Task<AudioCommandResult> running = runFfmpeg(std::move(args), token);
  const AudioCommandResult result = co_await std::move(running);
  if (result.success && staged.hasAudio && staged.durationMs > 0 && staged.audioStreamIndex) co_return;
  throw AudioDecodeException(QStringLiteral("Normalized audio could not be decoded completely."));
}

QCoro::Task<void> AudioIngestService::cleanupStaging() {
  struct Folder {
    QString path;
    bool temporary;
  };
  // One missing override is enough to need `paths_`, because each folder below falls back to it
  // separately.
  if (!paths_ && (!temporaryFolder_ || !booksFolder_)) {
    throw std::logic_error("The audio ingest service has no folders to sweep");
  }
  std::vector<Folder> folders;
  try {
    folders.push_back({temporaryFolder_ ? *temporaryFolder_ : paths_->privateTemp(), true});
  } catch (...) {
    // No private temporary folder of our own: nothing of ours can be there.
    diagnostics::ignoreFailure("audio.normalize.temporaryFolder");
  }
  folders.push_back(
      {booksFolder_ ? *booksFolder_ : QDir(paths_->appDocumentsRoot()).filePath(QStringLiteral("books")), false});
  for (const Folder& folder : folders) {
    if (!QFileInfo(folder.path).isDir()) continue;
    // Hidden files must be included, since staging names begin with a dot.
    QDirIterator it(folder.path, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      const QFileInfo info = it.fileInfo();
      if (!info.isFile() || info.isSymLink() || !isOwnedByUser(info)) continue;
      const QString name = info.fileName();
      // The two plain suffixes count only in the temporary folder. In the books folder a file
      // needs one of the markers to be touched.
      const bool ours = name.contains(QLatin1String(kStagingMarker)) || name.contains(QLatin1String(kBackupMarker)) ||
                        (folder.temporary && name.startsWith(QLatin1String("varnolet-")) &&
                         (name.endsWith(QLatin1String(".concat.txt")) || name.endsWith(QLatin1String(".merged.mp3"))));
      if (!ours || isActiveStagingPath(path)) continue;
      const qsizetype backupAt = path.indexOf(QLatin1String(kBackupMarker));
      // Without the backup marker it is a staging, chapter or temporary file, which can be made
      // again from its source.
      if (backupAt < 0) {
        deleteQuietly(path);
        continue;
      }
      // "/books/x.m4a.varnolet-audio-backup-1f" gives "/books/x.m4a", the place the file was moved
      // from.
      const QString companion = path.left(backupAt);
      // An output is in place, so the backup is no longer needed. If there is none, the commit
      // stopped between its two moves and the backup goes back.
      if (QFileInfo::exists(companion)) {
        deleteQuietly(path);
        continue;
      }
      try {
        renameFile(path, companion);
      } catch (const std::exception& error) {
        // It may be the only copy of a book's audio: it stays, and the next
        // sweep tries again.
        AppLog::error(QStringLiteral("audio-ingest"), error);
      }
    }
  }
  // Nothing is awaited here; this statement makes the function a coroutine, so the logic_error
  // above reaches the caller through the task.
  co_return;
}

}  // namespace vn::audioingest
