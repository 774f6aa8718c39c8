// Chapter neighbours, the slots of screens the shell does not host yet, and
// the typing check.
#include "desktop/shell/common/shell_slots.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "desktop/app/app_providers.h"
#include "desktop/shell/common/reader_open.h"

namespace vn::shellcommon {

// One notifier is built on the first read and shared by whoever reads the provider from the same
// registry.
const services::NotifierProvider<ReaderOpenNotifier> readerOpenProvider{
    "readerOpenProvider", [](services::Ref&) { return std::make_shared<ReaderOpenNotifier>(); }};

// The current chapter is found by its index field, not by its position, and its neighbours are
// then taken by position. With indices 3, 5, 9 and chapter 5 playing, previous is 3 and next is 9,
// so gaps in the numbering do no harm. The list must already be in playing order.
ChapterNav chapterNavFor(const repositories::PlaybackSnapshot& snapshot, const std::vector<repositories::Chapter>& chapters) {
  if (!snapshot.book || !snapshot.chapter || chapters.empty()) return {};
  for (size_t i = 0; i < chapters.size(); ++i) {
    if (chapters[i].index != snapshot.chapter->index) continue;
    ChapterNav nav{snapshot.book, std::nullopt, std::nullopt};
    if (i > 0) nav.previous = chapters[i - 1];
    if (i + 1 < chapters.size()) nav.next = chapters[i + 1];
    return nav;
  }
  return {};
}

const services::Provider<ChapterNav> chapterNavProvider{
    "chapterNavProvider", [](services::Ref& ref) {
      // Watching makes the neighbours follow playback. The chapter list can only be asked for once
      // a book is known, and until it has a value the result is empty.
      const repositories::PlaybackSnapshot snapshot = ref.watch(app::playbackProvider);
      if (!snapshot.book) return ChapterNav{};
      const auto chapters = ref.watch(app::chaptersProvider(snapshot.book->id));
      if (!chapters.value) return ChapterNav{};
      return chapterNavFor(snapshot, *chapters.value);
    }};

void goToChapter(services::Registry& registry, const ChapterNav& nav, const std::optional<repositories::Chapter>& chapter) {
  // At either end of the list the neighbour is none, so a caller can pass nav.previous or nav.next
  // unchecked.
  if (!nav.book || !chapter) return;
  registry.read(app::nowPlayingControllerProvider)->load(*nav.book, *chapter);
}

const services::Provider<NewDayRefresh> refreshIfNewDayProvider{
    "refreshIfNewDayProvider", [](services::Ref&) -> NewDayRefresh { return [](services::Registry&) {}; }};

const services::Provider<bool> placeChipVisibleProvider{"placeChipVisibleProvider", [](services::Ref&) { return false; }};

// The focus may sit on an inner child, so the walk goes up through the parents and the first
// text-like widget found decides. A read-only line edit answers false even inside an editable
// parent.
bool textFieldHasFocus() {
  for (const QWidget* w = QApplication::focusWidget(); w != nullptr; w = w->parentWidget()) {
    if (const auto* line = qobject_cast<const QLineEdit*>(w)) return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(w)) return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return !plain->isReadOnly();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(w)) return !spin->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(w)) return combo->isEditable();
    // The window itself is still tested above, but its parent is not, so a field behind a dialog
    // does not count.
    if (w->isWindow()) break;
  }
  return false;
}

}  // namespace vn::shellcommon
