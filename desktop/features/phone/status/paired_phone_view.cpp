// The paired phone's card, its job lines and pull phones, the unpaired card
// and the forget dialog.
#include "desktop/features/phone/status/paired_phone_view.h"

#include "desktop/data/phone/link/phone_link_names.h"
#include "desktop/features/phone/help/phone_help.h"
#include "desktop/features/phone/pairing/pairing_art.h"
#include "desktop/features/phone/pairing/pairing_view.h"
#include "desktop/features/phone/parts/named_text.h"
#include "desktop/features/phone/parts/phone_bands.h"
#include "desktop/features/phone/parts/phone_copy.h"
#include "desktop/features/phone/parts/phone_focus.h"
#include "desktop/features/phone/parts/phone_job_lines.h"
#include "desktop/features/phone/status/phone_status_views.h"
#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/layout/clear_layout.h"
#include "desktop/ui/kit/motion/motion_effects.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/access/vn_semantics.h"
#include "desktop/ui/kit/text/vn_text.h"
#include "desktop/ui/kit/layout/vn_wrap_layout.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/core/services/registry.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <chrono>

namespace vn::phone {

using desktoptheme::VnContext;
using desktoptheme::VnType;
using phonelink::PhoneJobView;
using phonescreen::PhoneCopy;

namespace {

constexpr int kSectionGap = 20;
constexpr int kPairedHeadingGap = 4;
constexpr int kStatusGap = 6;
constexpr qreal kDot = 8;
constexpr int kArtWidth = 260;
constexpr int kArtGap = 24;
constexpr int kPairedButtonsApart = 12;
constexpr int kRowPadY = 8;
constexpr int kRowGap = 12;
constexpr int kCardPad = 24;
constexpr int kCardGap = 12;
constexpr qreal kCardRadius = 16;
constexpr int kDialogGap = 12;
constexpr auto kShimmerPeriod = std::chrono::seconds(2);

// The colour is fixed when the dot is made. A phone that connects or goes away gets a new dot,
// because the connected flag is part of the comparison in rebuildHeading.
class StatusDot final : public QWidget {
 public:
  StatusDot(bool connected, QWidget* parent) : QWidget(parent), connected_(connected) {
    setFixedSize(static_cast<int>(kDot), static_cast<int>(kDot));
    kit::excludeSemantics(this);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& palette = VnContext::vn(this);
    p.setPen(Qt::NoPen);
    p.setBrush(connected_ ? palette.success : palette.textDisabled);
    p.drawEllipse(QRectF(rect()));
  }

