// Work keys and the other recordings of a book.
#include "desktop/data/store/store_recordings.h"

#include "desktop/data/store/store_environment.h"
#include "shared/core/diagnostics/ignored_failure.h"

#include <QRegularExpression>
#include <QSet>

namespace vn::desktopstore {

using store::StoreItem;
using store::StoreItemRef;

namespace {

// Finds other recordings of an open book by searching its title and comparing normalised title and
// author keys. The provider waits for the book's detail, then searches once, filters the first
// result page and looks up the detail of each match. The search and the lookups all pass through
// the shared request gate. A failure on the way is caught in safeRecordings, so the provider gives
// an empty group and not an error.
constexpr int kOthers = 11;

// Expects lower-case text: capital A to Z would be dropped. The range from U+00C0 keeps accented
// letters and other scripts such as Cyrillic, whose titles would otherwise have an empty key and
// match nothing.
bool keptChar(QChar c, bool digits) {
  const char16_t u = c.unicode();
  return (u >= 'a' && u <= 'z') || (digits && u >= '0' && u <= '9') || u >= 0x00C0;
}

// The open book comes as a detail and not as a search result, so its list entry is built here.
// Copying the ref gives it the same key as its search result.
StoreItem itemOf(const store::StoreDetail& detail) {
  StoreItem item;
  item.ref = detail.ref;
  item.title = detail.title;
  item.author = detail.author;
  item.coverUrl = detail.coverUrl;
  item.duration = detail.duration;
  item.releaseYear = detail.releaseYear;
  item.rawLanguage = detail.rawLanguage;
  item.genres = detail.genres;
  return item;
}

// Holds a slot only for this one lookup. An answer without a detail gives nullopt, and the
// recording is still listed.
QCoro::Task<std::optional<store::StoreDetail>> detailThrough(std::shared_ptr<StoreRequestGate> gate,
                                                             std::shared_ptr<StoreCatalog> catalog, StoreItemRef ref) {
  auto running = gate->run<StoreDetailResult>([catalog, ref] { return catalog->detail(ref); });
  const StoreDetailResult result = co_await std::move(running);
  co_return result.detail;
}

QCoro::Task<StoreRecordingGroup> recordingsOf(std::shared_ptr<StoreRequestGate> gate,
                                              std::shared_ptr<StoreCatalog> catalog, store::StoreDetail open) {
  const StoreItemRef openRef = open.ref;
  const QString title = open.title;
  const QString author = open.author.value_or(QString());
  catalog::CatalogFilters popular;
  const store::StoreQuery query(title, store::StoreProviderFilter::all, popular, store::StoreLength::any);
  auto searching = gate->run<StoreResultPage>([catalog, query] { return catalog->page(query, 1); });
  const StoreResultPage page = co_await std::move(searching);
  // Starts with the open book's own key, since the search for its title will normally find it too.
  QSet<QString> seen{openRef.key()};
  std::vector<StoreItem> kept;
  for (const StoreItem& item : page.items) {
    if (int(kept.size()) >= kOthers) break;
    if (seen.contains(item.key())) continue;
    seen.insert(item.key());
    if (sameWork(author, item.author.value_or(QString()), item.title, title)) kept.push_back(item);
  }
  // Reorders only what the loop kept, and keeps the search order within both halves. A LibriVox
  // match that ranked twelfth is therefore not moved in.
  std::stable_partition(kept.begin(), kept.end(),
                        [](const StoreItem& item) { return item.ref.providerId == QLatin1String("librivox"); });
  std::vector<QCoro::Task<std::optional<store::StoreDetail>>> lookups;
  // The tasks start when they are created, so making all of them before awaiting the first lets
  // them overlap. With 11 matches and an otherwise idle gate of 3, three run and eight wait.
  for (const StoreItem& item : kept) lookups.push_back(detailThrough(gate, catalog, item.ref));
  StoreRecordingGroup group{title, author, {}};
  group.recordings.push_back({itemOf(open), true, open});
  for (size_t i = 0; i < kept.size(); ++i) {
    // Awaited by index, whichever finishes first, so that each detail stays with its item.
    std::optional<store::StoreDetail> detail = co_await std::move(lookups[i]);
    group.recordings.push_back({kept[i], false, std::move(detail)});
  }
  co_return group;
}

QCoro::Task<StoreRecordingGroup> safeRecordings(std::shared_ptr<StoreRequestGate> gate,
                                                std::shared_ptr<StoreCatalog> catalog,
                                                std::optional<store::StoreDetail> open) {
  std::optional<StoreRecordingGroup> group;
  // Without a detail there is no title to search for, so the empty group is returned and no
  // request is made.
  if (open) {
    try {
      auto finding = recordingsOf(gate, catalog, *open);
      group = co_await std::move(finding);
    } catch (...) {
      // Any failure leaves the book page without other recordings.
      diagnostics::ignoreFailure("store.recordings");
    }
  }
  co_return group.value_or(StoreRecordingGroup{});
}

}  // namespace

// "The Time-Machine!" becomes "the time-machine!", loses its article and ends as "time machine".
QString workTitleKey(const QString& title) {
  QString text = title.toLower().trimmed();
  // The blank in each prefix protects titles such as "Theory". Only one article is dropped: "The A
  // B C" gives "a b c".
  for (const QString& prefix : {QStringLiteral("the "), QStringLiteral("an "), QStringLiteral("a ")}) {
    if (text.startsWith(prefix)) {
      text = text.mid(prefix.size());
      break;
    }
  }
  QString out;
  bool gap = false;
  for (QChar c : text) {
    if (keptChar(c, true)) {
      // The blank is written only when another kept character follows, so marks at either end
      // leave none behind.
      if (gap && !out.isEmpty()) out += u' ';
      out += c;
      gap = false;
    } else {
      gap = true;
    }
  }
  return out.trimmed();
}

// "Austen, Jane" and "Jane Austen" both give "austen", so the two ways of writing a name can be
// compared.
QString workAuthorKey(const QString& author) {
  const QString text = author.trimmed();
  if (text.isEmpty() || text.compare(QLatin1String("unknown"), Qt::CaseInsensitive) == 0) return {};
  QString part;
  const qsizetype comma = text.indexOf(u',');
  // A comma in first place has no surname before it, so the last word is used.
  if (comma >= 1) {
    part = text.left(comma);
  } else {
    const QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    part = words.isEmpty() ? QString() : words.back();
  }
  QString out;
  for (QChar c : part.toLower()) {
    if (keptChar(c, false)) out += c;
  }
  return out;
}

bool sameWork(const QString& openAuthor, const QString& candidateAuthor, const QString& candidateTitle,
              const QString& openTitle) {
  const QString a = workTitleKey(candidateTitle);
  // Two titles made only of symbols would both have an empty key; refusing it stops them from
  // matching each other.
  if (a.isEmpty() || a != workTitleKey(openTitle)) return false;
  const QString x = workAuthorKey(openAuthor);
  const QString y = workAuthorKey(candidateAuthor);
  // A missing author on either side leaves the title alone to decide.
  return x.isEmpty() || y.isEmpty() || x == y;
}

int StoreRecordingGroup::others() const {
  int n = 0;
  for (const StoreRecording& r : recordings) n += r.isCurrent ? 0 : 1;
  return n;
}

const services::NotifierProviderFamily<services::FutureNotifier<StoreRecordingGroup>, StoreItemRef>
    storeOtherRecordingsProvider{
        "storeOtherRecordingsProvider",
        [](services::Ref& ref, const StoreItemRef& item) {
          std::shared_ptr<StoreCatalog> catalog = ref.watch(storeCatalogProvider);
          std::shared_ptr<StoreRequestGate> gate = ref.watch(storeRequestGateProvider);
          const services::AsyncValue<StoreDetailResult> detail = ref.watch(storeDetailProvider(item));
          // Builds on the book page's own detail cell, so the open book is not looked up a second
          // time.
          return services::futureAfter<StoreRecordingGroup>(detail, [gate, catalog](const StoreDetailResult& result) {
            return safeRecordings(gate, catalog, result.detail);
          });
        },
        services::Lifetime::autoDispose};

}  // namespace vn::desktopstore
