// Text that comes from outside (a phone, a bundle, a catalogue, a file's
// tags) as the library keeps it: without the controls that draw as boxes or
// turn the text around, and cut to a length a screen can lay out.
#pragma once

#include <QString>

namespace vn::text {

// The most code points a book's title, author or other one-line text keeps.
inline constexpr int kBookLineMaxCodePoints = 500;

// The C0 controls, DEL, and the bidirectional embeddings, overrides and
// isolates (U+202A to U+202E, U+2066 to U+2069), which can reverse or hide
// the text around them. Every one is in the basic plane.
bool isOutsideControl(char32_t c);

// The text without those characters, trimmed. Tabs, line feeds and carriage
// returns (a CR LF pair counts as one) stay as tabs and line feeds in a
// text of several lines; in a one-line text each becomes a space.
QString withoutOutsideControls(const QString& text, bool multiline = false);

// At most `maxCodePoints` code points, cut at a user-perceived character's
// boundary (hard when the first one alone is longer); never a lone surrogate.
QString cutToCodePoints(const QString& text, int maxCodePoints);

// A one-line text as a book keeps it: withoutOutsideControls on one line,
// cut to kBookLineMaxCodePoints and trimmed again.
QString bookLineText(const QString& text);

}  // namespace vn::text
