// The library's form of the transcribe-again confirmation: how many of the
// selected books already have a transcript, shown through the library's
// dialog presenter. "Transcribe again" answers true, "Cancel" false.
#pragma once

#include "desktop/features/library/library_dialogs.h"

namespace vn::transcription {

class RetranscribeDialog final : public libraryscreen::LibraryDialog<bool> {
 public:
  // `count` books are selected, `withTranscript` of them have a transcript.
  RetranscribeDialog(int count, int withTranscript, QWidget* parent = nullptr);
};

}  // namespace vn::transcription
