// RunStatus: the one snapshot of running work behind the tray's tooltip and
// menu and the quit prompt's lines, with the texts made from it.
#pragma once

#include "desktop/app/tray/tray_platform.h"
#include "desktop/features/quit/quit_items.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace vn::tray {

enum class PhoneWorkKind { receiving, waiting };

struct PhoneWork {
  PhoneWorkKind kind = PhoneWorkKind::waiting;
  QString title;
  bool operator==(const PhoneWork&) const = default;
};

using quit::QuitItem;
using quit::RunKind;

struct RunStatus {
  std::optional<QString> playingTitle;  // none without a loaded book
  bool playing = false;
  std::optional<QString> transcriptionTitle;
  double transcriptionProgress = 0;  // 0..1
  bool transcriptionWaiting = false;
  bool transcriptionForPhone = false;
  std::vector<PhoneWork> phoneWork;
  int downloads = 0;
  std::optional<QString> downloadTitle;
  double downloadProgress = 0;  // 0..1
  int addingTotal = 0;
  int addingDone = 0;

  // Progress compares as whole percents, so a running job changes the
  // status at most once per percent.
  bool operator==(const RunStatus& other) const;

  // Short lines joined with line feeds, at most 127 characters.
  QString tooltip() const;
  // Full sentences for the quit prompt; "Nothing is running." when idle.
  std::vector<QuitItem> quitItems() const;
};

std::size_t qHash(const RunStatus& status, std::size_t seed = 0);

// The value clamped to [0, 1], times 100, rounded down.
int wholePercent(double fraction);
// Trimmed; over 36 characters: the first 33 (trailing blanks removed) and "...".
QString shortTitle(const QString& title);

// One phone job as the phone link lists it, as far as the run status reads it.
enum class PhoneJobState { waitingUpload, queued, processing, ready, other };
struct PhoneJobView {
  QString id;
  QString title;
  PhoneJobState state = PhoneJobState::other;
  QString bookId;
  bool operator==(const PhoneJobView&) const = default;
};

// (transcription for the phone, phone work): see the run status's rules.
std::pair<bool, std::vector<PhoneWork>> phoneRunWork(const std::vector<PhoneJobView>& jobs,
                                                     const std::set<QString>& recentUploads,
                                                     const std::optional<QString>& activeBookId);

// "show", "play-pause" while a book is loaded, a separator, "quit".
std::vector<TrayMenuEntry> trayMenuFor(const RunStatus& status);

}  // namespace vn::tray
