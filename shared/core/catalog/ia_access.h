// The Internet Archive's public interfaces as both catalogue sources use
// them: the one GET every request goes through (the identification header,
// a time limit per try, bounded retries with back-off, a server's request to
// slow down), and the address forms of search, metadata, files, covers and
// book pages, all under the host of the settings.
#pragma once

#include "shared/core/catalog/catalog_http.h"
#include "shared/core/util/clock/clock.h"

#include <QUrl>

#include <array>
#include <chrono>
#include <functional>
#include <memory>

namespace vn::catalog {

struct ArchiveSettings {
  // https in production; tests point it at a loopback server.
  QUrl host = QUrl(QStringLiteral("https://archive.org"));
  QString supportEmail = QStringLiteral("support@varnolet.app");

  // "Varnolet/1.0 (<support e-mail>)".
  QByteArray userAgent() const;
};

// The waits and limits of the catalogue's requests, so tests can shorten them.
struct CatalogTimings {
  std::chrono::milliseconds requestTimeout{15000};
  std::array<std::chrono::milliseconds, 3> backoff{std::chrono::milliseconds(500), std::chrono::milliseconds(2000),
                                                   std::chrono::milliseconds(5000)};
  std::chrono::milliseconds retryAfterCap{30000};
  int tries = 4;
  // Whether the machine has a network (none: not asked); without one a
  // request to another host fails at once as offline, without its tries.
  std::function<bool()> networkPresent;
};

// Identifiers go into request paths, so only the Archive's own alphabet is
// accepted: letters, digits, ".", "_" and "-", and never "." or ".." alone.
bool isUsableIdentifier(const QString& identifier);

// A URI component: everything but A-Z a-z 0-9 - _ . ! ~ * ' ( ) percent-encoded.
QByteArray encodeUriComponent(const QString& text);

class ArchiveAccess {
 public:
  // Requests outside a scope go through `fallback`.
  ArchiveAccess(ArchiveSettings settings, CatalogTimings timings, std::shared_ptr<clock::Clock> clock,
                std::shared_ptr<CatalogHttp> fallback);

  // Answers of every status come back, a 429 or 5xx one only after the last
  // try; a failed exchange on the last try is raised as CatalogNetworkError.
  QCoro::Task<net::HttpResponse> iaGet(QUrl url, RequestScope scope = {}) const;
  // Raises the offline CatalogNetworkError when `url` cannot be reached for
  // want of any network.
  void failIfNoNetwork(const QUrl& url) const;

  QUrl searchUrl(const QString& query, int page, const QString& sortKey) const;
  // The identifier must be usable (isUsableIdentifier).
  QUrl metadataUrl(const QString& identifier) const;
  // `fileName` as the Archive lists it; each "/"-piece encoded on its own.
  QUrl downloadUrl(const QString& identifier, const QString& fileName) const;
  QString coverUrl(const QString& identifier) const;
  QString detailsUrl(const QString& identifier) const;

  // The host's origin followed by an already encoded path and query.
  QUrl address(const QByteArray& encodedPathAndQuery) const;

  const ArchiveSettings& settings() const { return settings_; }
  const CatalogTimings& timings() const { return timings_; }
  const std::shared_ptr<clock::Clock>& clock() const { return clock_; }

 private:
  std::chrono::milliseconds backoffFor(int attempt) const;
  std::chrono::milliseconds retryAfterWait(const net::HttpResponse& answer, int attempt) const;

  ArchiveSettings settings_;
  CatalogTimings timings_;
  std::shared_ptr<clock::Clock> clock_;
  std::shared_ptr<CatalogHttp> fallback_;
};

}  // namespace vn::catalog
