// What both reader views share of "Play from here": the rectangle kept for
// the pill beside a hovered word, its label, the pill itself, and the hint a
// screen reader hears about clicking words.
#pragma once

#include "desktop/features/reading/state/reader_view.h"

#include <QPointer>
#include <QRectF>
#include <QString>

class QWidget;

namespace vn::reader {

class ReaderPill;

// Left max(word left − 8, 0), top max(word top − 40, 0), 260 × 36.
QRectF playFromHereRect(const QRectF& word);
// "Play from here, " and the playback time of the word's start.
QString playFromHereLabel(const ReaderViewData& data, int word);
// The pill for `word` at `topLeft` of `parent` (made on first use), raised;
// pressing it plays from the word.
void showPlayFromHere(QPointer<ReaderPill>& pill, QWidget* parent, const ReaderViewData& data, int word,
                      QPointF topLeft);
// What clicking a word does, for assistive technology; empty when it does nothing.
QString wordClickHint(const ReaderViewData& data);

}  // namespace vn::reader
