// Liveness: the lifetime token an owner hands to its coroutines. A coroutine
// takes a run when it starts and asks it after every wait whether it is still
// wanted; one that has ended returns at once and touches nothing of its owner:
//
//   const auto run = liveness_.run();
//   co_await std::move(loading);
//   if (run.ended()) co_return;
//
// A run ends when its owner ends the token (or destroys it). A run taken with
// newRun() also ends when a newer one is taken or supersede() is called, for
// work that a later request replaces. Owner and runs live on one thread.
#pragma once

#include <cstdint>
#include <memory>

namespace vn::async {

class Liveness {
  struct State {
    bool alive = true;
    std::uint64_t generation = 0;
  };

 public:
  class Run {
   public:
    // The owner is gone, or a newer run replaced this one.
    bool ended() const { return !state_->alive || (superseding_ && state_->generation != generation_); }
    // The owner is gone; a superseded run may still tidy up its owner's parts.
    bool ownerGone() const { return !state_->alive; }

   private:
    friend class Liveness;
    Run(std::shared_ptr<const State> state, bool superseding)
        : state_(std::move(state)), generation_(state_->generation), superseding_(superseding) {}

    std::shared_ptr<const State> state_;
    std::uint64_t generation_;
    bool superseding_;
  };

  Liveness() = default;
  ~Liveness() { end(); }
  Liveness(const Liveness&) = delete;
  Liveness& operator=(const Liveness&) = delete;

  // A run that ends with the owner.
  Run run() const { return Run(state_, false); }
  // A run that ends with the owner or when the next newRun() or supersede()
  // comes.
  Run newRun() {
    supersede();
    return Run(state_, true);
  }
  // Ends every run taken with newRun().
  void supersede() { ++state_->generation; }
  // Ends every run: the owner is going. Called by the destructor too, for
  // owners whose own teardown still awaits.
  void end() { state_->alive = false; }
  bool ended() const { return !state_->alive; }

 private:
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace vn::async
