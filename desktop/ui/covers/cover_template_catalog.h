// The built-in cover templates: twelve paintings with a band for the title
// and author and a text tone each, the lookup of a stored template id, and
// the fallback choice for books without one.
#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace vn::covers {

// In catalogue order.
enum class CoverTemplateId {
  auroraMesh,
  deepCurrent,
  emberGrid,
  glassGarden,
  signalBloom,
  meadowGlow,
  pixelRose,
  wildflowerLake,
  cosmosRing,
  starfieldTrail,
  goldenOrbit,
  quietHill,
};

enum class CoverTextTone { light, dark };  // light: white text; dark: 0x211B18

// The band of the painting, as fractions of its height from its top edge, in
// which the title and author may stand.
struct CoverSafeZone {
  double top = 0;
  double bottom = 1;
  bool operator==(const CoverSafeZone&) const = default;
};

struct CoverTemplate {
  CoverTemplateId id = CoverTemplateId::auroraMesh;
  QString storageId;  // the text kept in the book row, e.g. "aurora_mesh"
  QString asset;      // among the shared package's assets
  QString name;
  QString description;
  CoverSafeZone safeZone;
  CoverTextTone tone = CoverTextTone::dark;
  bool operator==(const CoverTemplate&) const = default;
};

struct CoverTemplateCatalog {
  static constexpr int kPaintingWidth = 720;
  static constexpr int kPaintingHeight = 1000;
  // The first four templates (the JPEG paintings) serve as fallbacks.
  static constexpr int kFallbackCount = 4;

  static const std::vector<CoverTemplate>& all();
  // The template whose storage id is exactly `id` (case-sensitive, not
  // trimmed); none for a missing, blank or unknown id.
  static std::optional<CoverTemplate> fromStorage(const std::optional<QString>& id);
  // One of the first four by the trimmed title's UTF-16 code-unit sum modulo 4.
  static const CoverTemplate& fallbackFor(const QString& title);
};

}  // namespace vn::covers
