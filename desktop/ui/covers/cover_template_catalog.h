// The built-in cover templates: twelve paintings with a safe zone for text and
// a text tone each, and the fallback choice for books without one.
#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace vn::covers {

enum class CoverTextTone { light, dark };  // light: white text; dark: dark text

struct CoverTemplate {
  QString id;          // storage id, e.g. "aurora_mesh"
  QString assetPath;   // inside the shared package's assets
  QString displayName;
  QString description;
  double safeTop = 0;  // fractions of the painting's height
  double safeBottom = 1;
  CoverTextTone tone = CoverTextTone::dark;
  bool operator==(const CoverTemplate&) const = default;
};

struct CoverTemplateCatalog {
  static constexpr int kPaintingWidth = 720;
  static constexpr int kPaintingHeight = 1000;

  static const std::vector<CoverTemplate>& all();
  // The template with this storage id; none for a missing, blank or unknown id.
  static std::optional<CoverTemplate> fromStorage(const QString& id);
  // One of the first four by the trimmed title's UTF-16 code-unit sum modulo 4.
  static const CoverTemplate& fallbackFor(const QString& title);
};

}  // namespace vn::covers
