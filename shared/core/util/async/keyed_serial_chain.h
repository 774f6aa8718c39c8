// KeyedSerialChain: one SerialChain per key, so operations on one key run
// one at a time in call order while different keys run side by side. A key's
// chain is dropped once its last turn has ended.
#pragma once

#include "shared/core/util/async/serial_chain.h"

#include <map>
#include <memory>
#include <utility>

namespace vn::async {

template <class Key>
class KeyedSerialChain {
  struct Entry {
    SerialChain chain;
    int users = 0;
  };
  using Entries = std::map<Key, std::shared_ptr<Entry>>;

 public:
  class Turn {
   public:
    Turn(std::shared_ptr<Entries> entries, Key key, std::shared_ptr<Entry> entry)
        : entries_(std::move(entries)), key_(std::move(key)), entry_(std::move(entry)), turn_(entry_->chain.take()) {}
    ~Turn() {
      turn_.reset();
      if (--entry_->users == 0) {
        auto found = entries_->find(key_);
        if (found != entries_->end() && found->second == entry_) entries_->erase(found);
      }
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    // Completes once every earlier turn of the key has ended.
    QCoro::Task<void> wait() const { return turn_->wait(); }

   private:
    std::shared_ptr<Entries> entries_;
    Key key_;
    std::shared_ptr<Entry> entry_;
    std::unique_ptr<SerialChain::Turn> turn_;
  };

  // Keep the turn alive for the whole operation: `auto turn = chains.take(k);
  // co_await turn->wait();`.
  std::unique_ptr<Turn> take(const Key& key) {
    auto& slot = (*entries_)[key];
    if (!slot) slot = std::make_shared<Entry>();
    ++slot->users;
    return std::make_unique<Turn>(entries_, key, slot);
  }

  bool has(const Key& key) const { return entries_->count(key) > 0; }

 private:
  std::shared_ptr<Entries> entries_ = std::make_shared<Entries>();
};

}  // namespace vn::async
