// The table of network categories.
#include "desktop/platform/firewall/network_category.h"

#include <array>

namespace vn::firewall {
namespace {

// Keeps one row for each network category and serves look-ups both ways: by enumerator, which is
// used directly as the row index, and by wire value, which is searched for, so the rows must stay
// in the order of the enum.
const std::array<NetworkCategoryInfo, 3>& table() {
  static const std::array<NetworkCategoryInfo, 3> rows{{
      {0, 4, QStringLiteral("public"), QStringLiteral("Public"), QStringLiteral("Public"),
       QStringLiteral("Public network"), QStringLiteral("public")},
      {1, 2, QStringLiteral("private"), QStringLiteral("Private"), QStringLiteral("Private"),
       QStringLiteral("Private network"), QStringLiteral("private")},
      {2, 1, QStringLiteral("domain"), QStringLiteral("Domain"), QStringLiteral("Domain"),
       QStringLiteral("Domain network"), QStringLiteral("domain")},
  }};
  return rows;
}

}  // namespace

const NetworkCategoryInfo& infoOf(NetworkCategory category) {
  return table()[static_cast<std::size_t>(category)];
}

std::optional<NetworkCategory> networkCategoryFromWire(qint64 value) {
  // The position of the matching row is the enumerator: 1 is found at i = 1 and gives private_,
  // while 3 or -1 matches no row and gives none.
  for (std::size_t i = 0; i < table().size(); ++i) {
    if (table()[i].wireValue == value) return static_cast<NetworkCategory>(i);
  }
  return std::nullopt;
}

}  // namespace vn::firewall
