// The body policy's route table.
#include "desktop/data/phone/link/body_policy.h"

namespace vn::phonelink {

namespace {

QRegularExpression route(const char* pattern) { return QRegularExpression(QLatin1String(pattern)); }

bool matches(const QRegularExpression& pattern, const QString& path) { return pattern.match(path).hasMatch(); }

}  // namespace

QString toString(BodyMode mode) {
  switch (mode) {
    case BodyMode::none: return QStringLiteral("BodyMode.none");
    case BodyMode::jsonSmall: return QStringLiteral("BodyMode.jsonSmall");
    case BodyMode::jsonLarge: return QStringLiteral("BodyMode.jsonLarge");
    case BodyMode::streamChunk: return QStringLiteral("BodyMode.streamChunk");
  }
  return {};
}

const QRegularExpression& jobRoute() {
  static const QRegularExpression compiled = route("^/v1/jobs/([^/]+)$");
  return compiled;
}

const QRegularExpression& jobResultRoute() {
  static const QRegularExpression compiled = route("^/v1/jobs/([^/]+)/result$");
  return compiled;
}

const QRegularExpression& jobAckRoute() {
  static const QRegularExpression compiled = route("^/v1/jobs/([^/]+)/ack$");
  return compiled;
}

const QRegularExpression& jobCoverRoute() {
  static const QRegularExpression compiled = route("^/v1/jobs/([^/]+)/cover$");
  return compiled;
}

const QRegularExpression& transferRoute() {
  static const QRegularExpression compiled = route("^/v1/transfers/([^/]+)$");
  return compiled;
}

const QRegularExpression& transferChunkRoute() {
  static const QRegularExpression compiled = route("^/v1/transfers/([^/]+)/chunks/([^/]+)$");
  return compiled;
}

const QRegularExpression& transferCommitRoute() {
  static const QRegularExpression compiled = route("^/v1/transfers/([^/]+)/commit$");
  return compiled;
}

const QRegularExpression& blobRoute() {
  static const QRegularExpression compiled = route("^/v1/blobs/([^/]+)$");
  return compiled;
}

const QRegularExpression& libraryManifestRoute() {
  static const QRegularExpression compiled = route("^/v1/library/([^/]+)/manifest$");
  return compiled;
}

const QRegularExpression& libraryCoverRoute() {
  static const QRegularExpression compiled = route("^/v1/library/([^/]+)/cover$");
  return compiled;
}

const QRegularExpression& libraryAckRoute() {
  static const QRegularExpression compiled = route("^/v1/library/([^/]+)/ack$");
  return compiled;
}

BodyMode bodyModeFor(const QString& method, const QString& path) {
  if (path == u"/v1/pair" || path == u"/v1/hello" || path == u"/v1/pair/sas" || path.startsWith(u"/v1/pair/sas/")) {
    return BodyMode::jsonSmall;
  }
  if (method == u"POST" && (path == u"/v1/match" || path == u"/v1/jobs" || path == u"/v1/sync/exchange" ||
                            matches(transferCommitRoute(), path) || matches(jobAckRoute(), path) ||
                            matches(libraryAckRoute(), path))) {
    return BodyMode::jsonLarge;
  }
  if (method == u"PUT" && (matches(transferChunkRoute(), path) || matches(jobCoverRoute(), path))) {
    return BodyMode::streamChunk;
  }
  return BodyMode::none;
}

}  // namespace vn::phonelink
