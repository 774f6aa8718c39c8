// Which book's reader is open, if any; the reader sets it, the shell reads it.
#pragma once

#include <QString>

#include <optional>

#include "shared/core/services/registry.h"

namespace vn::state {

class ReaderOpenNotifier final : public services::Notifier<std::optional<QString>> {
 public:
  ReaderOpenNotifier() : Notifier(std::nullopt) {}
  void open(const QString& bookId) { setState(bookId); }
  void close() { setState(std::nullopt); }
};

extern const services::NotifierProvider<ReaderOpenNotifier> readerOpenProvider;

}  // namespace vn::state
