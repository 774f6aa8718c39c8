// A module without the entry point, for the host's start-up failure test.
extern "C" __attribute__((visibility("default"))) int vn_not_the_entry() { return 0; }
