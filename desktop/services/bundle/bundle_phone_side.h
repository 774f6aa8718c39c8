// What a bundle import asks of the phone side and of the transcription
// board: the phone's book matcher and uploaded-book importer of their cells
// (built over the stored jobs file when the job store has not loaded within
// 5 s), whether a phone
// job still works on a book, and whether the board holds or works on one.
#pragma once

#include "desktop/data/phone/jobs/book_matcher.h"
#include "desktop/data/phone/jobs/uploaded_book_importer.h"
#include "desktop/data/repositories/library_models.h"
#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace vn::storage {
class BookLifecycleLock;
}  // namespace vn::storage

namespace vn::db {
class BookDao;
}

namespace vn::bundle {

using BookCheck = std::function<QCoro::Task<bool>(QString bookId)>;

struct BundlePhoneSide {
  std::shared_ptr<phoneengine::UploadedBookImporter> importer;
  std::shared_ptr<phoneengine::BookMatcher> matcher;
  BookCheck phoneJobLive;
};

struct PhoneSideSources {
  // The registry whose job side's cells are asked; none: the phone side on
  // disk alone.
  services::Registry* registry = nullptr;
  std::shared_ptr<db::BookDao> dao;
  // The data folder the phone side on disk matches and imports into.
  std::shared_ptr<storage::AppPaths> paths;
  // That data folder's per-book lock table, for the importer on disk.
  std::shared_ptr<storage::BookLifecycleLock> locks;
  std::function<QString()> phoneFolder;
  // The importer's audio probe (required).
  std::function<QCoro::Task<audioingest::AudioProbe>(QString path)> probe;
  std::chrono::milliseconds readyLimit = std::chrono::seconds(5);
};

// The cells' store, matcher and importer once that store has loaded, else
// the phone side on disk: a store that is never loaded, holding only the stored aliases, with a
// matcher and an importer of its own and the stored jobs read on each ask.
QCoro::Task<BundlePhoneSide> phoneSideFor(PhoneSideSources sources);

// The first value of the book's board watch within `limit`: active unless
// idle, paused or failed; live unless idle. A watch that gives nothing in
// time, or fails, counts as the board holding the book.
QCoro::Task<bool> boardActive(std::shared_ptr<repositories::TranscriptionService> service, QString bookId,
                              std::chrono::milliseconds limit = std::chrono::seconds(2));
QCoro::Task<bool> boardLive(std::shared_ptr<repositories::TranscriptionService> service, QString bookId,
                            std::chrono::milliseconds limit = std::chrono::seconds(2));

}  // namespace vn::bundle
