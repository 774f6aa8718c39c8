// The shortcuts catalogue, cap texts and spoken forms, and the sheet's views.
#include "desktop/shell/shortcuts_sheet.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/panes/vn_panes.h"

namespace vn::shell {

using desktoptheme::VnContext;
using desktoptheme::VnTypeContext;
using platform::VnPlatform;
using theme::VnTextStyle;

namespace {

// Holds the list of shortcuts as plain key names and turns it into rows of text and drawn key
// caps. A row's names become cap labels and a spoken form for the platform, and each ShortcutLine
// measures and paints itself from those labels. groupView stacks the lines under a title, and
// ShortcutGroups places the four groups in one or two columns by width. ShortcutsSheet wraps all
// of that in a modal. Measuring and painting share the same layout code, so a row's height fits
// what is drawn in it.
constexpr int kColumnGap = 40;
constexpr int kGroupGap = 28;
constexpr int kTitleGap = 8;
constexpr int kRowPadding = 10;
constexpr int kLabelKeysGap = 16;
// Label and keys share a row's width 3 to 2 once the gap is taken off.
constexpr int kLabelParts = 3;
constexpr int kKeysParts = 2;
constexpr qreal kComboGap = 8;
constexpr qreal kWrapGap = 4;
constexpr qreal kCapGap = 4;
constexpr qreal kCapMin = 28;
constexpr qreal kCapPadding = 8;
constexpr qreal kCapRadius = 8;
// With more combinations than this, the "or" words are left out and the caps simply follow each
// other.
constexpr int kOrUpTo = 3;

// Stands for the platform's main modifier in the catalogue. keyCapLabel and spokenFor replace it,
// so it has to go through one of them before it reaches the user.
const QString kPrimary = QStringLiteral("Primary");

VnTextStyle labelStyle(const QObject* context) {
  const auto& p = VnContext::vn(context);
  return VnTypeContext::type(context).body().withColor(p.textPrimary);
}
VnTextStyle capStyle(const QObject* context) {
  const auto& p = VnContext::vn(context);
  return VnTypeContext::type(context).body().withSize(13).withWeight(500).withColor(p.textPrimary);
}
VnTextStyle orStyle(const QObject* context) {
  const auto& p = VnContext::vn(context);
  return VnTypeContext::type(context).meta().withColor(p.textMuted);
}

// The three styles of a row: its label, its key caps and the "or" between combinations.
struct RowStyles {
  VnTextStyle label, cap, word;
  static RowStyles of(const QObject* context) { return {labelStyle(context), capStyle(context), orStyle(context)}; }
  bool operator==(const RowStyles&) const = default;
};

// Lays the text of `layout` out in lines of `width` at `lineHeight`; the total height.
qreal layOut(QTextLayout& layout, qreal width, qreal lineHeight) {
  layout.beginLayout();
  qreal y = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // The width has to be set before the height is read, since that is when the line is filled
    // with text. The minimum of 1 covers a row too narrow to leave the label any room.
    line.setLineWidth(std::max<qreal>(1, width));
    // Centres the line's natural height within the asked line height: 16 in 20 starts 2 lower.
    line.setPosition(QPointF(0, y + (lineHeight - line.height()) / 2));
    y += lineHeight;
  }
  layout.endLayout();
  return y;
}

// One right-aligned, wrapping run of key combinations and "or" words.
struct KeysLayout {
  struct Item {
    QRectF box;
    std::vector<std::pair<QRectF, QString>> caps;  // empty for an "or" word
    QString word;
  };
  std::vector<Item> items;
  qreal height = 0;

