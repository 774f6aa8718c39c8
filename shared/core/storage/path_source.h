// Where the platform keeps the standard folders, behind a replaceable source
// so the data-folder override can move the application-support folder alone.
#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace vn::storage {

class PathSource {
 public:
  virtual ~PathSource() = default;
  // The per-user application-support folder (created when missing).
  virtual QString applicationSupport() const = 0;
  virtual QString temporary() const = 0;
  virtual QString documents() const = 0;
  virtual QString downloads() const = 0;
};

// The desktop's own folders: the application-support folder is "varnolet" in
// the user's data home (XDG_DATA_HOME), the others the standard locations.
class PlatformPaths : public PathSource {
 public:
  QString applicationSupport() const override;
  QString temporary() const override;
  QString documents() const override;
  QString downloads() const override;
};

// Answers the application-support folder with the override and forwards the
// other questions to the source it wraps. The data-folder override also
// keeps in it the support folder the platform answered before any override
// (where the models stay).
class OverridingPaths : public PathSource {
 public:
  OverridingPaths(std::shared_ptr<const PathSource> wrapped, QString overridePath,
                  std::optional<QString> realSupport = std::nullopt);
  QString applicationSupport() const override;
  QString temporary() const override;
  QString documents() const override;
  QString downloads() const override;
  const std::shared_ptr<const PathSource>& wrapped() const { return wrapped_; }
  const QString& overridePath() const { return overridePath_; }
  const std::optional<QString>& realSupport() const { return realSupport_; }

 private:
  std::shared_ptr<const PathSource> wrapped_;
  QString overridePath_;
  std::optional<QString> realSupport_;
};

}  // namespace vn::storage