 private:
  bool connected_;
};

// A child with space below it.
QWidget* spaced(QWidget* child, int below, QWidget* parent) {
  // The gap is a margin of the box, so hiding or replacing the box removes it together with the
  // child.
  auto* box = new QWidget(parent);
  auto* l = new QVBoxLayout(box);
  l->setContentsMargins(0, 0, 0, below);
  child->setParent(box);
  // setParent() hides a widget, so the child has to be shown again here. This also shows a child
  // that was hidden on purpose, so its visibility must be set after this call.
  child->show();
  l->addWidget(child);
  return box;
}

}  // namespace

// ---- job lines

PhoneJobLines::PhoneJobLines(std::function<void(QString)> stop, StopFocus stopFocus, QWidget* parent)
    : QWidget(parent), stop_(std::move(stop)), stopFocus_(std::move(stopFocus)), column_(new QVBoxLayout(this)) {
  setObjectName(QStringLiteral("phone-jobs"));
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
}

// Builds the parts a row keeps for its whole life, without text and without a Stop button; setJobs
// fills these in and puts the row into the column.
PhoneJobLines::Row PhoneJobLines::makeRow(const QString& jobId) {
  const auto& palette = VnContext::vn(this);
  const VnType type(palette);
  Row r;
  r.row = new QWidget(this);
  r.row->setObjectName(QStringLiteral("phone-job-") + jobId);
  kit::setSemanticRole(r.row, QAccessible::ListItem);
  auto* line = new QHBoxLayout(r.row);
  line->setContentsMargins(0, kRowPadY, 0, kRowPadY);
  line->setSpacing(kRowGap);
  r.text = new NamedText({}, type.body(), r.row);
  // A book's title from a phone is cut to the row, so the Stop button keeps its place.
  r.text->setOneLine(true);
  r.shimmer = new kit::ShimmerText(r.text, palette.textSecondary, palette.accent, kShimmerPeriod,
                                   kit::ShimmerStrength::strong, r.row);
  line->addWidget(r.shimmer, 1, Qt::AlignVCenter);
  return r;
}

// Updates by job id instead of rebuilding, so a row that stays keeps its widgets and the focus on
// its Stop button. With rows A and B and new jobs B and C, B is taken out of rows_ and reused, C
// is made, and A, left behind in rows_, is deleted at the end. Ids must be unique within the list.
void PhoneJobLines::setJobs(const std::vector<PhoneJobView>& jobs, const std::vector<PhoneJobView>& all,
                            const QDateTime& now, const QDateTime& pairedAt) {
  QMap<QString, Row> kept;
  // Empties the layout but leaves the row widgets alive. Adding them again below in the order of
  // `jobs` is what moves a row whose place changed.
  kit::clearLayout(column_, kit::LayoutWidgets::keep);
  for (const PhoneJobView& job : jobs) {
    Row r = rows_.contains(job.jobId) ? rows_.take(job.jobId) : makeRow(job.jobId);
    const phonescreen::NamedLine line = phonescreen::phoneJobLine(job);
    r.text->setLine(line);
    r.row->setAccessibleName(line.text());
    r.shimmer->setWorking(job.state == sync::WireJobState::processing);
    // Asked against the whole list, since a job filtered out of `jobs` can still be the one that
    // makes a failure old news. No rule counts as not stoppable.
    const auto rule = phoneJobLineFor(job, all, now, pairedAt);
    const bool stoppable = rule && rule->stoppable;
    // The button changes only when the answer does: a processing job that fails loses it, while a
    // job that stays stoppable keeps the same button through every refresh.
    if (stoppable && !r.stop) {
      r.stop = new kit::VnTextButton(PhoneCopy::stop, r.row);
      r.stop->setObjectName(QStringLiteral("phone-job-stop-") + job.jobId);
      // Copied by value, because `job` refers to the caller's list, which need not live until the
      // button is pressed.
      const QString id = job.jobId;
      r.stop->setOnPressed([this, id] { stop_(id); });
      static_cast<QHBoxLayout*>(r.row->layout())->addWidget(r.stop, 0, Qt::AlignVCenter);
    } else if (!stoppable && r.stop) {
      // Deleting the widget also takes it out of the row's layout. The pointer must be cleared, as
      // the Row is kept and the next pass tests it.
      delete r.stop;
      r.stop = nullptr;
    }
    if (r.stop) stopFocus_(job.jobId).attach(r.stop);
    column_->addWidget(r.row);
    // A child made after its parent is on screen stays hidden until it is shown explicitly.
    r.row->show();
    kept.insert(job.jobId, r);
  }
  // By now rows_ holds just the rows whose job is not in the new list. Deleting a row deletes the
  // widgets inside it too.
  for (const Row& gone : rows_) delete gone.row;
  rows_ = kept;
  setVisible(!rows_.isEmpty());
}

// ---- pull phones

QWidget* makePullPhonesList(const std::vector<phonelink::PullPhone>& phones, std::function<void(QString)> remove,
                            QWidget* parent) {
  // No heading without rows. The caller has to handle the null, as rebuildSections does by
  // clearing its section.
  if (phones.empty()) return nullptr;
  const VnType type(VnContext::vn(parent));
  auto* list = new QWidget(parent);
  list->setObjectName(QStringLiteral("pull-phones"));
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(kit::makeStyledLabel(PhoneCopy::phonesThatGetBooks, type.bodyStrong(), list));
  for (const phonelink::PullPhone& phone : phones) {
    auto* row = new DividedBox(DividedBox::Edge::bottom, list);
    row->setObjectName(QStringLiteral("pull-phone-") + phone.phoneId);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, kRowPadY, 0, kRowPadY + 1);
    line->setSpacing(kRowGap);
    line->addWidget(new kit::VnEllipsisText(phonelink::stripDisplayControls(phone.name), type.body(), row), 1);
    auto* button = new kit::VnTextButton(PhoneCopy::remove, row);
    button->setObjectName(QStringLiteral("pull-phone-remove-") + phone.phoneId);
    const QString id = phone.phoneId;
    button->setOnPressed([remove, id] { remove(id); });
    line->addWidget(button, 0, Qt::AlignVCenter);
    column->addWidget(row);
  }
  return list;
}

