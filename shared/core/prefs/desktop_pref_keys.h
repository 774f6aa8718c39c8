// Desktop preference keys that code shared with the phone app also names.
#pragma once

#include <QString>

namespace vn::prefs {

class DesktopPrefKeys {
 public:
  // The SHA-256 of the aligned read-along file a book's ebook offset belongs to.
  static QString ebookOffsetSyncFor(const QString& bookId) {
    return QStringLiteral("desktop_ebook_offset_sync_") + bookId;
  }
};

}  // namespace vn::prefs
