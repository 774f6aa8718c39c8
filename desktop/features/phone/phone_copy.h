// The phone screens' texts that other screens show.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace vn::phonescreen {

struct PhoneCopy {
  // Two steps; in each, the runs alternate plain and emphasised text.
  static std::vector<QStringList> sendSteps(const QString& phoneName);
  // "Update Varnolet on <name> to send books."
  static QString sendUpdate(const QString& phoneName);
};

}  // namespace vn::phonescreen
