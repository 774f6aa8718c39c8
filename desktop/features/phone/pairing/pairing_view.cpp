// The pairing view: bands, steps, the slot and the other ways to pair.
#include "desktop/features/phone/pairing/pairing_view.h"

#include "desktop/data/phone/link/phone_link_names.h"
#include "desktop/features/phone/help/phone_help.h"
#include "desktop/features/phone/pairing/compare_panel.h"
#include "desktop/features/phone/pairing/pairing_art.h"
#include "desktop/features/phone/pairing/pairing_qr.h"
#include "desktop/features/phone/parts/named_text.h"
#include "desktop/features/phone/parts/phone_bands.h"
#include "desktop/features/phone/parts/phone_copy.h"
#include "desktop/features/phone/parts/phone_focus.h"
#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/panes/vn_indicators.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/access/vn_semantics.h"
#include "desktop/ui/kit/layout/vn_wrap_layout.h"
#include "desktop/ui/status/network_category_chip.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/core/services/registry.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace vn::phone {

using desktoptheme::VnContext;
using desktoptheme::VnType;
using phonelink::PairingView;
using phonescreen::PhoneCopy;

namespace {

// Builds the pairing view from free functions that make single rows and from PairingViewBody,
// which puts them together. The body creates a fixed set of Section holders once, then swaps their
// contents as the link and firewall states change. Its constructor lays out the holders, calls
// arrange() and then setInputs(), which copies the new state before it runs the rebuild steps for
// the bands, the steps column, the slot and the other ways to pair. Each step compares its inputs
// with a record of what it last built, so live widgets such as the comparison panel, the QR code
// and the help can survive an update. A change of the local network state takes a shorter path
// through rebuildBands() alone, and a resize goes only to arrange().
constexpr int kBandGap = 20;
constexpr int kBesideGap = 32;
constexpr int kStackedGap = 24;
constexpr int kWaysGap = 22;
constexpr int kStepIndent = 42;
constexpr int kStepsGap = 16;
constexpr int kQrSize = 240;
constexpr int kCopyLinkGap = 12;
constexpr int kNoteGap = 10;
constexpr int kNoteWidth = 243;
constexpr int kNoteButtonsGap = 4;
constexpr int kTextButtonsApart = 8;
constexpr int kFinishingWidth = 262;
constexpr int kFinishingGap = 10;
constexpr int kFinishingRingGap = 8;
constexpr qreal kFinishingRing = 16;
constexpr qreal kPairingRingStroke = 2;
constexpr int kWayPadY = 12;
constexpr qreal kWayIcon = 16;
constexpr int kWayIconGap = 8;
constexpr int kAddressGap = 4;
constexpr int kPairingHintGap = 2;
constexpr int kAddressItemsGap = 8;
constexpr qreal kCopyButton = 32;
constexpr qreal kCopyIcon = 16;
constexpr int kNoNetworkInset = 20;
constexpr qreal kNoNetworkIcon = 32;
constexpr int kNoNetworkGap = 10;
constexpr qreal kDash = 5;

// A fixed square that paints one icon in the primary text colour. The colour is looked up on each
// paint and not stored. The box is left out of the accessibility tree because its users place a
// text label next to it that carries the meaning.
class IconBox final : public QWidget {
 public:
  IconBox(kit::VnIcon icon, qreal size, QWidget* parent) : QWidget(parent), icon_(icon), size_(size) {
    // The side is cut to whole pixels while size_ keeps the exact value for painting; the sizes
    // used here, 16 and 32, lose nothing.
    setFixedSize(static_cast<int>(size), static_cast<int>(size));
    kit::excludeSemantics(this);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    kit::paintIcon(p, icon_, rect(), size_, VnContext::vn(this).textPrimary);
  }

 private:
  kit::VnIcon icon_;
  qreal size_;
};

// Wraps a child in a box with a left margin of 42 pixels and moves the child's ownership to that
// box. The child must not be null, and it may come from another parent or from none.
QWidget* indented(QWidget* child, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(kStepIndent, 0, 0, 0);
  child->setParent(box);
  // Qt hides a widget when its parent changes, so without this call a help widget carried over
  // from an earlier column would stay invisible.
  child->show();
  row->addWidget(child, 1);
  return box;
}

}  // namespace

