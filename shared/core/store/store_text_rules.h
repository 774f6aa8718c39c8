// The text rules that turn raw catalogue texts into what the Discover screens
// show: the readers of a book, its genres, its description as plain text, a
// language name, and a stable number for generated covers.
#pragma once

#include "shared/core/catalog/catalog_records.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <set>

namespace vn::store {

// One section of a store book as its page shows it.
struct StoreChapter {
  QString title;
  std::optional<std::chrono::seconds> duration;  // none under one second
  std::optional<QString> narrator;
  bool operator==(const StoreChapter&) const = default;
};

// The readers of the sections, most sections first, the author left out.
QStringList narratorsOf(const catalog::CatalogBookDetail& detail);
// The lower-case words of a name; accented letters belong to words.
std::set<QString> nameWords(const QString& text);
// At most six genres, repeats (ignoring case) dropped.
QStringList splitGenres(const std::optional<QString>& text);
QString plainTextFromHtml(const QString& html);
// "English" for "eng", "en" or "English"; an unknown code in upper case.
std::optional<QString> languageLabel(const std::optional<QString>& text);
// 0 ... 999, the same for the same text on every machine.
int stableSeed(const QString& text);

}  // namespace vn::store
