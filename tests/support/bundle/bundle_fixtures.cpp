// The bundle fixtures are header-only; this unit builds them once, so a
// change that breaks them shows here first.
#include "tests/support/bundle/bundle_import_fixture.h"