// ---- the other ways to pair

QWidget* makeWayRow(int number, const QString& title, std::vector<QWidget*> body, bool last, QWidget* parent) {
  // The number does more than name the row: it also picks the icon further down, where 1 gives the
  // wifi icon and any other number the number sign.
  auto* row = new DividedBox(DividedBox::Edge::bottom, parent);
  row->setObjectName(QStringLiteral("phone-way-") + QString::number(number));
  row->setDividerShown(!last);
  const VnType type(VnContext::vn(parent));
  auto* column = new QVBoxLayout(row);
  // The bottom margin is 13 against 12 at the top, one pixel more on the edge that has the
  // divider.
  column->setContentsMargins(0, kWayPadY, 0, kWayPadY + 1);
  column->setSpacing(0);
  auto* head = new QHBoxLayout;
  head->setSpacing(kWayIconGap);
  const kit::VnIcon icon = number == 1 ? kit::icons::wifi : kit::icons::numberSign;
  head->addWidget(new IconBox(icon, kWayIcon, row), 0, Qt::AlignVCenter);
  auto* titleLabel = kit::makeStyledLabel(title, type.bodyStrong(), row);
  titleLabel->setMinimumWidth(0);
  head->addWidget(titleLabel, 1, Qt::AlignVCenter);
  column->addLayout(head);
  // The body widgets arrive with whatever parent their maker gave them. The row takes ownership,
  // shows them again because reparenting hides them, and stacks them in the order of the vector.
  for (QWidget* w : body) {
    w->setParent(row);
    w->show();
    column->addWidget(w);
  }
  return row;
}

// Collects up to two body widgets and hands them to makeWayRow() as row 1. Without a host the
// address line is skipped as a whole, chip and copy button included; the hint depends only on
// showHint. The widgets start out as children of the given parent until makeWayRow() moves them
// into the row.
QWidget* makeNetworkAddressRow(const std::optional<QString>& host, int port,
                               const std::optional<firewall::NetworkCategory>& category,
                               std::function<void(QString)> onCopy, bool showHint, bool last, QWidget* parent) {
  const auto& palette = VnContext::vn(parent);
  const VnType type(palette);
  std::vector<QWidget*> body;
  if (host) {
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, kAddressGap, 0, 0);
    row->setSpacing(kAddressItemsGap);
    theme::VnTextStyle style = type.bodyStrong().withSize(18);
    style.tabularFigures = true;
    auto* address = kit::makeStyledLabel(PhoneCopy::address(*host, port), style, line);
    address->setObjectName(QStringLiteral("phone-address"));
    address->setMinimumWidth(0);
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(address, 0, Qt::AlignVCenter);
    if (category) row->addWidget(new status::NetworkCategoryChip(*category, line), 0, Qt::AlignVCenter);
    auto* copy = new kit::VnIconButton(kit::icons::copy, PhoneCopy::copyNetworkAddress, line);
    copy->setObjectName(QStringLiteral("phone-copy-address"));
    copy->setButtonSize(kCopyButton);
    copy->setIconSize(kCopyIcon);
    // The host is copied into the handler because the parameter is a reference that may be gone by
    // the time the button is pressed. The handler passes on the host alone, without the port that
    // the label shows, and calls onCopy unchecked, so the callback must not be empty.
    const QString h = *host;
    copy->setOnPressed([onCopy, h] { onCopy(h); });
    row->addWidget(copy, 0, Qt::AlignVCenter);
    row->addStretch(1);
    body.push_back(line);
  }
  if (showHint) {
    auto* hint = kit::makeStyledLabel(PhoneCopy::addressHint, type.helper(), parent, true);
    hint->setContentsMargins(0, kPairingHintGap, 0, 0);
    body.push_back(hint);
  }
  return makeWayRow(1, PhoneCopy::networkAddress, std::move(body), last, parent);
}

