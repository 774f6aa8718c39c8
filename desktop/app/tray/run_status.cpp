// The run status's equality and texts.
#include "desktop/app/tray/run_status.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace vn::tray {

namespace {

// Turns a RunStatus into the texts and menu entries shown for it, without changing the status.
// Both progress values pass through wholePercent wherever they are compared, hashed or printed, so
// two equal statuses give the same tooltip. The tooltip is made of shortened titles and then cut
// as a whole, while quitItems keeps titles in full. phoneRunWork sorts a list of phone jobs into
// the form RunStatus holds them in, a flag plus a list of PhoneWork.
constexpr int kTooltipLimit = 127;
constexpr int kShortLimit = 36;

// The first `keep` characters, trailing blanks removed, and "...".
QString cut(const QString& text, int keep) {
  // Blanks go before the dots are added, so a cut that lands after a space gives "word..." and not
  // "word ...". The result can therefore be shorter than keep plus 3.
  QString head = text.left(keep);
  while (!head.isEmpty() && head.back().isSpace()) head.chop(1);
  return head + QStringLiteral("...");
}

QString percentText(double fraction) { return QString::number(wholePercent(fraction)); }

// Guards the dereference of downloadTitle in tooltip and quitItems; when false, both use the
// wording with a count.
bool oneNamedDownload(const RunStatus& s) { return s.downloads == 1 && s.downloadTitle.has_value(); }

}  // namespace

int wholePercent(double fraction) {
  // NaN passes through std::clamp unchanged, and converting it to int is undefined, so it is
  // caught first. Otherwise -0.2 gives 0, 0.999 gives 99 and 1.7 gives 100: 100 appears only once
  // the fraction reaches 1.
  if (std::isnan(fraction)) return 0;
  return static_cast<int>(std::floor(std::clamp(fraction, 0.0, 1.0) * 100.0));
}

QString shortTitle(const QString& title) {
  const QString trimmed = title.trimmed();
  if (trimmed.size() <= kShortLimit) return trimmed;
  // Three characters are held back for the dots: a 40-character title keeps at most 33 and ends up
  // no longer than 36.
  return cut(trimmed, kShortLimit - 3);
}

// Progress of 0.421 and 0.429 compares equal, 0.431 does not. phoneWork compares in order, so the
// same jobs listed differently make a different status. A field added here has to be weighed for
// qHash as well.
bool RunStatus::operator==(const RunStatus& o) const {
  return playingTitle == o.playingTitle && playing == o.playing && transcriptionTitle == o.transcriptionTitle &&
         wholePercent(transcriptionProgress) == wholePercent(o.transcriptionProgress) &&
         transcriptionWaiting == o.transcriptionWaiting && transcriptionForPhone == o.transcriptionForPhone &&
         phoneWork == o.phoneWork && downloads == o.downloads && downloadTitle == o.downloadTitle &&
         wholePercent(downloadProgress) == wholePercent(o.downloadProgress) && addingTotal == o.addingTotal &&
         addingDone == o.addingDone;
}

// Must agree with operator==: equal statuses need equal hashes, which is why the percents are
// hashed and not the raw fractions. Hashing has_value beside each optional title keeps a missing
// title apart from an empty one.
std::size_t qHash(const RunStatus& s, std::size_t seed) {
  QtPrivate::QHashCombine combine;
  seed = combine(seed, s.playingTitle.value_or(QString()));
  seed = combine(seed, s.playingTitle.has_value());
  seed = combine(seed, s.playing);
  seed = combine(seed, s.transcriptionTitle.value_or(QString()));
  seed = combine(seed, s.transcriptionTitle.has_value());
  seed = combine(seed, wholePercent(s.transcriptionProgress));
  seed = combine(seed, s.transcriptionWaiting);
  seed = combine(seed, s.transcriptionForPhone);
  for (const PhoneWork& w : s.phoneWork) {
    seed = combine(seed, static_cast<int>(w.kind));
    seed = combine(seed, w.title);
  }
  seed = combine(seed, s.downloads);
  seed = combine(seed, s.downloadTitle.value_or(QString()));
  seed = combine(seed, s.downloadTitle.has_value());
  seed = combine(seed, wholePercent(s.downloadProgress));
  seed = combine(seed, s.addingTotal);
  seed = combine(seed, s.addingDone);
  return seed;
}

QString RunStatus::tooltip() const {
  QStringList lines{QStringLiteral("Varnolet")};
  // A paused book adds no line here, although trayMenuFor still offers "Play" for it.
  if (playing && playingTitle) lines << QStringLiteral("Playing: ") + shortTitle(*playingTitle);
  if (transcriptionTitle) {
    if (transcriptionWaiting) {
      lines << QStringLiteral("Transcription waiting: ") + shortTitle(*transcriptionTitle);
    } else {
      lines << QStringLiteral("Transcribing ") + percentText(transcriptionProgress) + QStringLiteral("%: ") +
                   shortTitle(*transcriptionTitle);
    }
  }
  if (downloads > 0) {
    if (oneNamedDownload(*this)) {
      lines << QStringLiteral("Downloading ") + percentText(downloadProgress) + QStringLiteral("%: ") +
                   shortTitle(*downloadTitle);
    } else {
      lines << QStringLiteral("Downloading ") + QString::number(downloads) + QStringLiteral(" books, ") +
                   percentText(downloadProgress) + QStringLiteral("%");
    }
  }
  if (addingTotal > 0) {
    lines << QStringLiteral("Adding books: ") + QString::number(addingDone) + QStringLiteral(" of ") +
                 QString::number(addingTotal);
  }
  const QString joined = lines.join(u'\n');
  // Shortened titles alone do not keep the text within the limit: a playing line of 45 characters,
  // a transcribing line of 54 and a downloading line of 53, with the name and three line feeds,
  // come to 163. The cut takes from the end, so the later lines are lost first.
  if (joined.size() <= kTooltipLimit) return joined;
  return cut(joined, kTooltipLimit - 3);
}

