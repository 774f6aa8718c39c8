// The small controls the Discover screens are built from: the catalogue
// cover, the pill tab, the menu button with its list of choices, the inline
// notice and the block shown when neither catalogue answers.
#pragma once

#include "desktop/ui/kit/paint/vn_icon.h"
#include "desktop/ui/kit/controls/vn_pressable.h"
#include "desktop/ui/kit/text/vn_text_scale.h"
#include "shared/core/services/registry.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QGridLayout;
class QLayout;
class QVariantAnimation;

namespace vn::discover {

// The icon of the notices that say a catalogue cannot be reached.
kit::VnIcon offlineIcon();

// The generated cover of the title and author, with the picture at `url`
// over it when network covers are on and the address is http(s).
QWidget* makeDiscoverCover(services::Registry& registry, const QString& title, const QString& author,
                           const std::optional<QString>& url, std::optional<qreal> size, qreal radius,
                           QWidget* parent = nullptr);

// A pill 36 high with the label; filled while selected.
class CategoryTab final : public kit::VnPressable {
 public:
  static constexpr qreal kHeight = 36;
  static constexpr qreal kPadding = 14;
  CategoryTab(const QString& label, bool selected, std::function<void()> action, QWidget* parent = nullptr);
  bool selected() const { return selected_; }
  void setSelected(bool selected);
  void setLabel(const QString& label);
  // How much of the fill shows now: 1 selected, 0.6 hovered, 0 at rest (eased over 150 ms).
  qreal fillAmount() const { return fill_; }

 protected:
  QSizeF contentSizeHint() const override;
  void paintContent(QPainter& p, const QRectF& content, const desktoptheme::VnStates& states) override;
  void statesChanged() override;

 private:
  void fillTo(qreal target);
  QString label_;
  bool selected_;
  qreal fill_ = 0;
  QVariantAnimation* fade_ = nullptr;
};

template <class T>
struct MenuChoice {
  T value;
  QString label;
};

// "Sort: Most popular": the current value with a chevron; pressing opens the
// choices with the current one ticked. Choosing calls the action, the
// current value included.
class DiscoverMenuButton final : public kit::VnPressable {
 public:
  static constexpr qreal kHeight = 40;
  // Width beyond the label: padding, icon, gaps, chevron and border.
  static constexpr qreal kChrome = 72;
  DiscoverMenuButton(kit::VnIcon icon, const QString& name, const QString& value, std::vector<QString> choices,
                     int current, std::function<void(int index)> choose, bool alignRight, QWidget* parent = nullptr);
  const QString& value() const { return value_; }
  // Another current choice, in place (a focused button keeps the focus).
  void setCurrent(int index);

 protected:
  QSizeF contentSizeHint() const override;
  void paintContent(QPainter& p, const QRectF& content, const desktoptheme::VnStates& states) override;

 private:
  void open();
  kit::VnIcon icon_;
  QString name_;
  QString value_;
  std::vector<QString> choices_;
  int current_;
  std::function<void(int)> choose_;
  bool alignRight_;
};

// A menu button's width for its label: the label on one line at 14 px in the
// interface face at the text scale, plus the padding, icon, chevron and border.
qreal discoverMenuWidth(const QString& label, double textScale = kit::textScale());
// Whether the search field keeps 280 px beside the menus (8 px apart) in `width`.
bool discoverFiltersFitOneLine(qreal width, const std::vector<QString>& labels, double textScale = kit::textScale());

template <class T>
DiscoverMenuButton* makeMenuButton(kit::VnIcon icon, const QString& name, const std::vector<MenuChoice<T>>& choices,
                                   const T& current, std::function<void(const T&)> choose, bool alignRight,
                                   QWidget* parent) {
  std::vector<QString> labels;
  int index = -1;
  for (size_t i = 0; i < choices.size(); ++i) {
    labels.push_back(choices[i].label);
    if (choices[i].value == current) index = int(i);
  }
  const QString value = index >= 0 ? labels[size_t(index)] : QString();
  auto values = choices;
  return new DiscoverMenuButton(icon, name, value, std::move(labels), index,
                                [values, choose](int i) { choose(values[size_t(i)].value); }, alignRight, parent);
}

// The index of `current` among the choices, or -1.
template <class T>
int choiceIndex(const std::vector<MenuChoice<T>>& choices, const T& current) {
  for (size_t i = 0; i < choices.size(); ++i) {
    if (choices[i].value == current) return int(i);
  }
  return -1;
}

// A panel with an icon, a title, an optional body and actions: from 520 px
// of room inside it the actions stand at the right of the text, below that
// under it.
class DiscoverNotice final : public QWidget {
 public:
  static constexpr int kBesideFrom = 520;
  DiscoverNotice(kit::VnIcon icon, const QString& title, const std::optional<QString>& body,
                 std::vector<QWidget*> actions, bool error, QWidget* parent = nullptr);
  bool actionsBeside() const { return beside_.value_or(false); }
  bool isError() const { return error_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void arrange(bool beside);
  bool error_;
  QGridLayout* grid_ = nullptr;
  QWidget* actions_ = nullptr;
  std::optional<bool> beside_;
};

// The small turning ring of work under way, in the accent colour (stroke 2).
class DiscoverSpinner final : public QWidget {
 public:
  explicit DiscoverSpinner(int size, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QVariantAnimation* turn_;
};

// A `DiscoverNotice` with the key.
QWidget* makeDiscoverNotice(const QString& key, kit::VnIcon icon, const QString& title, const std::optional<QString>& body,
                            std::vector<QWidget*> actions, bool error, QWidget* parent = nullptr);

// "Discover needs the internet" with "Try again" and "Go to Library"; smaller
// throughout when compact. When the catalogues answered, if not usably, it
// says they didn't respond instead: the connection is not what failed.
QWidget* makeOfflineBlock(services::Registry& registry, std::function<void()> retry, bool compact,
                          QWidget* parent = nullptr, bool sourcesAnswered = false);

// The results' own message: a centred panel with the icon in a circle, the
// title, the text and an optional action.
QWidget* makeResultsMessage(const QString& key, kit::VnIcon icon, const QString& title, const QString& body,
                            QWidget* action, QWidget* parent = nullptr);

}  // namespace vn::discover
