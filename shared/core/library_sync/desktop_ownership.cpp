// The ownership answers and their provider.
#include "shared/core/library_sync/desktop_ownership.h"

#include "shared/core/db/daos/desktop_sync_dao.h"
#include "shared/core/db/database_provider.h"

namespace vn::sync {

// Answers ownership by passing the book's id to the job query of the DAO. The provider builds the
// answering object from the DAO it watches, and callers see only the DesktopOwnership interface.
QCoro::Task<bool> DaoDesktopOwnership::ownsBook(QString bookId) { return dao_->hasLiveJobForBook(std::move(bookId)); }

const services::Provider<std::shared_ptr<DesktopOwnership>> desktopOwnershipProvider{
    "desktopOwnershipProvider", [](services::Ref& ref) -> std::shared_ptr<DesktopOwnership> {
      return std::make_shared<DaoDesktopOwnership>(ref.watch(db::desktopSyncDaoProvider));
    }};

}  // namespace vn::sync
