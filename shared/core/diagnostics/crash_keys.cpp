// Crash keys and the two audio classifiers they use.
#include "shared/core/diagnostics/crash_keys.h"
#include "shared/core/storage/path_name.h"

#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <cstdio>

namespace vn::diagnostics {

// The full set for a new run. Later reports carry only the keys that change, and "starting" must
// agree with the stage that transcriptionStarted remembers.
TelemetryKeys transcriptionCrashKeys(const TranscriptionCrashContext& c) {
  TelemetryKeys keys;
  keys["tx_active"] = true;
  keys["tx_book_id"] = c.bookId.toStdString();
  keys["tx_active_model"] = c.engineModelId.toStdString();
  keys["tx_stage"] = "starting";
  keys["tx_book_format"] = c.bookFormat.toStdString();
  keys["tx_book_mime"] = c.bookMime.toStdString();
  keys["tx_book_chapters"] = c.chapterCount;
  keys["tx_duration_bucket"] = c.durationBucket.toStdString();
  return keys;
}

// Only a short type/subtype passes, so free text cannot get into the keys: " Audio/MPEG " gives
// "audio/mpeg", but "audio/mpeg; x=1" gives "unknown".
QString audioMimeOf(const std::optional<QString>& mime) {
  static const QRegularExpression pattern(QStringLiteral("^[a-z]{1,20}/[a-z0-9.+-]{1,40}$"));
  if (!mime) return QStringLiteral("unknown");
  const QString text = mime->trimmed().toLower();
  return pattern.match(text).hasMatch() ? text : QStringLiteral("unknown");
}

QString audioFormatOf(const std::optional<QString>& path) {
  static const QRegularExpression pattern(QStringLiteral("^[a-z0-9]{1,5}$"));
  if (!path) return QStringLiteral("unknown");
  const QString name = storage::lastPathComponent(*path);
  const qsizetype dot = name.lastIndexOf(u'.');
  // Covers no dot (-1), a name that only starts with one (".mp3") and one that ends with it
  // ("book."). "Book.M4B" passes and gives "m4b".
  if (dot <= 0 || dot == name.size() - 1) return QStringLiteral("unknown");
  const QString ext = name.mid(dot + 1).toLower();
  return pattern.match(ext).hasMatch() ? ext : QStringLiteral("unknown");
}

void CrashKeysContext::send(TelemetryKeys keys) {
  // Holds the latest batch alone; earlier keys are not merged in.
  lastSent_ = keys;
  auto task = TelemetrySink::signal(QStringLiteral("CrashKeys"), QString(), keys);
  Q_UNUSED(task);
}

// Takes the context by value, so the coroutine owns it across the suspension. Book and stage are
// set before the wait, so stage reports that arrive during it are already matched. A
// std::exception from the sink is printed and does not reach the caller.
QCoro::Task<void> CrashKeysContext::transcriptionStarted(TranscriptionCrashContext context) {
  activeBook_ = context.bookId;
  lastStage_ = QStringLiteral("starting");
  const TelemetryKeys keys = transcriptionCrashKeys(context);
  lastSent_ = keys;
  try {
    co_await TelemetrySink::signal(QStringLiteral("CrashKeys"), QString(), keys);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[CrashKeys] %s\n", e.what());
  }
}

void CrashKeysContext::transcriptionStage(const QString& bookId, const QString& stage) {
  // Drops reports for another book, reports after the end (no book is active then) and repeats. A
  // first "starting" is a repeat too, as the start has sent it.
  if (activeBook_ != bookId || lastStage_ == stage) return;
  lastStage_ = stage;
  TelemetryKeys keys;
  keys["tx_stage"] = stage.toStdString();
  send(std::move(keys));
}

void CrashKeysContext::transcriptionEnded(const QString& bookId, const QString& outcome) {
  if (activeBook_ != bookId) return;
  // Cleared before sending, so a late stage or a second end for this book is ignored.
  activeBook_.reset();
  lastStage_.reset();
  TelemetryKeys keys;
  keys["tx_active"] = false;
  keys["tx_stage"] = ("ended:" + outcome).toStdString();
  send(std::move(keys));
}

}  // namespace vn::diagnostics
