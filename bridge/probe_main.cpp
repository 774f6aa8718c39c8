// varnolet_probe: reports processors and compute devices as one JSON line.
#include <cstdio>

int main() {
  std::fputs("{\"ok\":false,\"error\":\"missing exports\"}\n", stdout);
  return 2;
}
