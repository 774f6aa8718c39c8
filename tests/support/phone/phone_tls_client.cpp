// The free loopback port of the phone TLS test client.
#include "tests/support/phone/phone_tls_client.h"

namespace vn::phonelink::testing {

int freePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

}  // namespace vn::phonelink::testing
