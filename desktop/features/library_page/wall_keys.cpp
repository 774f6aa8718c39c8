// Keyboard movement through the wall.
#include "desktop/features/library_page/wall_keys.h"

#include <QKeyEvent>

#include <algorithm>
#include <cmath>

namespace vn::libraryscreen {

using desktoplibrary::LibrarySectionKind;

// Works out where a key press, a scroll request or a typed letter leads, from its arguments alone.
// navigationTarget picks the move for a key and hands the vertical ones to verticalMove, with
// pageRows giving the distance for a page. Left and Right step by one without a check, so they
// rely on the clamp at its end. An empty optional from these functions means there is nothing to
// do.
int verticalMove(const WallLayout& layout, int index, int rows) {
  const std::optional<int> from = layout.rowOfIndex(index);
  if (!from || rows == 0) return index;
  const auto& all = layout.rows();
  const auto* start = std::get_if<WallCardsRow>(&all[size_t(*from)]);
  if (!start) return index;
  const int column = index - start->start;
  const int step = rows > 0 ? 1 : -1;
  int passed = 0;
  int target = *from;
  // Only cards rows count towards the distance. When three are asked for and two are left, target
  // stays on the second; with none left it stays on the starting row.
  for (int row = *from + step; row >= 0 && row < int(all.size()) && passed < std::abs(rows); row += step) {
    if (std::holds_alternative<WallCardsRow>(all[size_t(row)])) {
      target = row;
      ++passed;
    }
  }
  const auto& cards = std::get<WallCardsRow>(all[size_t(target)]);
  // From column 3 into a row of 2 cards that starts at index 10, this gives 10 + min(3, 1) = 11.
  return cards.start + std::min(column, cards.count - 1);
}

int pageRows(double viewportHeight, double rowExtent) {
  if (rowExtent <= 0) return 1;
  // A height of 900 over an extent of 200 gives 4 rows; a height of 100 would give 0 and is raised
  // to 1, so the page keys still move.
  return std::clamp(int(std::floor(viewportHeight / rowExtent)), 1, 20);
}

std::optional<int> navigationTarget(int key, const WallLayout& layout, int current, int total, double viewportHeight) {
  const int last = total - 1;
  int target = current;
  switch (key) {
    case Qt::Key_Right: target = current + 1; break;
    case Qt::Key_Left: target = current - 1; break;
    case Qt::Key_Down: target = verticalMove(layout, current, 1); break;
    case Qt::Key_Up: target = verticalMove(layout, current, -1); break;
    case Qt::Key_PageDown: target = verticalMove(layout, current, pageRows(viewportHeight, layout.metrics().rowExtent())); break;
    case Qt::Key_PageUp: target = verticalMove(layout, current, -pageRows(viewportHeight, layout.metrics().rowExtent())); break;
    case Qt::Key_Home: target = 0; break;
    case Qt::Key_End: target = last; break;
    default: return std::nullopt;
  }
  // With no results last is -1; the inner max keeps the clamp's upper bound from falling below its
  // lower one, and the answer is 0.
  return std::clamp(target, 0, std::max(0, last));
}

std::optional<double> revealOffset(double top, double cardHeight, double offset, double viewportHeight, double pinnedHeight,
                                   double maxOffset) {
  std::optional<double> target;
  if (top < offset + pinnedHeight) target = top - pinnedHeight - 12;
  const double bottom = top + cardHeight;
  // Checked second, so the bottom edge wins when a card sticks out at both ends. A bottom at 1300
  // in a 600 high view gives 1300 - 600 + 12 = 712.
  if (bottom > offset + viewportHeight) target = bottom - viewportHeight + 12;
  if (!target) return std::nullopt;
  return std::clamp(*target, 0.0, std::max(0.0, maxOffset));
}

std::optional<QString> letterTarget(const desktoplibrary::LibrarySections& sections, QChar letter) {
  static const QString kLetters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  const auto has = [&](const QString& key) {
    return std::any_of(sections.sections.begin(), sections.sections.end(), [&](const auto& s) { return s.key == key; });
  };
  for (qsizetype i = std::max<qsizetype>(0, kLetters.indexOf(letter.toUpper())); i < kLetters.size(); ++i) {
    // A character outside A to Z has index -1, which the loop's start lifts to 0; leaving here
    // sends it to the last letter section instead of the first.
    if (kLetters.indexOf(letter.toUpper()) < 0) break;
    if (has(QString(kLetters[i]))) return QString(kLetters[i]);
  }
  for (auto it = sections.sections.rbegin(); it != sections.sections.rend(); ++it) {
    if (it->kind == LibrarySectionKind::letter) return it->key;
  }
  return std::nullopt;
}

std::optional<QChar> typedLetter(const QKeyEvent& event) {
  const QString text = event.text();
  if (text.size() != 1) return std::nullopt;
  const QChar upper = text.at(0).toUpper();
  // An accented letter such as é becomes É, which lies above Z, and so counts as no letter.
  if (upper < u'A' || upper > u'Z') return std::nullopt;
  return upper;
}

}  // namespace vn::libraryscreen
