// A second application window for the lock tests: takes the transcription
// lock of the documents root it is given, prints "held" or "none", and then
// keeps whatever it has until it is killed.
#include "shared/core/whisper/lock/transcription_lock.h"
#include "tests/support/await_task.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) return 2;
  std::unique_ptr<vn::whisperlock::TranscriptionLock> lock =
      vn::test::await(vn::whisperlock::TranscriptionLock::tryAcquire(QString::fromLocal8Bit(argv[1])));
  std::printf("%s\n", lock ? "held" : "none");
  std::fflush(stdout);
  // Until the test ends this process; a kill is a crash of the holder.
  char byte = 0;
  while (::read(STDIN_FILENO, &byte, 1) > 0) {
  }
  ::pause();
  return 0;
}
