// Day headings, clock times, plain texts and channel icons of the inbox.
#include "desktop/features/notifications/notification_log_format.h"

#include "desktop/ui/kit/paint/vn_drawn_icons.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <algorithm>

namespace vn::notifications {

namespace {

// Turns the raw fields of a log entry into what the inbox shows. Dates and times are written in
// one fixed US English locale, whatever the system's locale, and by local time. Texts are filtered
// code point by code point and then tidied by three replacements whose order matters. Icons take
// two steps: the channel's name picks a ChannelIcon, and paintChannelIcon draws it from points of
// a unit square, so one set of numbers serves every size.
const QLocale& english() {
  static const QLocale locale(QLocale::English, QLocale::UnitedStates);
  return locale;
}

bool dropped(char32_t c) {
  // The first range also takes in skin tones and the letter pairs of country flags. The joiner and
  // the variation selector go too, or they would stay behind as invisible characters once their
  // emoji is gone.
  return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) || (c >= 0x2B00 && c <= 0x2BFF) ||
         c == 0x200D || c == 0xFE0F;
}

QPen stroke(const QColor& color, qreal side) {
  // The pen is 9% of the side but at least 1.2 wide: a side of 18 gives 1.62, while a side of 12
  // would give 1.08 and gets 1.2.
  QPen pen(color, std::max<qreal>(1.2, side * 0.09));
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

// Points of a unit square (0..1) placed in `s`.
QPointF at(const QRectF& s, qreal x, qreal y) { return {s.left() + s.width() * x, s.top() + s.height() * y}; }

// The inset of a tenth leaves room for the outer half of the stroke. The width serves for both
// directions because `s` is square here.
void circleOutline(QPainter& p, const QRectF& s) { p.drawEllipse(s.adjusted(s.width() * 0.1, s.width() * 0.1, -s.width() * 0.1, -s.width() * 0.1)); }

}  // namespace

QString dayHeading(const QDateTime& firedAt, const QDateTime& now) {
  const QDate fired = firedAt.toLocalTime().date();
  const QDate today = now.toLocalTime().date();
  // Counts calendar days, not spans of 24 hours: an entry from 23:50 seen at 00:10 is already
  // "Yesterday". A date in the future gives a negative count and falls through to the written
  // date.
  const qint64 days = fired.daysTo(today);
  if (days == 0) return QStringLiteral("Today");
  if (days == 1) return QStringLiteral("Yesterday");
  if (fired.year() == today.year()) return english().toString(fired, QStringLiteral("ddd, MMM d"));
  return english().toString(fired, QStringLiteral("ddd, MMM d, yyyy"));
}

QString clockTime(const QDateTime& firedAt) {
  QString text = english().toString(firedAt.toLocalTime().time(), QStringLiteral("h:mm AP"));
  text.replace(QStringLiteral("AM"), QStringLiteral("am"));
  text.replace(QStringLiteral("PM"), QStringLiteral("pm"));
  return text;
}

QString plainNotificationText(const QString& text) {
  QString kept;
  // UTF-32 gives each emoji as one code point. Walking the QString itself would meet surrogate
  // halves, which match none of the ranges in dropped().
  for (const char32_t c : text.toUcs4()) {
    if (dropped(c)) continue;
    if (c == 0x2014) {
      kept += u',';
      continue;
    }
    kept += QString::fromUcs4(&c, 1);
  }
  static const QRegularExpression spaceBeforeComma(QStringLiteral("\\s+,"));
  static const QRegularExpression repeatedCommas(QStringLiteral(",\\s*,+"));
  static const QRegularExpression runOfBlanks(QStringLiteral("[ \\t]{2,}"));
  // Blanks before commas must go before the commas are merged: "a, , , b" becomes "a,,, b" and
  // then "a, b". Merged first, it would end as "a,, b".
  kept.replace(spaceBeforeComma, QStringLiteral(","));
  kept.replace(repeatedCommas, QStringLiteral(","));
  // A dropped emoji between two words leaves two blanks, which become one here. Line breaks are
  // not matched, so they survive this step.
  kept.replace(runOfBlanks, QStringLiteral(" "));
  return kept.trimmed();
}

ChannelIcon channelIcon(const QString& channel) {
  struct Entry {
    const char* channel;
    ChannelIcon icon;
  };
  static constexpr Entry kIcons[] = {
      {"milestone", ChannelIcon::rosette},         {"streak", ChannelIcon::flame},
      {"inactivity", ChannelIcon::hourglass},      {"unplayed_import", ChannelIcon::book},
      {"reading_reminder", ChannelIcon::alarmClock}, {"goals", ChannelIcon::flag},
      {"engagement", ChannelIcon::sparkles},       {"transcription", ChannelIcon::quotation},
      {"model_download", ChannelIcon::downloadCircle}, {"comprehension", ChannelIcon::questionCircle},
      {"library", ChannelIcon::libraryAdd},
  };
  // The comparison is exact, case included; a channel that is not in the table gets the bell.
  for (const Entry& e : kIcons) {
    if (channel == QLatin1String(e.channel)) return e.icon;
  }
  return ChannelIcon::bell;
}

void paintChannelIcon(QPainter& p, ChannelIcon icon, const QRectF& box, const QColor& color) {
  const qreal side = std::min(box.width(), box.height());
  // The largest square centred in the box, so the icon is never stretched: a box 36 wide and 18
  // high gives a square of 18 that starts 9 in from the left.
  const QRectF s(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(stroke(color, side));
  p.setBrush(Qt::NoBrush);
  // There is no default on purpose of coverage: each ChannelIcon has its case, and a compiler that
  // checks switches can point out a new one that lacks it.
  switch (icon) {
    case ChannelIcon::rosette:
      kit::paintIcon(p, kit::icons::rosette, s, side, color);
      break;
    case ChannelIcon::flame: {
      QPainterPath flame;
      flame.moveTo(at(s, 0.5, 0.06));
      flame.cubicTo(at(s, 0.62, 0.3), at(s, 0.86, 0.42), at(s, 0.8, 0.68));
      flame.cubicTo(at(s, 0.74, 0.92), at(s, 0.26, 0.92), at(s, 0.2, 0.68));
      flame.cubicTo(at(s, 0.16, 0.5), at(s, 0.34, 0.4), at(s, 0.5, 0.06));
      p.drawPath(flame);
      QPainterPath core;
      core.moveTo(at(s, 0.5, 0.52));
      core.cubicTo(at(s, 0.6, 0.64), at(s, 0.62, 0.82), at(s, 0.5, 0.84));
      core.cubicTo(at(s, 0.38, 0.82), at(s, 0.4, 0.64), at(s, 0.5, 0.52));
      p.drawPath(core);
      break;
    }
    case ChannelIcon::hourglass: {
      p.drawLine(at(s, 0.22, 0.08), at(s, 0.78, 0.08));
      p.drawLine(at(s, 0.22, 0.92), at(s, 0.78, 0.92));
      // Two crossing diagonals between the bars form the upper and the lower bulb.
      QPainterPath glass;
      glass.moveTo(at(s, 0.28, 0.08));
      glass.lineTo(at(s, 0.72, 0.92));
      glass.moveTo(at(s, 0.72, 0.08));
      glass.lineTo(at(s, 0.28, 0.92));
      p.drawPath(glass);
      break;
    }
    case ChannelIcon::book: {
      QPainterPath pages;
      pages.moveTo(at(s, 0.5, 0.24));
      pages.cubicTo(at(s, 0.36, 0.14), at(s, 0.2, 0.14), at(s, 0.08, 0.2));
      pages.lineTo(at(s, 0.08, 0.82));
      pages.cubicTo(at(s, 0.2, 0.76), at(s, 0.36, 0.76), at(s, 0.5, 0.86));
      pages.cubicTo(at(s, 0.64, 0.76), at(s, 0.8, 0.76), at(s, 0.92, 0.82));
      pages.lineTo(at(s, 0.92, 0.2));
      pages.cubicTo(at(s, 0.8, 0.14), at(s, 0.64, 0.14), at(s, 0.5, 0.24));
      // The outline is back at the top middle here; this last line draws the spine down from it.
      pages.lineTo(at(s, 0.5, 0.86));
      p.drawPath(pages);
      break;
    }
    case ChannelIcon::alarmClock: {
      p.drawEllipse(QRectF(at(s, 0.16, 0.2), at(s, 0.84, 0.88)));
      p.drawLine(at(s, 0.5, 0.54), at(s, 0.5, 0.36));
      p.drawLine(at(s, 0.5, 0.54), at(s, 0.64, 0.62));
      p.drawLine(at(s, 0.1, 0.22), at(s, 0.24, 0.08));
      p.drawLine(at(s, 0.9, 0.22), at(s, 0.76, 0.08));
      break;
    }
    case ChannelIcon::flag: {
      p.drawLine(at(s, 0.22, 0.06), at(s, 0.22, 0.94));
      QPainterPath cloth;
      cloth.moveTo(at(s, 0.22, 0.1));
      cloth.cubicTo(at(s, 0.42, 0.02), at(s, 0.56, 0.22), at(s, 0.82, 0.12));
      cloth.lineTo(at(s, 0.82, 0.54));
      cloth.cubicTo(at(s, 0.56, 0.64), at(s, 0.42, 0.44), at(s, 0.22, 0.52));
      p.drawPath(cloth);
      break;
    }
    case ChannelIcon::sparkles: {
      // Filled shapes go without the pen, which would otherwise widen them by half a stroke on
      // each side.
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawPath(kit::starPath(QRectF(at(s, 0.08, 0.16), at(s, 0.68, 0.76)), 4, 0.32));
      p.drawPath(kit::starPath(QRectF(at(s, 0.6, 0.04), at(s, 0.92, 0.36)), 4, 0.32));
      p.drawPath(kit::starPath(QRectF(at(s, 0.62, 0.62), at(s, 0.9, 0.9)), 4, 0.32));
      break;
    }
    case ChannelIcon::quotation: {
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      for (const qreal x : {0.18, 0.54}) {
        p.drawEllipse(QRectF(at(s, x, 0.3), at(s, x + 0.26, 0.56)));
        QPainterPath tail;
        tail.moveTo(at(s, x + 0.26, 0.44));
        tail.cubicTo(at(s, x + 0.26, 0.66), at(s, x + 0.14, 0.76), at(s, x + 0.02, 0.78));
        tail.lineTo(at(s, x + 0.04, 0.7));
        tail.cubicTo(at(s, x + 0.12, 0.66), at(s, x + 0.16, 0.58), at(s, x + 0.14, 0.5));
        tail.closeSubpath();
        p.drawPath(tail);
      }
      break;
    }
    case ChannelIcon::downloadCircle: {
      circleOutline(p, s);
      p.drawLine(at(s, 0.5, 0.28), at(s, 0.5, 0.7));
      p.drawLine(at(s, 0.34, 0.54), at(s, 0.5, 0.7));
      p.drawLine(at(s, 0.66, 0.54), at(s, 0.5, 0.7));
      break;
    }
    case ChannelIcon::questionCircle: {
      circleOutline(p, s);
      QPainterPath hook;
      hook.moveTo(at(s, 0.38, 0.38));
      hook.cubicTo(at(s, 0.38, 0.24), at(s, 0.62, 0.24), at(s, 0.62, 0.38));
      hook.cubicTo(at(s, 0.62, 0.5), at(s, 0.5, 0.5), at(s, 0.5, 0.6));
      p.drawPath(hook);
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawEllipse(at(s, 0.5, 0.72), side * 0.05, side * 0.05);
      break;
    }
    case ChannelIcon::libraryAdd: {
      p.drawRoundedRect(QRectF(at(s, 0.08, 0.24), at(s, 0.72, 0.92)), side * 0.08, side * 0.08);
      // Only the top and right edges of the rear card are drawn, as the front card would hide the
      // rest. The plus is centred on the front card, at 0.4 across and 0.58 down.
      QPainterPath back;
      back.moveTo(at(s, 0.28, 0.08));
      back.lineTo(at(s, 0.92, 0.08));
      back.lineTo(at(s, 0.92, 0.72));
      p.drawPath(back);
      p.drawLine(at(s, 0.4, 0.42), at(s, 0.4, 0.74));
      p.drawLine(at(s, 0.24, 0.58), at(s, 0.56, 0.58));
      break;
    }
    case ChannelIcon::bell:
      kit::paintIcon(p, kit::icons::bell, s, side, color);
      break;
  }
  // Undoes the pen, brush and antialiasing set above, so the caller's painter comes back as it
  // was.
  p.restore();
}

}  // namespace vn::notifications