  // Works in two passes: first each combination and "or" becomes a piece measured from x 0, then
  // the pieces are broken into lines and moved into place. A combination is one piece, so its caps
  // are never split across lines.
  static KeysLayout build(const std::vector<std::vector<QString>>& combos, qreal width, const VnTextStyle& cap,
                          const VnTextStyle& word) {
    const bool sayOr = combos.size() <= static_cast<size_t>(kOrUpTo);
    std::vector<Item> pieces;
    for (size_t c = 0; c < combos.size(); ++c) {
      if (c > 0 && sayOr) {
        Item w;
        w.word = QStringLiteral("or");
        const QSizeF size = kit::measureText(w.word, word);
        w.box = QRectF(QPointF(), QSizeF(std::ceil(size.width()), kCapMin));
        pieces.push_back(w);
      }
      Item combo;
      qreal x = 0;
      for (const QString& name : combos[c]) {
        // Rounded up so the text is not squeezed, and never narrower than a square cap: a text
        // 12.3 wide gives 13 + 16 = 29, while one 8 wide gives 24 and is raised to 28.
        const qreal capWidth = std::max(kCapMin, std::ceil(kit::measureText(name, cap).width()) + 2 * kCapPadding);
        if (x > 0) x += kCapGap;
        combo.caps.emplace_back(QRectF(x, 0, capWidth, kCapMin), name);
        x += capWidth;
      }
      combo.box = QRectF(0, 0, x, kCapMin);
      pieces.push_back(combo);
    }
    // Fill lines greedily, then push each line to the right edge.
    KeysLayout out;
    // Starts with one empty line so that back() is valid from the first piece. With no
    // combinations that line remains, and the height is still one cap.
    std::vector<std::vector<Item>> lines(1);
    qreal used = 0;
    for (Item& piece : pieces) {
      const qreal need = (lines.back().empty() ? 0 : kComboGap) + piece.box.width();
      // A piece wider than the whole width still goes on an empty line, so wrapping leaves no
      // blank line before it. With width 100, pieces of 28, 20 and 28 use 28 + 28 + 36 = 92; a
      // further 20 would need 28 more and wraps.
      if (!lines.back().empty() && used + need > width) {
        lines.emplace_back();
        used = 0;
      }
      // The line may have just been restarted, so the gap in `need` counts only if a piece already
      // stands before this one.
      used += lines.back().empty() ? piece.box.width() : need;
      lines.back().push_back(piece);
    }
    qreal y = 0;
    for (auto& line : lines) {
      qreal lineWidth = 0;
      for (size_t i = 0; i < line.size(); ++i) lineWidth += (i ? kComboGap : 0) + line[i].box.width();
      // The space left over goes before the first piece, which gives the right alignment.
      qreal x = width - lineWidth;
      for (Item& item : line) {
        item.box.moveTopLeft(QPointF(x, y));
        // The caps were placed from the combination's own origin, so they have to move along with
        // its box.
        for (auto& [r, name] : item.caps) r.translate(x, y);
        x += item.box.width() + kComboGap;
        out.items.push_back(item);
      }
      y += kCapMin + kWrapGap;
    }
    // Takes off the gap added after the last line: two lines give 28 + 4 + 28 = 60.
    out.height = y - kWrapGap;
    return out;
  }
};

// One row of a group: its label (three parts), 16 px, its keys (two parts),
// one spoken element; a line under it unless it is the group's last row.
class ShortcutLine final : public QWidget {
 public:
  ShortcutLine(const ShortcutRow& row, VnPlatform platform, bool last, QWidget* parent)
      : QWidget(parent), label_(row.label), keys_(row.keysFor(platform)), last_(last) {
    setObjectName(QStringLiteral("shortcut-row"));
    // The row reads as one phrase, such as "Play or pause: Space", because its caps are painted
    // and are not widgets of their own.
    setAccessibleName(row.label + QStringLiteral(": ") + row.spokenFor(platform));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts ask for heightForWidth only if the policy says so; without it, wrapped labels and
    // keys would not make the row taller.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    const RowStyles styles = RowStyles::of(this);
    // The layouts ask for one width many times while the sheet settles, and
    // the answer depends on nothing but the width and the styles.
    if (measured_ && measured_->width == width && measured_->styles == styles) return measured_->height;
    const auto [labelWidth, keysWidth] = split(width);
    QTextLayout text(label_, styles.label.font());
    const qreal label = layOut(text, labelWidth, styles.label.lineHeightPixels());
    const qreal keys = KeysLayout::build(keys_, keysWidth, styles.cap, styles.word).height;
    // The taller side decides: a label of 24 beside keys of 28 gives 28 + 20 = 48, plus 1 for the
    // dividing line unless the row is last.
    const int height = static_cast<int>(std::ceil(std::max(label, keys))) + 2 * kRowPadding + (last_ ? 0 : 1);
    measured_ = Measured{width, styles, height};
    return height;
  }
  // The width of 400 is only a starting point; the height is the true one for that width.
  QSize sizeHint() const override { return {400, heightForWidth(400)}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& palette = VnContext::vn(this);
    // Uses the same split and styles as heightForWidth, so text wraps here just as it did when
    // measured.
    const auto [labelWidth, keysWidth] = split(width());
    const RowStyles styles = RowStyles::of(this);
    QTextLayout text(label_, styles.label.font());
    layOut(text, labelWidth, styles.label.lineHeightPixels());
    p.setPen(styles.label.color);
    text.draw(&p, QPointF(0, kRowPadding));

    const KeysLayout keys = KeysLayout::build(keys_, keysWidth, styles.cap, styles.word);
    // Places the keys area against the right edge; the boxes inside it are already right-aligned.
    const qreal left = width() - keysWidth;
    for (const auto& item : keys.items) {
      if (!item.word.isEmpty()) {
        kit::drawText(p, item.box.translated(left, kRowPadding), Qt::AlignCenter, item.word, styles.word, false);
        continue;
      }
      for (const auto& [r, name] : item.caps) {
        const QRectF box = r.translated(left, kRowPadding);
        kit::drawBox(p, box, kCapRadius, palette.hoverFill, palette.textDisabled);
        kit::drawText(p, box, Qt::AlignCenter, name, styles.cap, false);
      }
    }
    // Lies in the extra pixel that heightForWidth adds for rows other than the last.
    if (!last_) p.fillRect(QRectF(0, height() - 1, width(), 1), palette.border);
  }

