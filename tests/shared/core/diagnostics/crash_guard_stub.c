/* A stand-in for the bridge's crash guard exports: it records each call in
   stub_calls.txt inside the folder it was installed with. */
#include <stdio.h>
#include <string.h>

static char g_log[4096];

static void record(const char* kind, const char* text) {
  if (!g_log[0]) return;
  FILE* f = fopen(g_log, "a");
  if (!f) return;
  fprintf(f, "%s %s\n", kind, text ? text : "");
  fclose(f);
}

__attribute__((visibility("default"))) int vn_crash_guard_install(const char* folder, const char* tag) {
  if (!folder || !folder[0]) return 0;
  /* Unlike the real guard, every install re-points the record, so one test
     process can install it into several temp folders. */
  snprintf(g_log, sizeof g_log, "%s/stub_calls.txt", folder);
  record("START", tag);
  return 1;
}

__attribute__((visibility("default"))) void vn_crash_guard_log(const char* text) { record("CRUMB", text); }
