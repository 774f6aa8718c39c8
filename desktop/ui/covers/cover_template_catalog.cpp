// The twelve cover templates.
#include "desktop/ui/covers/cover_template_catalog.h"

namespace vn::covers {
namespace {

// Storage id and asset path are read as Latin-1, name and description as UTF-8. The asset is
// relative to the cover_templates folder, so "pro/quiet_hill.webp" becomes
// "assets/images/cover_templates/pro/quiet_hill.webp".
CoverTemplate make(CoverTemplateId id, const char* storageId, const char* asset, const char* name,
                   const char* description, double top, double bottom, CoverTextTone tone) {
  // The values fill CoverTemplate by position. The four strings share a type, so swapping two of
  // them would still compile.
  return {id,
          QString::fromLatin1(storageId),
          QStringLiteral("assets/images/cover_templates/") + QString::fromLatin1(asset),
          QString::fromUtf8(name),
          QString::fromUtf8(description),
          {top, bottom},
          tone};
}

}  // namespace

// The list is built on the first call and kept until the program ends, so references to its
// elements stay valid.
const std::vector<CoverTemplate>& CoverTemplateCatalog::all() {
  using enum CoverTextTone;
  using enum CoverTemplateId;
  // Order matters: fallbackFor indexes the first kFallbackCount entries, so moving one of them
  // changes the painting that untemplated books get. Storage ids are matched exactly, so a renamed
  // id no longer finds its template.
  static const std::vector<CoverTemplate> templates = {
      make(auroraMesh, "aurora_mesh", "aurora_mesh.jpg", "Aurora Mesh", "Pastel light with a quiet, editorial finish.",
           0.58, 0.96, dark),
      make(deepCurrent, "deep_current", "deep_current.jpg", "Deep Current",
           "A cool blue gradient with a cinematic depth.", 0.56, 0.96, light),
      make(emberGrid, "ember_grid", "ember_grid.jpg", "Ember Grid", "Warm amber edges around a dark reading zone.", 0.12,
           0.46, light),
      make(glassGarden, "glass_garden", "glass_garden.jpg", "Glass Garden", "Soft, luminous color for a lighter shelf.",
           0.56, 0.96, dark),
      make(signalBloom, "signal_bloom", "pro/signal_bloom.webp", "Signal Bloom",
           "A luminous field of symbols and colour.", 0.12, 0.52, dark),
      make(meadowGlow, "meadow_glow", "pro/meadow_glow.webp", "Meadow Glow", "A soft green horizon at golden hour.", 0.12,
           0.52, light),
      make(pixelRose, "pixel_rose", "pro/pixel_rose.webp", "Pixel Rose", "A bright rose with a digital edge.", 0.12, 0.54,
           dark),
      make(wildflowerLake, "wildflower_lake", "pro/wildflower_lake.webp", "Wildflower Lake",
           "A bright blue lake framed by wildflowers.", 0.1, 0.48, light),
      make(cosmosRing, "cosmos_ring", "pro/cosmos_ring.webp", "Cosmos Ring",
           "A skyward circle of flowers and open blue.", 0.14, 0.48, light),
      make(starfieldTrail, "starfield_trail", "pro/starfield_trail.webp", "Starfield Trail",
           "A solitary path through a field of stars.", 0.12, 0.5, light),
      make(goldenOrbit, "golden_orbit", "pro/golden_orbit.webp", "Golden Orbit", "A warm, reflective night journey.",
           0.12, 0.5, light),
      make(quietHill, "quiet_hill", "pro/quiet_hill.webp", "Quiet Hill", "A quiet figure beneath a wide summer sky.",
           0.12, 0.48, dark),
  };
  return templates;
}

std::optional<CoverTemplate> CoverTemplateCatalog::fromStorage(const std::optional<QString>& id) {
  // Trimming serves only the blank test; the comparison below uses the id as it came.
  if (!id || id->trimmed().isEmpty()) return std::nullopt;
  for (const CoverTemplate& t : all())
    if (t.storageId == *id) return t;
  return std::nullopt;
}

// "Ab" sums to 65 + 98 = 163, and 163 % 4 = 3 picks the fourth template. An empty or blank title
// sums to 0 and picks the first.
const CoverTemplate& CoverTemplateCatalog::fallbackFor(const QString& title) {
  long long sum = 0;
  // Code units are unsigned, so the sum cannot turn negative and the remainder is a valid index.
  for (QChar c : title.trimmed()) sum += c.unicode();
  return all()[static_cast<size_t>(sum % kFallbackCount)];
}

}  // namespace vn::covers