 private:
  // At width 416 the room is 400, giving the label 240 and the keys 160. Below the gap's width
  // both shares are 0 rather than negative.
  std::pair<qreal, qreal> split(int width) const {
    const qreal room = std::max(0, width - kLabelKeysGap);
    return {room * kLabelParts / (kLabelParts + kKeysParts), room * kKeysParts / (kLabelParts + kKeysParts)};
  }

  struct Measured {
    int width;
    RowStyles styles;
    int height;
  };

  QString label_;
  std::vector<std::vector<QString>> keys_;
  bool last_;
  // Mutable because heightForWidth is const. It holds a single answer, so asking for another width
  // replaces it.
  mutable std::optional<Measured> measured_;
};

// The returned view belongs to `parent`, and the title and lines belong to the view, so the caller
// has nothing to delete. Fonts are looked up through `parent`, so it must not be null.
QWidget* groupView(const ShortcutGroup& group, VnPlatform platform, QWidget* parent) {
  auto* view = new QWidget(parent);
  view->setObjectName(QStringLiteral("shortcuts-") + group.title);
  view->setAccessibleName(group.title);
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(kit::makeStyledLabel(group.title, VnTypeContext::type(parent).bodyLargeStrong(), view));
  column->addSpacing(kTitleGap);
  for (size_t i = 0; i < group.rows.size(); ++i) {
    column->addWidget(new ShortcutLine(group.rows[i], platform, i + 1 == group.rows.size(), view));
  }
  return view;
}

ShortcutRow row(const char* label, std::vector<std::vector<QString>> combinations) {
  return {QString::fromUtf8(label), std::move(combinations)};
}

}  // namespace

