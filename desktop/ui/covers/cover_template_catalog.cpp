// The twelve cover templates.
#include "desktop/ui/covers/cover_template_catalog.h"

namespace vn::covers {
namespace {

CoverTemplate make(const char* id, const char* name, const char* description, double top, double bottom,
                   CoverTextTone tone) {
  const QString sid = QString::fromLatin1(id);
  return {sid, QStringLiteral("assets/covers/%1.svg").arg(sid), QString::fromUtf8(name), QString::fromUtf8(description),
          top, bottom, tone};
}

}  // namespace

const std::vector<CoverTemplate>& CoverTemplateCatalog::all() {
  using enum CoverTextTone;
  static const std::vector<CoverTemplate> templates = {
      make("aurora_mesh", "Aurora mesh", "Soft light folding over pale sky", 0.58, 0.96, dark),
      make("deep_current", "Deep current", "Slow waves in deep water", 0.56, 0.96, light),
      make("ember_grid", "Ember grid", "A warm horizon over a glowing grid", 0.12, 0.46, light),
      make("glass_garden", "Glass garden", "Leaves behind frosted glass", 0.56, 0.96, dark),
      make("signal_bloom", "Signal bloom", "Rings opening in the dusk", 0.10, 0.44, light),
      make("meadow_glow", "Meadow glow", "Hills in late summer light", 0.58, 0.96, dark),
      make("pixel_rose", "Pixel rose", "A rose built of small squares", 0.56, 0.94, light),
      make("wildflower_lake", "Wildflower lake", "Petals drifting on a still lake", 0.08, 0.42, dark),
      make("cosmos_ring", "Cosmos ring", "Orbits around a violet star", 0.60, 0.96, light),
      make("starfield_trail", "Starfield trail", "A comet crossing the night", 0.12, 0.46, light),
      make("golden_orbit", "Golden orbit", "Gold rings in morning haze", 0.58, 0.96, dark),
      make("quiet_hill", "Quiet hill", "A hillside under an even sky", 0.10, 0.44, dark),
  };
  return templates;
}

std::optional<CoverTemplate> CoverTemplateCatalog::fromStorage(const QString& id) {
  if (id.trimmed().isEmpty()) return std::nullopt;
  for (const CoverTemplate& t : all())
    if (t.id == id) return t;
  return std::nullopt;
}

const CoverTemplate& CoverTemplateCatalog::fallbackFor(const QString& title) {
  long long sum = 0;
  for (QChar c : title.trimmed()) sum += c.unicode();
  return all()[static_cast<size_t>(((sum % 4) + 4) % 4)];
}

}  // namespace vn::covers