QWidget* makeOtherWaysRows(const std::optional<QString>& host, int port,
                           const std::optional<firewall::NetworkCategory>& category,
                           std::function<void(QString)> onCopyAddress, QWidget* parent) {
  // A divider along the top edge, then the two rows.
  auto* ways = new DividedBox(DividedBox::Edge::top, parent);
  ways->setObjectName(QStringLiteral("phone-ways"));
  const VnType type(VnContext::vn(parent));
  auto* column = new QVBoxLayout(ways);
  // One pixel is kept free at the top, the edge this box has its divider on.
  column->setContentsMargins(0, 1, 0, 0);
  column->setSpacing(0);
  column->addWidget(makeNetworkAddressRow(host, port, category, std::move(onCopyAddress), true, false, ways));
  auto* hint = kit::makeStyledLabel(PhoneCopy::compareHint, type.helper(), ways, true);
  hint->setContentsMargins(0, kPairingHintGap, 0, 0);
  // This is the last row, so its own divider is not shown; the address row above passes false and
  // keeps the line between the two.
  column->addWidget(makeWayRow(2, PhoneCopy::compareNumbers, {hint}, true, ways));
  return ways;
}

// ---- the no-network slot

NoNetworkSlot::NoNetworkSlot(const QString& text, QWidget* parent) : QWidget(parent) {
  setFixedSize(kSide, kSide);
  const VnType type(VnContext::vn(parent));
  // The content sits in an inner widget so that the icon and the text form one live region whose
  // accessible name is the whole message. The dashed outline is painted by the outer box, outside
  // that region.
  auto* column = new QWidget(this);
  kit::setLiveRegion(column);
  column->setAccessibleName(text);
  auto* inner = new QVBoxLayout(column);
  inner->setContentsMargins(0, 0, 0, 0);
  inner->setSpacing(0);
  // Equal stretches here and at the end centre the icon and the text vertically, however many
  // lines the text wraps to.
  inner->addStretch(1);
  inner->addWidget(new IconBox(kit::icons::wifiOff, kNoNetworkIcon, column), 0, Qt::AlignHCenter);
  inner->addSpacing(kNoNetworkGap);
  auto* label = kit::makeStyledLabel(text, type.body(), column, true);
  label->setObjectName(QStringLiteral("phone-problem"));
  label->setAlignment(Qt::AlignHCenter);
  inner->addWidget(label);
  inner->addStretch(1);
  auto* outer = new QVBoxLayout(this);
  // The inset leaves 262 - 2 * 20 = 222 pixels of width for the wrapped text.
  outer->setContentsMargins(kNoNetworkInset, kNoNetworkInset, kNoNetworkInset, kNoNetworkInset);
  outer->addWidget(column);
}

void NoNetworkSlot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  kit::drawDashedOutline(p, QRectF(rect()), VnContext::vn(this).textDisabled, kDash, kDash);
}

// ---- the body

