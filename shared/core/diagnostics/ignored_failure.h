// ignoreFailure: for a failure that is let go on purpose. Called inside a
// catch block, it names the place and writes the first failure met there to
// the application log (an info event with the error's text); later ones at
// the same place are not logged again, so a step that keeps failing does not
// crowd out the log. Nothing reaches the screen, and it never throws.
//
//   } catch (...) {
//     diagnostics::ignoreFailure("phone.records.clear");
//   }
#pragma once

namespace vn::diagnostics {

// `where`: a short lower-case tag of the place, as the log's feature tags are.
void ignoreFailure(const char* where) noexcept;

}  // namespace vn::diagnostics