// On macOS names with a sign are replaced, so "Left" becomes an arrow; names not listed, such as
// "Space", stay as they are. Elsewhere only the primary modifier changes.
QString keyCapLabel(const QString& keyName, VnPlatform platform) {
  if (platform != VnPlatform::macos) return keyName == kPrimary ? QStringLiteral("Ctrl") : keyName;
  static const std::vector<std::pair<QString, QString>> signs = {
      {kPrimary, QStringLiteral("⌘")},      {QStringLiteral("Shift"), QStringLiteral("⇧")},
      {QStringLiteral("Left"), QStringLiteral("←")}, {QStringLiteral("Right"), QStringLiteral("→")},
      {QStringLiteral("Up"), QStringLiteral("↑")},   {QStringLiteral("Down"), QStringLiteral("↓")},
      {QStringLiteral("Enter"), QStringLiteral("Return")},
  };
  for (const auto& [name, sign] : signs) {
    if (name == keyName) return sign;
  }
  return keyName;
}

std::vector<std::vector<QString>> ShortcutRow::keysFor(VnPlatform platform) const {
  std::vector<std::vector<QString>> out;
  for (const auto& combination : combinations) {
    std::vector<QString> caps;
    for (const QString& name : combination) caps.push_back(keyCapLabel(name, platform));
    out.push_back(std::move(caps));
  }
  return out;
}

// Keeps words where the caps may show signs, so a screen reader gets "Shift+Left or Shift+Right"
// on either platform. "or" is spoken between any number of combinations, unlike on the drawn row.
QString ShortcutRow::spokenFor(VnPlatform platform) const {
  QStringList spoken;
  for (const auto& combination : combinations) {
    QStringList names;
    for (const QString& name : combination) {
      names << (name == kPrimary ? (platform == VnPlatform::macos ? QStringLiteral("Command") : QStringLiteral("Ctrl"))
                                 : name);
    }
    spoken << names.join(QLatin1Char('+'));
  }
  return spoken.join(QStringLiteral(" or "));
}

// Built on the first call and kept for the life of the program, so the reference stays valid. The
// text is written by hand and not taken from shellBindings, so a changed key has to be changed
// here too. ShortcutGroups::arrange picks groups by index, so their number and order matter.
const std::vector<ShortcutGroup>& shortcutCatalog() {
  static const std::vector<ShortcutGroup> catalog = [] {
    const QString P = kPrimary;
    const QString S = QStringLiteral("Shift");
    const auto k = [](const char* name) { return QString::fromUtf8(name); };
    return std::vector<ShortcutGroup>{
        {QStringLiteral("Playback"),
         {row("Play or pause", {{k("Space")}}),
          row("Skip back or forward", {{k("Left")}, {k("Right")}}),
          row("Previous or next chapter", {{S, k("Left")}, {S, k("Right")}}),
          row("Volume down or up", {{k("Down")}, {k("Up")}}),
          row("Mute or unmute", {{k("M")}}),
          row("Slower or faster", {{P, k("Down")}, {P, k("Up")}})}},
        {QStringLiteral("Navigation"),
         {row("Home, Library, Discover or Insights", {{P, k("1 to 4")}}),
          row("Search", {{P, k("F")}}),
          row("Add an audiobook", {{P, k("O")}}),
          row("Settings", {{P, k(",")}}),
          row("Hide or show the sidebar", {{P, k("\\")}}),
          row("Go back, or close a window", {{k("Esc")}}),
          row("Keyboard shortcuts", {{P, k("/")}, {k("?")}})}},
        {QStringLiteral("Read along"),
         {row("Next page", {{k("Right")}, {k("Page Down")}, {k("Space")}}),
          row("Previous page", {{k("Left")}, {k("Page Up")}, {S, k("Space")}}),
          row("Full screen", {{k("F11")}}),
          row("Close a panel, leave full screen, then close read along", {{k("Esc")}}),
          row("Align narration: highlight the word before or after", {{k("Left")}, {k("Right")}}),
          row("Align narration: replay the last 3 seconds", {{k("R")}}),
          row("Align narration: save or cancel", {{k("Enter")}, {k("Esc")}})}},
        {QStringLiteral("Library and Discover"),
         {row("Move between books", {{k("Left")}, {k("Right")}, {k("Up")}, {k("Down")}}),
          row("Open the book", {{k("Enter")}}),
          row("Select the book, in select mode", {{k("Space")}}),
          row("Select a range", {{S, k("Arrow")}}),
          row("First or last book", {{k("Home")}, {k("End")}}),
          row("A page up or down", {{k("Page Up")}, {k("Page Down")}}),
          row("Select every book", {{P, k("A")}}),
          row("Clear the selection", {{k("Esc")}}),
          row("Jump to a letter, when sorted by title or author", {{k("A to Z")}})}},
    };
  }();
  return catalog;
}