// ---- the paired card

PairedPhoneView::PairedPhoneView(services::Registry& registry, PairedPhoneInputs inputs, FocusNode& pairFocus,
                                 FocusNode& undoFocus, PairedPhoneActions actions, QWidget* parent)
    : QWidget(parent),
      registry_(registry),
      inputs_(std::move(inputs)),
      pairFocus_(pairFocus),
      undoFocus_(undoFocus),
      actions_(std::move(actions)) {
  setObjectName(QStringLiteral("phone-paired"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The Sections are slots that fix the order from top to bottom. The rebuild functions fill or
  // clear them later, so a band that appears does not need to find its place.
  heading_ = new Section(this);
  column->addWidget(heading_);
  column->addSpacing(kSectionGap);
  firewallBand_ = new Section(this);
  column->addWidget(firewallBand_);
  jobsHost_ = new Section(this);
  jobs_ = new PhoneJobLines(actions_.stop, actions_.stopFocus, jobsHost_);
  jobsHost_->set(spaced(jobs_, kSectionGap, jobsHost_));
  column->addWidget(jobsHost_);
  undoBand_ = new Section(this);
  column->addWidget(undoBand_);

  auto* buttons = new QWidget(this);
  auto* wrap = new kit::VnWrapLayout(kPairedButtonsApart, kPairedButtonsApart, buttons);
  wrap->setContentsMargins(0, 0, 0, kSectionGap);
  auto* pair = new kit::VnSecondaryButton(PhoneCopy::pairAPhone, buttons);
  pair->setObjectName(QStringLiteral("phone-pair-different"));
  pair->setAction(actions_.pairAgain);
  // The node belongs to the caller and is held here by reference, so it has to outlive this view.
  // The same goes for undoFocus_.
  pairFocus_.attach(pair);
  wrap->addWidget(pair);
  auto* forget = new kit::VnSecondaryButton(PhoneCopy::forgetThisPhone, buttons);
  forget->setObjectName(QStringLiteral("phone-forget"));
  forget->setDanger(true);
  forget->setAction(actions_.forget);
  wrap->addWidget(forget);
  column->addWidget(buttons);

  pulls_ = new Section(this);
  column->addWidget(pulls_);
  address_ = new Section(this);
  column->addWidget(address_);
  help_ = new PhoneHelp(registry_, false, nullptr, this);
  column->addWidget(help_);
  column->addStretch(1);
  // These calls must come last, as they write to the Sections and to jobs_ made above. Both read
  // state.paired without a test, so the inputs need a paired phone from the start.
  rebuildHeading();
  rebuildSections();
}

// Suits frequent calls that only move `now`: the heading keeps its widgets when nothing it shows
// differs, and job rows are updated in place. The new state must still have a paired phone.
void PairedPhoneView::setInputs(PairedPhoneInputs inputs) {
  inputs_ = std::move(inputs);
  rebuildHeading();
  rebuildSections();
}

void PairedPhoneView::rebuildHeading() {
  const phonelink::PairedPhoneSummary& phone = *inputs_.state.paired;
  const bool connected = phoneConnected(phone, inputs_.now);
  const QString status = !phone.lastSeen ? QString()
                         : connected     ? PhoneCopy::connectedNow
                                         : PhoneCopy::lastSeen(*phone.lastSeen, inputs_.now);
  const std::optional<QString> platformText =
      phone.platform.isEmpty() ? std::nullopt : std::optional<QString>(phone.platform);
  const QString meta = PhoneCopy::pairedMeta(platformText, phone.pairedAt);
  const bool wide = width() >= kArtFrom;
  // Every input the block displays has to be in this tuple, or a change of it would not reach the
  // screen. It holds `wide` rather than the width itself: going from 599 to 600 px rebuilds the
  // heading, going from 700 to 800 px does not.
  const auto shown = std::make_tuple(phone.name, status, connected, meta, wide);
  if (headingShown_ == shown) return;
  headingShown_ = shown;

  const auto& palette = VnContext::vn(this);
  const VnType type(palette);
  auto* block = new QWidget(heading_);
  auto* row = new QHBoxLayout(block);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(kArtGap);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(kPairedHeadingGap);
  texts->addWidget(kit::makeStyledLabel(PhoneCopy::pairedPhone, type.caption(), block));
  auto* name = kit::makeStyledLabel(phone.name, type.h1(), block, true);
  name->setObjectName(QStringLiteral("phone-paired-name"));
  texts->addWidget(name);
  texts->addWidget(new InkUnderline(block));
  if (phone.lastSeen) {
    auto* line = new QWidget(block);
    line->setObjectName(QStringLiteral("phone-status"));
    line->setAccessibleName(status);
    auto* l = new QHBoxLayout(line);
    l->setContentsMargins(0, kStatusGap, 0, 0);
    l->setSpacing(kStatusGap);
    l->addWidget(new StatusDot(connected, line), 0, Qt::AlignVCenter);
    l->addWidget(kit::makeStyledLabel(status, type.body(), line), 0, Qt::AlignVCenter);
    l->addStretch(1);
    texts->addWidget(line);
  }
  texts->addWidget(kit::makeStyledLabel(meta, type.helper(), block));
  row->addLayout(texts, 1);
  if (wide) row->addWidget(new PairingArt(PairingScene::success, kArtWidth, block), 0, Qt::AlignTop);
  heading_->set(block);
}

// Apart from the job lines, each block remembers the values its section was built from and builds
// new content only when they differ. Rebuilding on every refresh would destroy a button while it
// has the keyboard focus or is being pressed.
void PairedPhoneView::rebuildSections() {
  const phonelink::PhoneLinkState& state = inputs_.state;
  const phonelink::PairedPhoneSummary& phone = *state.paired;
  const bool connected = phoneConnected(phone, inputs_.now);
  // A phone seen within the connected window hides the band even when the verdict is blocked. The
  // busy flag is part of the pair because the band is built from it, so a change of it needs a new
  // band.
  const std::pair<bool, bool> fw{!connected && inputs_.firewall.status.verdict == firewall::FirewallVerdict::blocked,
                                 inputs_.firewall.busy};
  if (firewallShown_ != fw) {
    firewallShown_ = fw;
    firewallBand_->set(fw.first ? spaced(makeFirewallBand(registry_, fw.second, actions_.allowFirewall, firewallBand_), kSectionGap,
                                         firewallBand_)
                                : nullptr);
  }

  jobs_->setJobs(visiblePhoneJobs(state.jobs, inputs_.now, phone.pairedAt), state.jobs, inputs_.now, phone.pairedAt);
  // isVisibleTo reads the flag set by setJobs without asking whether the pane itself is on screen;
  // isVisible() would be false while the pane is hidden and would wrongly hide the lines. Hiding
  // the host also removes the gap below them.
  jobsHost_->setVisible(jobs_->isVisibleTo(jobsHost_));

  // The name is the key, not just the flag, because the band's text contains it: the same name
  // keeps its Undo button and focus, another name gets a new band.
  const std::optional<QString> undo = inputs_.undoVisible ? std::optional(phone.name) : std::nullopt;
  if (undoShown_ != undo) {
    undoShown_ = undo;
    QWidget* band = nullptr;
    if (undo) {
      const VnType type(VnContext::vn(this));
      auto* text = new NamedText(PhoneCopy::pairedJustNow(*undo), type.body(), undoBand_);
      auto* question = kit::makeStyledLabel(PhoneCopy::notYourPhone, type.body(), undoBand_);
      auto* button = new kit::VnTextButton(PhoneCopy::undo, undoBand_);
      button->setObjectName(QStringLiteral("phone-undo"));
      button->setOnPressed(actions_.undo);
      undoFocus_.attach(button);
      auto* inner = new PhoneBand(text, {}, true, {question, button}, undoBand_);
      inner->setObjectName(QStringLiteral("phone-undo-band"));
      band = spaced(inner, kSectionGap, undoBand_);
    } else {
      // The button is about to go with the band, so the node lets go of it before the section is
      // set to null.
      undoFocus_.detach();
    }
    undoBand_->set(band);
  }

  if (pullsShown_ != state.pullPhones) {
    pullsShown_ = state.pullPhones;
    QWidget* list = makePullPhonesList(state.pullPhones, actions_.removePullPhone, pulls_);
    pulls_->set(list ? spaced(list, kSectionGap, pulls_) : nullptr);
  }

  const auto address = std::make_tuple(state.host, state.port, inputs_.firewall.status.category);
  if (addressShown_ != address) {
    addressShown_ = address;
    QWidget* section = nullptr;
    // The row needs both parts, and the port is dereferenced below, so a missing host or port
    // clears the section.
    if (state.host && state.port) {
      auto* box = new DividedBox(DividedBox::Edge::top, address_);
      box->setObjectName(QStringLiteral("phone-paired-address"));
      auto* l = new QVBoxLayout(box);
      l->setContentsMargins(0, 1, 0, 0);
      l->addWidget(makeNetworkAddressRow(state.host, *state.port, inputs_.firewall.status.category, actions_.copyAddress,
                                         false, true, box));
      section = spaced(box, kSectionGap, address_);
    }
    address_->set(section);
  }
}

// Only the heading depends on the width. This runs for each step of a window drag, which stays
// cheap because rebuildHeading returns early unless the kArtFrom limit is crossed.
void PairedPhoneView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  rebuildHeading();
}

// ---- the unpaired card

UnpairedPhoneView::UnpairedPhoneView(services::Registry& registry, FocusNode& pairFocus, std::function<void()> pair,
                                     QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("phone-unpaired"));
  const auto& palette = VnContext::vn(parent);
  const VnType type(palette);
  const platform::VnPlatform platform = registry.read(platform::vnPlatformProvider);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kCardPad, kCardPad, kCardPad, kCardPad);
  row->setSpacing(kArtGap);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(kCardGap);
  texts->addWidget(kit::makeStyledLabel(PhoneCopy::pairYourPhone, type.bodyLargeStrong(), this));
  texts->addWidget(kit::makeStyledLabel(PhoneCopy::unpairedBody(platform), type.body(), this, true));
  auto* button = new kit::VnPrimaryButton(PhoneCopy::pairAPhone, this);
  button->setObjectName(QStringLiteral("phone-pair"));
  button->setAction(std::move(pair));
  pairFocus.attach(button);
  texts->addWidget(button, 0, Qt::AlignLeft);
  texts->addWidget(kit::makeStyledLabel(PhoneCopy::getTheApp(), type.helper(), this, true));
  texts->addStretch(1);
  row->addLayout(texts, 1);
  art_ = new PairingArt(PairingScene::hero, kArtWidth, this);
  row->addWidget(art_, 0, Qt::AlignVCenter);
}

