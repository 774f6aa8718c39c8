// Whether a paired phone's job still works on a book: the lock that holds
// back chapter edits and added chapters until the job ends.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace vn::bookmanage {

using PhoneJobLive = std::function<QCoro::Task<bool>(QString bookId)>;

}  // namespace vn::bookmanage
