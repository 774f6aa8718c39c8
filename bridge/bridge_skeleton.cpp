// Speech bridge over whisper.cpp and ggml. The exported vn_* surface is added
// area by area; this unit keeps the library linked to whisper and ggml.
#include <ggml-backend.h>
#include <whisper.h>

namespace vn::bridge {

// Not exported: proves at link time that whisper and ggml resolve.
[[maybe_unused]] const char* linkedWhisperInfo() {
  (void)ggml_backend_dev_count();
  return whisper_print_system_info();
}

}  // namespace vn::bridge
