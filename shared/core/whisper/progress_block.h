// ProgressBlock: the bridge's progress and cancel cells, handled by address.
// The code that sends a piece owns its cell: it creates it, reads and cancels
// it while the piece runs, and frees it once the piece has been answered.
#pragma once

#include <QtGlobal>

namespace vn::whisper {

class ProgressBlock {
 public:
  virtual ~ProgressBlock() = default;
  // A new cell's address (vn_progress_new); 0 when the bridge has no memory.
  virtual qint64 create();
  // Asks the piece that uses the cell to stop; 0 is ignored.
  virtual void cancel(qint64 cell);
  // Frees the cell; it must not be in use by a running call.
  virtual void free(qint64 cell);
  // The cell's percent, clamped to 0..100; 0 for no cell.
  virtual int percent(qint64 cell);
};

}  // namespace vn::whisper
