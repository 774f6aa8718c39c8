// What the desktop offers a paired phone to pull: every live book whose
// import is done, with the audio files of all its chapters, each file once,
// in the order of the first chapter that plays it. A book with a chapter
// whose file the desktop cannot name, or whose source is not a file on this
// computer, is not offered at all.
#pragma once

#include "desktop/data/phone/jobs/phone_library.h"
#include "desktop/services/phone/phone_link_state.h"
#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace vn::db {
class AppDatabase;
}
namespace vn::storage {
class AppPaths;
}

namespace vn::phone {

// Every offered book (oldest added first), or with a book id that live book
// alone when it is offered; stored paths are re-rooted onto the books folder
// of `paths`. Database failures pass through.
QCoro::Task<std::vector<phoneengine::PcCatalogBook>> desktopPcCatalog(std::shared_ptr<db::AppDatabase> database,
                                                                      std::shared_ptr<const storage::AppPaths> paths,
                                                                      std::optional<QString> bookId);

// Whether the catalogue offers this book and a phone could list it.
QCoro::Task<bool> pcListsBook(std::shared_ptr<db::AppDatabase> database, std::shared_ptr<const storage::AppPaths> paths,
                              QString bookId);

// The real set's pcCatalogListsBookProvider: pcListsBook, asked again after
// every change of the chapters or the audio sources, and when the book's
// import ends or its chapter count changes.
std::shared_ptr<phonescreen::BookAnswerNotifier> realPcCatalogListsBook(services::Ref& ref, const QString& bookId);

}  // namespace vn::phone