PairingViewBody::PairingViewBody(services::Registry& registry, const phonelink::PhoneLinkState& state,
                                 const firewall::FirewallState& firewall, FocusNode& copyLinkFocus, FocusNode& helpFocus,
                                 PairingActions actions, QWidget* parent)
    : QWidget(parent),
      registry_(registry),
      state_(state),
      firewall_(firewall),
      copyLinkFocus_(copyLinkFocus),
      helpFocus_(helpFocus),
      actions_(std::move(actions)) {
  // The registry and both focus nodes are held by reference, so the owner must keep them alive as
  // long as this widget. The states and the actions are copies.
  setObjectName(QStringLiteral("phone-pairing"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The holders stay for the life of the view and keep their place in the layout; only their
  // children are exchanged.
  firewallBand_ = new Section(this);
  localBand_ = new Section(this);
  replaceBand_ = new Section(this);
  for (Section* s : {firewallBand_, localBand_, replaceBand_}) column->addWidget(s);
  middle_ = new QWidget(this);
  grid_ = new QGridLayout(middle_);
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setSpacing(0);
  steps_ = new Section(middle_);
  slot_ = new Section(middle_);
  column->addWidget(middle_);
  ways_ = new Section(this);
  column->addWidget(ways_);
  column->addStretch(1);
  // rebuildBands() skips the local network band while the showing flag is unchanged. Clearing the
  // record first makes it build the band again from the new network state.
  registry_.watch(phonelink::localNetworkStateProvider, this, [this](phonelink::LocalNetworkState) {
    localShown_.reset();
    rebuildBands();
  });
  // The holders must be in the grid before anything fills them. The width at this point is
  // provisional, and resizeEvent() arranges again once the real size is known.
  arrange(width());
  setInputs(state, firewall);
}

// The returned widget belongs to the holder and is exchanged on a rebuild, so ask again after
// setInputs() instead of keeping the pointer. During a comparison it is the compare panel itself.
QWidget* PairingViewBody::slot() const { return slot_->child(); }
QWidget* PairingViewBody::stepsColumn() const { return steps_->child(); }

void PairingViewBody::setInputs(const phonelink::PhoneLinkState& state, const firewall::FirewallState& firewall) {
  // Both copies have to be updated first, since the rebuild functions take no arguments and read
  // these members.
  state_ = state;
  firewall_ = firewall;
  rebuildBands();
  rebuildSteps();
  rebuildSlot();
  const bool showing = state_.view == PairingView::showingCode;
  // The record covers whatever the rows display, plus whether they display at all. A link without
  // a port counts as port 53917, so a later explicit 53917 causes no rebuild.
  const auto ways = std::make_tuple(state_.host, state_.port.value_or(kDefaultPhonePort), firewall_.status.category, showing);
  if (waysShown_ != ways) {
    waysShown_ = ways;
    // Outside the code view this stays null, which empties the holder.
    QWidget* rows = nullptr;
    if (showing) {
      rows = new QWidget(ways_);
      auto* holder = new QVBoxLayout(rows);
      holder->setContentsMargins(0, kWaysGap, 0, 0);
      holder->addWidget(makeOtherWaysRows(state_.host, state_.port.value_or(kDefaultPhonePort), firewall_.status.category,
                                          actions_.copyAddress, rows));
    }
    ways_->set(rows);
  }
}

void PairingViewBody::rebuildBands() {
  const bool showing = state_.view == PairingView::showingCode;
  // The first flag says whether the band is wanted, the second whether the firewall change is
  // running. A blocked firewall gives {true, false}; once the work starts it becomes {true, true}
  // and the band is built again in its busy form.
  const std::pair<bool, bool> fw{showing && firewall_.status.verdict == firewall::FirewallVerdict::blocked, firewall_.busy};
  if (firewallShown_ != fw) {
    firewallShown_ = fw;
    QWidget* band = nullptr;
    if (fw.first) {
      band = new QWidget(firewallBand_);
      auto* holder = new QVBoxLayout(band);
      holder->setContentsMargins(0, 0, 0, kBandGap);
      holder->addWidget(makeFirewallBand(registry_, fw.second, actions_.allowFirewall, band));
    }
    firewallBand_->set(band);
  }
  if (localShown_ != showing) {
    // The record holds whether the code shows, not whether a band came out: makeLocalNetworkBand()
    // may return null, and the holder is then left empty until the view or the network state
    // changes.
    localShown_ = showing;
    QWidget* band = showing ? makeLocalNetworkBand(registry_, localBand_) : nullptr;
    if (band) {
      auto* holder = new QWidget(localBand_);
      auto* l = new QVBoxLayout(holder);
      l->setContentsMargins(0, 0, 0, kBandGap);
      // The band was made with the section as its parent. It moves into a wrapper that adds the 20
      // pixel gap below it, so the gap disappears together with the band.
      band->setParent(holder);
      band->show();
      l->addWidget(band);
      band = holder;
    }
    localBand_->set(band);
  }
  // This band follows the paired phone alone and is not tied to the code view, unlike the two
  // above.
  const std::optional<QString> name = state_.paired ? std::optional(state_.paired->name) : std::nullopt;
  if (replaceName_ != name) {
    replaceName_ = name;
    QWidget* band = nullptr;
    if (name) {
      band = new QWidget(replaceBand_);
      auto* holder = new QVBoxLayout(band);
      holder->setContentsMargins(0, 0, 0, kBandGap);
      const VnType type(VnContext::vn(band));
      auto* text = new NamedText(PhoneCopy::replaces(*name), type.body(), band);
      auto* inner = new PhoneBand(text, kit::icons::info, false, {}, band);
      inner->setObjectName(QStringLiteral("phone-replace-banner"));
      holder->addWidget(inner);
    }
    replaceBand_->set(band);
  }
}

void PairingViewBody::rebuildSteps() {
  // The code view and the finishing view both map to the plain steps, so going from one to the
  // other returns early below and leaves this column untouched.
  const StepsKind kind = state_.view == PairingView::comparing   ? StepsKind::comparing
                         : state_.view == PairingView::noNetwork ? StepsKind::noNetwork
                                                                 : StepsKind::steps;
  if (stepsKind_ == kind) return;
  // The help can be carried over only between two kinds that are not noNetwork, because the
  // no-network help is built with different arguments. On the first build stepsKind_ is empty and
  // there is nothing to keep.
  const bool hadHelp = stepsKind_ && *stepsKind_ != StepsKind::noNetwork && kind != StepsKind::noNetwork;
  // The closed help keeps its unfolded row between the code, the comparison
  // and the finishing step.
  PhoneHelp* keptHelp = nullptr;
  if (hadHelp && help_) {
    keptHelp = help_;
    // A widget takes its children with it when it is destroyed. Detaching the help from the old
    // column lets it outlive the exchange at the end of this function.
    keptHelp->setParent(nullptr);
  }
  help_ = nullptr;
  stepsKind_ = kind;
  const auto& palette = VnContext::vn(this);
  const VnType type(palette);
  auto* column = new QWidget(steps_);
  auto* l = new QVBoxLayout(column);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  if (kind == StepsKind::comparing) {
    l->addWidget(kit::makeStyledLabel(PhoneCopy::comparingInsteadOfSteps, type.bodyLarge().withColor(palette.textMuted),
                                      column, true));
    l->addSpacing(kStepsGap);
  } else {
    l->addWidget(new kit::NumberedSteps(PhoneCopy::pairingSteps(), column));
    l->addSpacing(kStepsGap);
  }
  if (kind == StepsKind::noNetwork) {
    // Only this variant receives the help focus node. The column has no cancel button in this
    // case.
    help_ = new PhoneHelp(registry_, true, &helpFocus_, column);
    l->addWidget(help_);
  } else {
    if (kind == StepsKind::steps) {
      auto* hint = kit::makeStyledLabel(PhoneCopy::scanHint, type.helper(), column, true);
      l->addWidget(indented(hint, column));
      l->addSpacing(kStepsGap);
    }
    auto* cancelRow = new QWidget(column);
    auto* cancel = new kit::VnSecondaryButton(PhoneCopy::cancel, cancelRow);
    cancel->setObjectName(QStringLiteral("phone-cancel"));
    cancel->setAction(actions_.cancel);
    auto* cancelLayout = new QHBoxLayout(cancelRow);
    cancelLayout->setContentsMargins(kStepIndent, 0, 0, 0);
    cancelLayout->addWidget(cancel, 0, Qt::AlignLeft);
    cancelLayout->addStretch(1);
    l->addWidget(cancelRow);
    l->addSpacing(kStepsGap);
    // A new help is needed on the first build and after the no-network view; otherwise the kept
    // one moves in, and indented() gives it a parent and shows it again.
    help_ = keptHelp ? keptHelp : new PhoneHelp(registry_, false, nullptr, column);
    l->addWidget(indented(help_, column));
    // The node was given to the no-network help only, so it is released when any other kind of
    // column is built.
    helpFocus_.detach();
  }
  l->addStretch(1);
  steps_->set(column);
}

void PairingViewBody::rebuildSlot() {
  const PairingView view = state_.view;
  const auto& palette = VnContext::vn(this);
  const VnType type(palette);
  if (view == PairingView::comparing) {
    CompareInputs inputs{state_.compareName.value_or(QString()), state_.compareDigits.value_or(QStringLiteral("000000")),
                         state_.compareDeadline, state_.canExtendCompare, state_.compareStops};
    // An open panel is updated in place, so an update during the comparison does not replace its
    // widgets. A new panel is made only on entering the view.
    if (slotView_ == view && compare_) {
      compare_->setInputs(std::move(inputs));
      return;
    }
    slotView_ = view;
    // The code belonged to the slot's previous content, so the raw pointer is cleared before that
    // content is replaced.
    qr_ = nullptr;
    compare_ = new ComparePanel(registry_, std::move(inputs), actions_.match, actions_.differ, actions_.moreTime, slot_);
    slot_->set(compare_);
    return;
  }
  // While the code stays on show, a new link only changes the picture and the buttons around it
  // remain. With neither a code nor a link there is nothing to change. If just one of them is
  // present, say when the first link arrives, control falls through and the column is rebuilt.
  if (view == PairingView::showingCode && slotView_ == view) {
    if (qr_ && state_.pairingLink) {
      qr_->setLink(*state_.pairingLink);
      return;
    }
    if (!qr_ && !state_.pairingLink) return;
  }
  // Repeated updates with the same pending name keep the picture and the running ring.
  if (view == PairingView::finishing && slotView_ == view && finishingName_ == state_.pendingName) return;
  // The notice depends on no field of the state, so it is never rebuilt while this view lasts.
  if (view == PairingView::noNetwork && slotView_ == view) return;
  slotView_ = view;
  // Both raw pointers refer to widgets of the old content. They are reset here, and only the code
  // branch below sets one again.
  compare_ = nullptr;
  qr_ = nullptr;
  auto* column = new QWidget(slot_);
  auto* l = new QVBoxLayout(column);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  switch (view) {
    case PairingView::finishing: {
      finishingName_ = state_.pendingName;
      column->setFixedWidth(kFinishingWidth);
      l->addWidget(new PairingArt(PairingScene::connecting, kFinishingWidth, column));
      l->addSpacing(kFinishingGap);
      auto* line = new QWidget(column);
      auto* row = new QHBoxLayout(line);
      row->setContentsMargins(0, 0, 0, 0);
      row->setSpacing(kFinishingRingGap);
      row->addStretch(1);
      auto* ring = new kit::VnProgressRing(kFinishingRing, kPairingRingStroke, line);
      ring->setColor(palette.textMuted);
      row->addWidget(ring, 0, Qt::AlignVCenter);
      const phonescreen::NamedLine text = PhoneCopy::finishing(state_.pendingName.value_or(QString()));
      auto* named = new NamedText(text, type.body(), line);
      named->setObjectName(QStringLiteral("phone-finishing"));
      named->setWordWrap(false);
      row->addWidget(named, 0, Qt::AlignVCenter);
      row->addStretch(1);
      // The whole line carries the sentence as its accessible name and is the live region, so the
      // ring and the text are presented as one message.
      line->setAccessibleName(text.text());
      kit::setLiveRegion(line);
      l->addWidget(line);
      break;
    }
    case PairingView::showingCode: {
      // Without a link the picture and its gap are left out, while the buttons and the note still
      // appear. qr_ then stays null, which the early return above relies on.
      if (state_.pairingLink) {
        qr_ = new PairingQr(*state_.pairingLink, kQrSize, column);
        qr_->setObjectName(QStringLiteral("phone-qr"));
        l->addWidget(qr_, 0, Qt::AlignLeft);
        l->addSpacing(kCopyLinkGap);
      }
      auto* copy = new kit::VnSecondaryButton(PhoneCopy::copyPairingLink, column);
      copy->setObjectName(QStringLiteral("phone-copy-link"));
      copy->setIcon(kit::icons::link);
      copy->setAction(actions_.copyLink);
      copy->setAutofocus(true);
      // The button is new on each rebuild, so the pane's focus node has to be attached to it
      // again.
      copyLinkFocus_.attach(copy);
      l->addWidget(copy, 0, Qt::AlignLeft);
      l->addSpacing(kNoteGap);
      auto* note = new QWidget(column);
      note->setFixedWidth(kNoteWidth);
      auto* noteColumn = new QVBoxLayout(note);
      noteColumn->setContentsMargins(0, 0, 0, 0);
      noteColumn->setSpacing(kNoteButtonsGap);
      noteColumn->addWidget(kit::makeStyledLabel(PhoneCopy::qrRefreshes, type.helper(), note, true));
      auto* buttons = new QWidget(note);
      // A wrapping layout lets the second button drop to a new line when the two do not fit in the
      // note's 243 pixels.
      auto* wrap = new kit::VnWrapLayout(kTextButtonsApart, kTextButtonsApart, buttons);
      wrap->setContentsMargins(0, 0, 0, 0);
      auto* fresh = new kit::VnTextButton(PhoneCopy::newQrCode, buttons);
      fresh->setObjectName(QStringLiteral("phone-new-qr"));
      fresh->setIcon(kit::icons::refresh);
      fresh->setOnPressed(actions_.newQrCode);
      wrap->addWidget(fresh);
      auto* larger = new kit::VnTextButton(PhoneCopy::showLarger, buttons);
      larger->setObjectName(QStringLiteral("phone-show-larger"));
      larger->setIcon(kit::icons::fullScreen);
      larger->setOnPressed(actions_.showLarger);
      wrap->addWidget(larger);
      noteColumn->addWidget(buttons);
      l->addWidget(note, 0, Qt::AlignLeft);
      break;
    }
    case PairingView::noNetwork:
      l->addWidget(new NoNetworkSlot(PhoneCopy::noNetwork(registry_.read(platform::vnPlatformProvider)), column));
      break;
    // Any other view leaves a column with nothing but the stretch.
    default: break;
  }
  l->addStretch(1);
  slot_->set(column);
}

void PairingViewBody::arrange(int width) {
  // The limit is inclusive: a width of 640 puts the two side by side, 639 stacks them.
  const bool beside = width >= kSideBySide;
  // An empty grid means the first call, which must place the holders even though sideBySide_
  // already starts as false.
  if (grid_->count() > 0 && beside == sideBySide_) return;
  sideBySide_ = beside;
  grid_->removeWidget(steps_);
  grid_->removeWidget(slot_);
  // A grid layout keeps its minimum sizes and stretches after its widgets are removed. Without
  // this reset the 32 pixel gap column would remain in the stacked form, and the 24 pixel gap row
  // in the other.
  for (int i = 0; i < 3; ++i) {
    grid_->setColumnMinimumWidth(i, 0);
    grid_->setRowMinimumHeight(i, 0);
    grid_->setColumnStretch(i, 0);
  }
  if (beside) {
    // The middle column is an empty gap, and the stretch on the first column gives spare width to
    // the steps, so the slot stays at the right.
    grid_->addWidget(steps_, 0, 0, Qt::AlignTop);
    grid_->setColumnMinimumWidth(1, kBesideGap);
    grid_->addWidget(slot_, 0, 2, Qt::AlignTop);
    grid_->setColumnStretch(0, 1);
  } else {
    // When stacked, the slot comes first and the steps follow below it, with the empty row 1 as
    // the gap.
    grid_->addWidget(slot_, 0, 0, Qt::AlignTop | Qt::AlignLeft);
    grid_->setRowMinimumHeight(1, kStackedGap);
    grid_->addWidget(steps_, 2, 0);
    grid_->setColumnStretch(0, 1);
  }
}

void PairingViewBody::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The widget already has its new size here. The call returns at once unless the resize crossed
  // the 640 limit.
  arrange(width());
}

}  // namespace vn::phone
