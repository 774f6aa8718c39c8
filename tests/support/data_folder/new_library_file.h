// A new library database file for a test, copied from one made once for the
// test program instead of created statement by statement for every case.
#pragma once

#include <QString>

#include <memory>

namespace vn::db {
class AppDatabase;
}

namespace vn::test {

// Writes at `path` the library database file a first opening leaves: the
// current schema with its seed rows. The file it copies is made by the first
// case of the test program that asks, and kept in the temporary folder under
// a name of the program's build, so the cases of one program, each in a
// process of its own, share it.
void placeNewLibrary(const QString& path);

// A new library placed at `path` and opened: on the calling thread, or on a
// database worker as the program opens it.
std::shared_ptr<db::AppDatabase> openNewLibrary(const QString& path);
std::shared_ptr<db::AppDatabase> openNewLibraryOnWorker(const QString& path);

// A new library in memory only, on the calling thread: for cases that keep no
// file and never open it again.
std::shared_ptr<db::AppDatabase> openMemoryLibrary();

}  // namespace vn::test
