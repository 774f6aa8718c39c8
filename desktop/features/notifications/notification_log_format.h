// How a logged notification reads in the inbox: the day heading it is listed
// under, its clock time, its title and body without emoji, and the icon of
// its channel.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QRectF>
#include <QString>

class QPainter;

namespace vn::notifications {

// "Today", "Yesterday", else the date ("Mon, Mar 3"; with the year when the
// year differs: "Mon, Mar 3, 2025"), by local calendar days.
QString dayHeading(const QDateTime& firedAt, const QDateTime& now);
// "9:12 am".
QString clockTime(const QDateTime& firedAt);
// Without emoji, joiners and variation selectors; an em dash becomes a comma;
// stray spaces and repeated commas are tidied.
QString plainNotificationText(const QString& text);

enum class ChannelIcon {
  rosette,
  flame,
  hourglass,
  book,
  alarmClock,
  flag,
  sparkles,
  quotation,
  downloadCircle,
  questionCircle,
  libraryAdd,
  bell,
};
ChannelIcon channelIcon(const QString& channel);
// Draws the icon in `box` with strokes and fills of `color`.
void paintChannelIcon(QPainter& p, ChannelIcon icon, const QRectF& box, const QColor& color);

}  // namespace vn::notifications