ShortcutGroups::ShortcutGroups(VnPlatform platform, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("shortcuts-sheet"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 8, 24, 24);
  column->setSpacing(0);
  columns_ = new QWidget(this);
  column->addWidget(columns_);
  // The groups start as children of this widget and move under columns_ once arrange puts them in
  // its layout.
  for (const ShortcutGroup& group : shortcutCatalog()) groups_.push_back(groupView(group, platform, this));
  const auto& palette = VnContext::vn(this);
  column->addWidget(kit::makeStyledLabel(
      QStringLiteral("While you are typing in a text box, the playback keys type and move the cursor instead."),
      VnTypeContext::type(this).helper().withColor(palette.textMuted), this, true));
  column->addStretch(1);
  // Has to follow the loop above, since arrange reads groups_[0] to groups_[3]. The first resize
  // then corrects the guess of two columns.
  arrange(true);
}

void ShortcutGroups::arrange(bool twoColumns) {
  // Resizes come in long runs, and the layout is rebuilt only when the column count changes.
  if (arranged_ && twoColumns == twoColumns_) return;
  arranged_ = true;
  twoColumns_ = twoColumns;
  // A widget takes no new layout while it still has one. Deleting the layout also removes its
  // nested layouts but not the group widgets, which are used again below. On the first call there
  // is none, and deleting null does nothing.
  delete columns_->layout();
  const auto stack = [this](std::initializer_list<QWidget*> groups) {
    // Created without a parent; addLayout or setLayout below takes ownership.
    auto* box = new QVBoxLayout;
    box->setSpacing(0);
    for (QWidget* g : groups) {
      box->addWidget(g);
      box->addSpacing(kGroupGap);
    }
    // Takes up spare height at the bottom, so the shorter column keeps its groups at the top
    // instead of spreading them.
    box->addStretch(1);
    return box;
  };
  if (twoColumns) {
    // Playback above Navigation, Read along above Library and Discover.
    auto* row = new QHBoxLayout(columns_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kColumnGap);
    // Equal stretch factors share the width evenly between the columns.
    row->addLayout(stack({groups_[0], groups_[1]}), 1);
    row->addLayout(stack({groups_[2], groups_[3]}), 1);
  } else {
    auto* one = stack({groups_[0], groups_[1], groups_[2], groups_[3]});
    // Installed directly on a widget, this layout would otherwise take the style's default
    // margins; the nested stacks above have none.
    one->setContentsMargins(0, 0, 0, 0);
    columns_->setLayout(one);
  }
}

void ShortcutGroups::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Measured on this widget's own width, so the choice follows the room really given; a width of
  // exactly kTwoColumnsFrom gets two columns.
  arrange(contentsRect().width() >= ShortcutsSheet::kTwoColumnsFrom);
}

// Passes the base a function that builds the content under the host it is given. `platform` is
// captured by value, so the function does not depend on this constructor's arguments staying
// alive.
ShortcutsSheet::ShortcutsSheet(VnPlatform platform, std::function<void()> close, QWidget* parent)
    : VnModal(QStringLiteral("Keyboard shortcuts"), std::move(close),
              [platform](QWidget* host) { return new ShortcutGroups(platform, host); }, kSize, parent) {
  setObjectName(QStringLiteral("shortcuts-modal"));
}

}  // namespace vn::shell