std::vector<QuitItem> RunStatus::quitItems() const {
  const QString nextTime = QStringLiteral(" the next time you open Varnolet.");
  std::vector<QuitItem> items;
  if (transcriptionTitle) {
    QString title = *transcriptionTitle;
    if (transcriptionForPhone) title += QStringLiteral(" for your phone");
    const QString text = transcriptionWaiting
                             ? QStringLiteral("Transcription of ") + title +
                                   QStringLiteral(" is waiting to start. It starts again") + nextTime
                             : QStringLiteral("Transcribing ") + title + QStringLiteral(", ") +
                                   percentText(transcriptionProgress) +
                                   QStringLiteral("% done. It stops now and carries on from here") + nextTime;
    items.push_back({RunKind::transcription, text});
  }
  // One item per phone job, unlike downloads and added books, which are each summed up in a single
  // item.
  for (const PhoneWork& work : phoneWork) {
    const QString text = work.kind == PhoneWorkKind::waiting
                             ? QStringLiteral("Transcription of ") + work.title +
                                   QStringLiteral(" for your phone is waiting to start. It starts again") + nextTime
                             : QStringLiteral("Receiving ") + work.title +
                                   QStringLiteral(" from your phone. It stops now; what has arrived is kept.");
    items.push_back({RunKind::phone, text});
  }
  if (downloads > 0) {
    const QString text =
        oneNamedDownload(*this)
            ? QStringLiteral("Downloading ") + *downloadTitle + QStringLiteral(", ") + percentText(downloadProgress) +
                  QStringLiteral("% done. What is downloaded is kept; resume it in Discover.")
            : QStringLiteral("Downloading ") + QString::number(downloads) + QStringLiteral(" books, ") +
                  percentText(downloadProgress) +
                  QStringLiteral("% done. What is downloaded is kept; resume them in Discover.");
    items.push_back({RunKind::downloads, text});
  }
  if (addingTotal > 0) {
    items.push_back({RunKind::importing, QStringLiteral("Adding books to your library: ") +
                                             QString::number(addingDone) + QStringLiteral(" of ") +
                                             QString::number(addingTotal) +
                                             QStringLiteral(" done. The rest are added") + nextTime});
  }
  if (playing && playingTitle) {
    items.push_back(
        {RunKind::playing, QStringLiteral("Playing ") + *playingTitle + QStringLiteral(". It stops and your place is saved.")});
  }
  // The list returned is never empty, so a caller can show it without a case for idle.
  if (items.empty()) items.push_back(quit::nothingRunning());
  return items;
}

// The first matching branch decides, so a job is counted at most once. A queued or processing job
// for the active book only sets the flag, since the transcription itself already stands for it;
// with active book "b1", a queued job for "b1" sets the flag and one for "b2" becomes a waiting
// entry. A processing job for another book, or an awaited upload not in recentUploads, adds
// nothing.
std::pair<bool, std::vector<PhoneWork>> phoneRunWork(const std::vector<PhoneJobView>& jobs,
                                                     const std::set<QString>& recentUploads,
                                                     const std::optional<QString>& activeBookId) {
  bool forPhone = false;
  std::vector<PhoneWork> work;
  for (const PhoneJobView& job : jobs) {
    const bool pending = job.state == PhoneJobState::queued || job.state == PhoneJobState::processing;
    if (job.state == PhoneJobState::waitingUpload && recentUploads.count(job.id)) {
      work.push_back({PhoneWorkKind::receiving, job.title});
    } else if (pending && activeBookId && job.bookId == *activeBookId) {
      forPhone = true;
    } else if (job.state == PhoneJobState::queued) {
      work.push_back({PhoneWorkKind::waiting, job.title});
    }
  }
  return {forPhone, work};
}

std::vector<TrayMenuEntry> trayMenuFor(const RunStatus& status) {
  std::vector<TrayMenuEntry> entries{TrayMenuEntry::item(QStringLiteral("show"), QStringLiteral("Show Varnolet"))};
  // Depends on a loaded book and not on playing, so a paused book can be resumed from the menu.
  if (status.playingTitle) {
    entries.push_back(TrayMenuEntry::item(QStringLiteral("play-pause"),
                                          status.playing ? QStringLiteral("Pause") : QStringLiteral("Play")));
  }
  entries.push_back(TrayMenuEntry::divider());
  entries.push_back(TrayMenuEntry::item(QStringLiteral("quit"), QStringLiteral("Quit Varnolet")));
  return entries;
}

}  // namespace vn::tray
