// ImportProblem: why a file could not be added, in the order the texts and
// stored values rely on.
#pragma once

namespace vn::importerrors {

enum class ImportProblem {
  unsupported,   // not an audio format that can be added
  drm,           // the audio is copy-protected
  accessDenied,  // permission to read was refused
  inUse,         // open or locked in another program
  missing,       // the file or its folder is gone
  cloudOffline,  // an online-only cloud file that cannot be fetched now
  network,       // a network location that does not answer
  pathTooLong,   // longer than Windows can open
  diskFull,      // no space left for the copy
  empty,         // 0 bytes
  corrupt,       // damaged, or not an audio recording
  timeout,       // opening took too long
  unknown,       // anything else
};

}  // namespace vn::importerrors
