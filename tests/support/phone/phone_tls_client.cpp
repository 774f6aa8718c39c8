// The free loopback port of the phone TLS test client.
#include "tests/support/phone/phone_tls_client.h"

#include <random>

namespace vn::phonelink::testing {

int freePort() {
  // Picked below the kernel's ephemeral range (32768 and up): a port the
  // kernel hands out is also what every client socket of the tests running
  // beside this one gets, so one of them could take it before the server
  // binds it.
  static std::mt19937 pick{std::random_device{}()};
  std::uniform_int_distribution<int> below(20'000, 32'000);
  for (int tries = 0; tries < 100; ++tries) {
    const int port = below(pick);
    QTcpServer probe;
    if (probe.listen(QHostAddress::LocalHost, quint16(port))) return port;
  }
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

}  // namespace vn::phonelink::testing
