// The registry cells that screens and services watch for book rows, chapter
// lists, the featured books and the finished books.
//
// Stream cells follow table changes by themselves; future cells query once
// and keep their value until someone invalidates them (book deletion does,
// for its book). An id without a row gives none or an empty list, never an error.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "shared/core/db/tables/book_chapters.h"
#include "shared/core/db/tables/books.h"
#include "shared/core/services/async_value.h"

namespace vn::db {

using BookStreamNotifier = services::StreamNotifier<std::optional<Book>>;
using ChaptersStreamNotifier = services::StreamNotifier<std::vector<BookChapter>>;
using BooksStreamNotifier = services::StreamNotifier<std::vector<Book>>;
using BookFutureNotifier = services::FutureNotifier<std::optional<Book>>;
using BooksFutureNotifier = services::FutureNotifier<std::vector<Book>>;

// The live book with that id, again after every change to books.
extern const services::NotifierProviderFamily<BookStreamNotifier, QString> bookByIdStreamProvider;
// watchChapters of the book.
extern const services::NotifierProviderFamily<ChaptersStreamNotifier, QString> chaptersStreamProvider;
// findById, live books only.
extern const services::NotifierProviderFamily<BookFutureNotifier, QString> bookByIdFutureProvider;
// findByIdIncludingDeleted.
extern const services::NotifierProviderFamily<BookFutureNotifier, QString> bookByIdIncludingDeletedFutureProvider;
extern const services::NotifierProvider<BookFutureNotifier> featuredBookProvider;
extern const services::NotifierProvider<BooksFutureNotifier> featuredBooksProvider;
// watchFinished; dropped when its last watcher goes.
extern const services::NotifierProvider<BooksStreamNotifier> finishedBooksProvider;

}  // namespace vn::db
