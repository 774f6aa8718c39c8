// UUID version 4 texts: form, version and variant, and no repeats.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include "shared/core/util/uuid/uuid_v4.h"

namespace vn::uuid {
namespace {

TEST(UuidV4, IsLowercaseVersionFourWithTheStandardVariantAndNeverRepeats) {
  const QRegularExpression form(
      QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
  QSet<QString> seen;
  for (int i = 0; i < 1000; ++i) {
    const QString id = uuidV4();
    EXPECT_TRUE(form.match(id).hasMatch()) << id.toStdString();
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 1000);
}

}  // namespace
}  // namespace vn::uuid
