// Size check, a depth pre-scan that stops at the first level too deep, then
// the parse.
#include "shared/core/util/capped_json/capped_json.h"

#include <QFile>

namespace vn::cappedjson {

namespace {

template <class Json = nlohmann::json>
BasicJsonReadResult<Json> failure(JsonReadError error, QString message) {
  return {nullptr, error, std::move(message)};
}

QString sizeCapText(qint64 maxBytes) {
  return QStringLiteral("The JSON input is larger than the size cap of %1 bytes").arg(maxBytes);
}

// Whether containers nest deeper than `maxDepth`; brackets inside strings do
// not count. Malformed input is left to the parser.
bool nestsDeeperThan(std::string_view text, int maxDepth) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"': inString = true; break;
      case '[':
      case '{':
        if (++depth > maxDepth) return true;
        break;
      case ']':
      case '}': --depth; break;
      default: break;
    }
  }
  return false;
}

template <class Json>
BasicJsonReadResult<Json> readWithCaps(std::string_view text, const JsonCaps& caps) {
  if (static_cast<qint64>(text.size()) > caps.maxBytes) {
    return failure<Json>(JsonReadError::tooLarge, sizeCapText(caps.maxBytes));
  }
  // The parser would skip a byte order mark; a text that starts with one is
  // not JSON to the other readers of these files, so it is not JSON here.
  if (text.substr(0, 3) == std::string_view("\xEF\xBB\xBF")) {
    return failure<Json>(JsonReadError::malformed, QStringLiteral("The JSON input is not valid: it begins with a byte order mark"));
  }
  if (nestsDeeperThan(text, caps.maxDepth)) {
    return failure<Json>(JsonReadError::tooDeep,
                         QStringLiteral("The JSON input is nested deeper than the depth cap of %1 levels").arg(caps.maxDepth));
  }
  try {
    return {Json::parse(text), std::nullopt, {}};
  } catch (const nlohmann::json::exception& e) {
    return failure<Json>(JsonReadError::malformed,
                         QStringLiteral("The JSON input is not valid: ") + QString::fromUtf8(e.what()));
  }
}

}  // namespace

JsonReadResult readCappedJson(std::string_view text, const JsonCaps& caps) {
  return readWithCaps<nlohmann::json>(text, caps);
}

OrderedJsonReadResult readCappedOrderedJson(std::string_view text, const JsonCaps& caps) {
  return readWithCaps<nlohmann::ordered_json>(text, caps);
}

JsonReadResult readCappedJsonFile(const QString& path, const JsonCaps& caps) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return failure(JsonReadError::unreadable, QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
  }
  if (file.size() > caps.maxBytes) return failure(JsonReadError::tooLarge, sizeCapText(caps.maxBytes));
  const QByteArray bytes = file.read(caps.maxBytes + 1);
  if (file.error() != QFileDevice::NoError) {
    return failure(JsonReadError::unreadable, QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
  }
  return readCappedJson(bytes, caps);
}

}  // namespace vn::cappedjson