void UnpairedPhoneView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  kit::drawBox(p, QRectF(rect()), kCardRadius, VnContext::vn(this).accentTint);
}

void UnpairedPhoneView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Uses the paired card's limit, so both cards change at the same width. Here the picture exists
  // all the time and is only hidden at 599 px and shown at 600 px.
  art_->setVisible(width() >= PairedPhoneView::kArtFrom);
}

// ---- the forget dialog

ForgetPhoneDialog::ForgetPhoneDialog(const QString& phoneName, platform::VnPlatform platform, QWidget* parent)
    : LibraryDialog<bool>(parent) {
  const VnType type(VnContext::vn(parent));
  auto* cancel = new kit::VnSecondaryButton(PhoneCopy::cancel);
  cancel->setObjectName(QStringLiteral("phone-forget-cancel"));
  cancel->setAction([this] { close(false); });
  cancel_ = cancel;
  auto* forget = new kit::VnSecondaryButton(PhoneCopy::forget);
  forget->setObjectName(QStringLiteral("phone-forget-confirm"));
  forget->setDanger(true);
  forget->setAction([this] { close(true); });
  auto* body = new NamedText(PhoneCopy::forgetBody(phoneName, platform), type.body(), this);
  body->setContentsMargins(0, kDialogGap, 0, 0);
  auto* frame = new libraryscreen::LibraryDialogFrame(PhoneCopy::forgetTitle(phoneName), {body}, {cancel, forget}, this);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(frame);
  setObjectName(QStringLiteral("phone-forget-dialog"));
  setMaximumWidth(kMaxWidth);
}

void ForgetPhoneDialog::keyPressEvent(QKeyEvent* event) {
  // Escape ends the dialog with no answer, which is distinct from the false of Cancel, so the
  // caller can tell three outcomes apart. Accepting the event and returning keeps the key from the
  // base class and the parent widgets.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    close(std::nullopt);
    return;
  }
  LibraryDialog<bool>::keyPressEvent(event);
}

void ForgetPhoneDialog::showEvent(QShowEvent* event) {
  LibraryDialog<bool>::showEvent(event);
  // Cancel takes the focus on each show, so a key pressed without looking does not land on Forget.
  cancel_->setFocus(Qt::OtherFocusReason);
}

}  // namespace vn::phone
