// Other recordings of the same work: both sources searched for the open
// book's title, the results that are the same work by their title and author
// keys, each with its detail looked up through the request gate.
#pragma once

#include "desktop/data/store/store_item_status.h"
#include "shared/core/services/async_value.h"
#include "shared/core/services/registry.h"
#include "shared/core/store/store_detail.h"
#include "shared/core/store/store_records.h"

#include <optional>
#include <vector>

namespace vn::desktopstore {

// Lower case, a leading "the ", "an " or "a " dropped, every run of other
// characters than a-z, 0-9 and U+00C0 up one blank.
QString workTitleKey(const QString& title);
// The surname ("Surname, Given" or the last word), letters only; empty for
// a blank or "unknown" author.
QString workAuthorKey(const QString& author);
// Equal, non-empty title keys; author keys equal when both are known.
bool sameWork(const QString& openAuthor, const QString& candidateAuthor, const QString& candidateTitle,
              const QString& openTitle);

struct StoreRecording {
  store::StoreItem item;
  bool isCurrent = false;
  std::optional<store::StoreDetail> detail;

  QString key() const { return item.key(); }
  store::StoreReaderKind readerKind() const { return detail ? detail->readerKind() : store::StoreReaderKind::unknown; }
  std::optional<store::StoreSample> sample() const { return detail ? detail->sample() : std::nullopt; }
  bool operator==(const StoreRecording&) const = default;
};

struct StoreRecordingGroup {
  QString title;
  QString author;
  std::vector<StoreRecording> recordings;

  int others() const;
  bool operator==(const StoreRecordingGroup&) const = default;
};

// The open book first, then at most 11 others (LibriVox ones first); the
// empty group when anything fails.
extern const services::NotifierProviderFamily<services::FutureNotifier<StoreRecordingGroup>, store::StoreItemRef>
    storeOtherRecordingsProvider;

}  // namespace vn::desktopstore
