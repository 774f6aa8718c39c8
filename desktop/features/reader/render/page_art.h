// What lies under and around the reader's text: the paper of a page (flat,
// or the true-paper tile with falloff and toned edges), the gutter, the book's
// shadow and sheet stacks, the page's text with its running head and folio,
// the cached one-word painters every view draws words with, and the recorded
// picture of a whole page.
#pragma once

#include "desktop/features/reading/typeset/page_geometry.h"
#include "desktop/features/reading/typeset/reader_theme.h"
#include "desktop/features/reading/typeset/reader_typography.h"
#include "shared/core/services/async_value.h"

#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QStaticText>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vn::reader {

inline constexpr char kPaperTileAsset[] = "assets/reader/true_paper_tile.png";

// The true-paper tile, loaded once per process; an error when it cannot be read.
extern const services::NotifierProvider<services::FutureNotifier<QImage>> truePaperTileProvider;

struct PageArtSpec {
  PageFrame frame;
  std::optional<TsPage> page;  // none for a blank page past the text
  ReaderPalette palette = ReaderPalette::of(ReaderTheme::dark);
  double lineHeight = 0;
  QString folio;                     // empty for a blank page
  std::optional<QString> runningHead;
  std::optional<QImage> tile;
  int seed = 0;
  double tileScale = 1;
};

// Cached single-line painters of words in one style, and of their soft bleed.
class WordPainter {
 public:
  // `lineHeight` is the box each word is centred in vertically.
  WordPainter(theme::VnTextStyle style, double lineHeight, std::optional<theme::VnTextStyle> bleed = std::nullopt,
              double bleedSigma = 0);
  // Draws `word` with the top-left of its line box at `at`.
  void paint(QPainter& p, const QString& word, QPointF at, double letterSpacing = 0);
  void dispose();
  // The key of a word in the caches: the word, or "<spacing>|<word>".
  static QString keyOf(const QString& word, double letterSpacing);
  int cachedCount() const { return int(base_.size() + bleeds_.size()); }

 private:
  struct Entry {
    QStaticText text;
    QFont font;
  };
  struct Bleed {
    QImage image;
    QPointF offset;
  };
  const Entry& entry(const QString& key, const QString& word, double letterSpacing);
  const Bleed& bleed(const QString& key, const QString& word, double letterSpacing, qreal dpr);
  QFont fontFor(const theme::VnTextStyle& style, double letterSpacing) const;
  double topInset(const QFont& font) const;

  theme::VnTextStyle style_;
  double lineHeight_;
  std::optional<theme::VnTextStyle> bleedStyle_;
  double bleedSigma_;
  std::map<QString, Entry> base_;
  std::map<QString, Bleed> bleeds_;
};

// The painters and styles of one layout of a reader view.
class PageInk {
 public:
  PageInk(const ReaderFontStyle& body, const ReaderFontStyle& heading, const ReaderPalette& palette, double lineHeight);
  WordPainter& body() { return body_; }
  WordPainter& heading() { return heading_; }
  const theme::VnTextStyle& runningHeadStyle() const { return runningHead_; }
  const theme::VnTextStyle& folioStyle() const { return folio_; }
  void dispose();

 private:
  WordPainter body_;
  WordPainter heading_;
  theme::VnTextStyle runningHead_;
  theme::VnTextStyle folio_;
};

// The tile's offset for a page: (389 × seed mod width, 211 × seed mod height).
QPoint tileOffset(int seed, QSize tile);
void paintPaper(QPainter& p, const QRectF& rect, const ReaderPalette& palette, int seed, PageSide side,
                const std::optional<QImage>& tile, double tileScale = 1);
// The shadow grown by 1.4 × the larger sheet count for a spread.
QRectF bookShadowRect(const std::vector<QRectF>& pages, int leftSheets, int rightSheets);
// The tint of sheet n: 0.28 + 0.015 n, plus 0.1 for odd n.
double sheetTint(int n);
void paintBookBase(QPainter& p, const std::vector<QRectF>& pages, const ReaderPalette& palette, int leftSheets,
                   int rightSheets);
void paintPageBackground(QPainter& p, const PageArtSpec& spec);
void paintPageText(QPainter& p, const PageArtSpec& spec, PageInk& ink);
// The page's background and text in page coordinates (origin at the paper's top-left).
void paintPage(QPainter& p, const PageArtSpec& spec, PageInk& ink);
QPicture recordPage(const PageArtSpec& spec, PageInk& ink);
// The page rendered into an image of its paper at `ratio` image pixels a
// logical pixel, as the page looks on screen.
QImage pageImage(const PageArtSpec& spec, PageInk& ink, qreal ratio);

}  // namespace vn::reader
