// How one bundle import ended, as the user is told: a toast's headline and
// second line with its tone, and the book it added, updated or found up to
// date. No headline means nothing is shown.
#pragma once

#include "desktop/ui/kit/vn_toast.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace vn::bundle {

struct DesktopImportOutcome {
  std::optional<QString> title;
  std::optional<QString> message;
  kit::VnToastTone tone = kit::VnToastTone::info;
  std::optional<QString> bookId;

  bool operator==(const DesktopImportOutcome&) const = default;

  static DesktopImportOutcome error(QString text) { return {std::move(text), std::nullopt, kit::VnToastTone::error, {}}; }
  static DesktopImportOutcome info(QString text) { return {std::move(text), std::nullopt, kit::VnToastTone::info, {}}; }
  static DesktopImportOutcome cancelled() { return {}; }
};

// What is logged in place of an import's unexpected error: its type only.
class DesktopBundleImportFailure : public std::runtime_error {
 public:
  explicit DesktopBundleImportFailure(const QString& errorType)
      : std::runtime_error((QStringLiteral("DesktopBundleImportFailure: ") + errorType).toStdString()) {}
};

}  // namespace vn::bundle
