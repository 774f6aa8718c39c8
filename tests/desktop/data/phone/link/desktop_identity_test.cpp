// The DER writer and reader, the PEM armour, and the desktop certificate and
// key, checked byte by byte and against the openssl tool.
#include "desktop/data/phone/link/der.h"
#include "desktop/data/phone/link/desktop_identity.h"
#include "shared/core/sync/wire_errors.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace vn::phonelink {
namespace {

QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

std::string readRefusal(const QByteArray& bytes) {
  try {
    der::read(bytes);
  } catch (const sync::FormatError& e) {
    return e.message().toStdString();
  }
  return "accepted";
}

QDateTime utc(int y, int m, int d, int h = 0, int min = 0, int s = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, min, s), QTimeZone::utc());
}

TEST(Der, WritesTheFormsTheCertificateNeeds) {
  const struct {
    QByteArray written;
    QByteArray expected;
  } cases[] = {
      {der::tlv(0x04, QByteArray(127, 0)).left(2), hex("047f")},
      {der::tlv(0x04, QByteArray(128, 0)).left(3), hex("048180")},
      {der::tlv(0x04, QByteArray(256, 0)).left(4), hex("04820100")},
      {der::smallInt(0), hex("020100")},
      {der::smallInt(128), hex("02020080")},
      {der::integer(hex("0000ff")), hex("020200ff")},
      {der::unsignedBytes(hex("01"), 32), QByteArray(31, 0) + hex("01")},
      {der::oid("2.5.4.3"), hex("0603550403")},
      {der::oid("1.2.840.10045.2.1"), hex("06072a8648ce3d0201")},
      {der::oid("1.2.840.10045.4.3.2"), hex("06082a8648ce3d040302")},
      {der::set({der::smallInt(2), der::smallInt(1)}), hex("3106020102020101")},  // not sorted
      {der::bitString(hex("04")), hex("03020004")},
      {der::utf8String(QStringLiteral("é")), hex("0c02c3a9")},
      {der::time(utc(2049, 12, 31, 23, 59, 58)), QByteArray("\x17\x0d", 2) + "491231235958Z"},
      {der::time(utc(2050, 1, 2, 3, 4, 5)), QByteArray("\x18\x0f", 2) + "20500102030405Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.written.toHex(), c.expected.toHex());
}

TEST(Der, ReadsAndRefuses) {
  const QByteArray bytes = hex("3003020101ff");
  const der::Element element = der::read(bytes);
  EXPECT_EQ(element.tag, 0x30);
  EXPECT_EQ(element.end, 5);
  EXPECT_EQ(element.value.toByteArray(), hex("020101"));
  EXPECT_EQ(der::children(element.value).size(), 1u);
  EXPECT_EQ(der::read(QByteArray("\x04\x83\x00\x00\x01\x07", 6)).value.toByteArray(), hex("07"));
  const struct {
    QByteArray bytes;
    const char* says;
  } cases[] = {
      {hex("30"), "DER: truncated"},       {hex("3005"), "DER: truncated"},      {hex("1f00"), "DER: long tag"},
      {hex("3080"), "DER: bad length"},    {hex("308400000000"), "DER: bad length"}, {hex("3082"), "DER: bad length"},
  };
  for (const auto& c : cases) EXPECT_EQ(readRefusal(c.bytes), c.says) << c.bytes.toHex().toStdString();
  EXPECT_THROW(der::read(hex("3000"), -1), sync::FormatError);
}

TEST(Der, PemArmour) {
  const QByteArray der48(48, '\x01');  // 64 Base64 characters: exactly one body line
  const QString text = der::pem("CERTIFICATE", der48);
  EXPECT_EQ(text.count(u'\n'), 3);
  EXPECT_TRUE(text.endsWith("-----END CERTIFICATE-----\n"));
  EXPECT_EQ(der::pemBody("junk before\n\n" + text + "\nlater junk"), der48);
  EXPECT_EQ(der::pemBody(QString(text).replace("\n", "\r\n")), der48);
  EXPECT_EQ(der::pemBody("-----BEGIN X-----\nAQID\n"), hex("010203"));  // no END: all after BEGIN
  for (const char* bad : {"", "AQID", "-----BEGIN X-----\n-----END X-----\n"}) {
    try {
      der::pemBody(bad);
      ADD_FAILURE() << bad;
    } catch (const sync::FormatError& e) {
      EXPECT_EQ(e.message(), "no PEM body");
    }
  }
}

TEST(DesktopIdentity, DeterministicSignatureOfTheStandardVector) {
  // The P-256 / SHA-256 "sample" case of the deterministic ECDSA standard.
  const auto [r, s] = signP256(hex("c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b127b8a622b120f6721"), "sample");
  EXPECT_EQ(r.toHex(), "efd48b2aacb6a8fd1140dd9cd45e81d69d2c877b56aaf991c34d0ea84eaf3716");
  EXPECT_EQ(s.toHex(), "f7cb1c942d657c41d436c7a1b6e29f65f3e900dbb9aff4064dc4ab2f843acda8");
}

TEST(DesktopIdentity, TwentyYearsOn) {
  EXPECT_EQ(twentyYearsOn(utc(2024, 2, 29, 10, 0, 1)), utc(2044, 2, 29, 10, 0, 1));
  EXPECT_EQ(twentyYearsOn(utc(2028, 2, 29, 10, 0, 1)), utc(2048, 2, 29, 10, 0, 1));
  EXPECT_EQ(twentyYearsOn(utc(2031, 2, 28)), utc(2051, 2, 28));
  // 2100 is no leap year, so its 29 February becomes 1 March.
  EXPECT_EQ(twentyYearsOn(utc(2080, 2, 29, 1, 2, 3)), utc(2100, 3, 1, 1, 2, 3));
}

QString runOpenssl(const QStringList& args, const QByteArray& input = {}) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(QStringLiteral("openssl"), args);
  process.write(input);
  process.closeWriteChannel();
  EXPECT_TRUE(process.waitForFinished(20'000));
  return QString::fromUtf8(process.readAll());
}

TEST(DesktopIdentity, CertificateAndKeyAreWhatTheToolsExpect) {
  const QString id = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
  const QDateTime now = utc(2026, 12, 16, 13, 30, 45).addMSecs(678);
  const DesktopIdentity identity = generateDesktopIdentity(id, now);
  EXPECT_EQ(subjectCommonName(identity.certDer()), "Varnolet Desktop " + id);

  const QString text = runOpenssl({"x509", "-noout", "-text"}, identity.certPem().toUtf8());
  EXPECT_TRUE(text.contains("Version: 3 (0x2)")) << text.toStdString();
  EXPECT_EQ(text.count("Signature Algorithm: ecdsa-with-SHA256"), 2);
  EXPECT_TRUE(text.contains("Issuer: CN = Varnolet Desktop " + id));
  EXPECT_TRUE(text.contains("Subject: CN = Varnolet Desktop " + id));
  EXPECT_TRUE(text.contains("Not Before: Dec 15 13:30:45 2026 GMT"));
  EXPECT_TRUE(text.contains("Not After : Dec 15 13:30:45 2046 GMT"));
  EXPECT_TRUE(text.contains("ASN1 OID: prime256v1"));
  EXPECT_TRUE(text.contains("Public-Key: (256 bit)"));
  EXPECT_FALSE(text.contains("X509v3 extensions"));

  QTemporaryDir dir;
  const QString certFile = dir.filePath("cert.pem");
  QFile file(certFile);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(identity.certPem().toUtf8());
  file.close();
  EXPECT_TRUE(runOpenssl({"verify", "-CAfile", certFile, certFile}).contains(": OK"));
  const QString asn1 = runOpenssl({"asn1parse", "-in", certFile});
  EXPECT_EQ(asn1.count(QRegularExpression("UTF8STRING +:Varnolet Desktop ")), 2) << asn1.toStdString();

  // The serial: an INTEGER of exactly 16 content bytes whose first is odd and below 0x80.
  const QByteArray tbs = der::read(der::read(identity.certDer()).value).value.toByteArray();
  const der::Element serial = der::children(tbs)[1];
  ASSERT_EQ(serial.tag, 0x02);
  ASSERT_EQ(serial.value.size(), 16);
  EXPECT_EQ(quint8(serial.value[0]) & 0x81, 0x01);

  // The key: SEC 1 armour, 64-character lines, LF only, and the certificate's own key.
  EXPECT_TRUE(identity.keyPem().startsWith("-----BEGIN EC PRIVATE KEY-----\n"));
  EXPECT_FALSE(identity.keyPem().contains('\r'));
  for (const QString& line : identity.keyPem().split('\n', Qt::SkipEmptyParts)) EXPECT_LE(line.size(), 64);
  EXPECT_TRUE(runOpenssl({"ec", "-check", "-noout"}, identity.keyPem().toUtf8()).contains("EC Key valid"));
  EXPECT_NO_THROW(identity.securityContext());

  // Signing is deterministic: the same key and TBS give the same bytes.
  const QByteArray scalar = der::children(der::read(der::pemBody(identity.keyPem())).value)[1].value.toByteArray();
  EXPECT_EQ(signP256(scalar, tbs), signP256(scalar, tbs));
}

TEST(DesktopIdentity, AMismatchedPairIsRefusedByTheContext) {
  const DesktopIdentity a = generateDesktopIdentity("a");
  const DesktopIdentity b = generateDesktopIdentity("b");
  EXPECT_THROW(DesktopIdentity("a", a.certPem(), b.keyPem()).securityContext(), std::runtime_error);
  EXPECT_THROW(DesktopIdentity("a", a.certPem(), "-----BEGIN EC PRIVATE KEY-----\nAQID\n").securityContext(),
               std::runtime_error);
  EXPECT_NE(a.fingerprint(), b.fingerprint());
}

TEST(DesktopIdentity, SubjectNames) {
  const QByteArray algorithm = der::seq({der::oid("1.2.840.10045.4.3.2")});
  const auto name = [](std::initializer_list<QByteArray> attributes) {
    QByteArray sets;
    for (const QByteArray& a : attributes) sets += der::set({a});
    return der::tlv(0x30, sets);
  };
  const auto cn = [](const QByteArray& value) { return der::seq({der::oid("2.5.4.3"), value}); };
  const auto certificate = [&](const QByteArray& subject, bool version = true) {
    const QByteArray head = version ? der::tlv(0xA0, der::smallInt(2)) : QByteArray();
    return der::tlv(0x30, der::tlv(0x30, head + der::smallInt(5) + algorithm + der::seq({}) + der::seq({}) + subject +
                                             der::seq({})));
  };
  const QByteArray ascii = der::tlv(0x13, "Printable");
  EXPECT_EQ(subjectCommonName(certificate(name({cn(der::utf8String("One"))}))), "One");
  EXPECT_EQ(subjectCommonName(certificate(name({cn(ascii)}), false)), "Printable");
  EXPECT_EQ(subjectCommonName(certificate(name({cn(ascii), cn(ascii)}))), std::nullopt);
  EXPECT_EQ(subjectCommonName(certificate(name({der::seq({der::oid("2.5.4.6"), ascii})}))), std::nullopt);
  const auto says = [](const QByteArray& der) {
    try {
      subjectCommonName(der);
    } catch (const sync::FormatError& e) {
      return e.message().toStdString();
    }
    return std::string("accepted");
  };
  EXPECT_EQ(says(certificate(name({cn(der::tlv(0x1E, "\0A"))}))), "certificate: name type");
  EXPECT_EQ(says(certificate(der::tlv(0x31, {}))), "certificate: shape");
  EXPECT_EQ(says(der::tlv(0x31, {})), "certificate: shape");
  EXPECT_EQ(says(certificate(name({der::seq({der::oid("2.5.4.3")})}))), "certificate: shape");
  EXPECT_EQ(says(der::tlv(0x30, der::tlv(0x30, der::smallInt(1)))), "certificate: shape");
}

}  // namespace
}  // namespace vn::phonelink
