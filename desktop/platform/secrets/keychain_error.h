// The error of a failed Secret Service job, sorted from qtkeychain's error
// code.
#pragma once

#include "desktop/platform/secrets/secret_backend.h"

namespace vn::platform {

// Names the operation and the code, never a value. It counts as no
// Secret Service for this run (unavailable) when none answers, and also
// when the user turns down its prompt to unlock the keyring: the run then
// keeps its secrets in memory and puts no prompt up again, and the app
// says that pairings last only until it closes.
SecretStoreError keychainError(int code, const char* operation);

}  // namespace vn::platform
