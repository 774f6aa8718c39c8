// The pairing proofs: the DER walk to the public key (checked against the
// openssl tool), fingerprint forms, the pairing link, the announce datagram,
// the compared digits, the Authorization header and the local-network gate.
#include "shared/core/sync/link/base64url.h"
#include "shared/core/sync/link/pairing_link.h"
#include "shared/core/sync/link/pairing_proofs.h"
#include "tests/support/test_env.h"
#include "tests/support/test_tls.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslCertificate>

#include <gtest/gtest.h>

namespace vn::sync {
namespace {

// Wraps a value in a DER tag and length. Below 128 the length is a single byte; from there on it
// is 0x82 and two bytes, high first, so 300 becomes 82 01 2C. Values over 65535 bytes do not fit
// this form.
QByteArray tlv(quint8 tag, const QByteArray& value) {
  QByteArray out(1, char(tag));
  if (value.size() < 128) {
    out += char(value.size());
  } else {
    out += char(0x82);
    out += char(value.size() >> 8);
    out += char(value.size() & 0xFF);
  }
  return out + value;
}

QByteArray seq(const QByteArray& value) { return tlv(0x30, value); }

// A certificate shaped only as far as the walk reads it.
QByteArray certificate(const QByteArray& tbsBody) { return seq(seq(tbsBody) + seq({}) + tlv(0x03, QByteArray(1, 0))); }

// Takes the place of a real key: 30 0D, then an algorithm sequence and a bit string, 15 bytes in
// all. The walk must return it whole, with its own tag and length.
const QByteArray kSpki = seq(seq(tlv(0x06, "\x2a\x86")) + tlv(0x03, QByteArray(5, 7)));

// The fields follow X.509 order: optional version, serial number, signature algorithm, issuer,
// validity, subject, key. The version has its own tag 0xA0, which shows whether it is present;
// leaving it out moves every later field forward by one.
QByteArray tbs(bool withVersion = true) {
  return (withVersion ? tlv(0xA0, tlv(0x02, "\x02")) : QByteArray()) + tlv(0x02, "\x01") + seq({}) + seq({}) +
         seq({}) + seq({}) + kSpki;
}

std::string refusal(const QByteArray& der) {
  try {
    spkiFromCertificateDer(der);
  } catch (const FormatError& e) {
    return e.message().toStdString();
  }
  return "accepted";
}

TEST(SpkiWalk, FindsTheKeyWithOrWithoutAVersion) {
  EXPECT_EQ(spkiFromCertificateDer(certificate(tbs())), kSpki);
  EXPECT_EQ(spkiFromCertificateDer(certificate(tbs(false))), kSpki);
  // A four-byte long form is accepted when the value fits.
  const QByteArray body = tbs();
  QByteArray longForm = QByteArray("\x30\x84", 2) + QByteArray(2, 0) + char(body.size() >> 8) + char(body.size() & 0xFF);
  // This certificate ends after its first part, with no signature, which the walk does not need to
  // reach.
  EXPECT_EQ(spkiFromCertificateDer(seq(longForm + body)), kSpki);
}

TEST(SpkiWalk, RefusesMalformedCertificates) {
  QByteArray issuerSet = tbs();
  // The first 30 00 is the empty signature algorithm, so the byte two further on is the issuer's
  // tag.
  issuerSet[issuerSet.indexOf(QByteArray("\x30\x00", 2)) + 2] = char(0x31);  // the issuer becomes a SET
  // 0x1F and 0xBF have all five low tag bits set, which announces a tag number in further bytes.
  // 0x80 is the indefinite length, and 0x85 promises five length bytes, one more than the
  // four-byte form accepted above. 82 01 ends inside the length, while 30 05 00 has a whole length
  // but only one of its five bytes.
  const struct {
    QByteArray der;
    std::string says;
  } cases[] = {
      {QByteArray("\x30", 1), "Truncated DER"},
      {QByteArray("\x1f\x00", 2), "High-tag-number DER is not supported"},
      {QByteArray("\xbf\x00", 2), "High-tag-number DER is not supported"},
      {QByteArray("\x30\x80", 2), "Bad DER length"},
      {QByteArray("\x30\x85\x00\x00\x00\x00\x01", 7), "Bad DER length"},
      {QByteArray("\x30\x82\x01", 3), "Truncated DER length"},
      {QByteArray("\x30\x05\x00", 3), "DER value overruns"},
      {QByteArray("\x31\x00", 2), "Expected DER tag 0x30, got 0x31"},
      {certificate(tlv(0xA0, tlv(0x02, "\x02")) + seq({}) + seq({})), "Missing serial number"},
      {certificate(issuerSet), "Expected DER tag 0x30, got 0x31"},
      {certificate(tlv(0x02, "\x01") + seq({}) + seq({})), "Truncated DER"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(c.der), c.says) << c.der.toHex().toStdString();
}

QByteArray run(const QStringList& args, const QByteArray& input) {
  QProcess process;
  process.start(QStringLiteral("openssl"), args);
  process.write(input);
  // Closing standard input gives openssl the end of file it waits for; without it the process
  // could run into the time limit.
  process.closeWriteChannel();
  EXPECT_TRUE(process.waitForFinished(20'000));
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  return process.readAllStandardOutput();
}

TEST(SpkiFingerprint, MatchesTheOpensslTool) {
  const test::PemPair pem = test::makeSelfSigned(QStringLiteral("Fingerprint Check"));
  ASSERT_FALSE(pem.cert.isEmpty());
  const QByteArray der = QSslCertificate(pem.cert).toDer();
  const QByteArray keyPem = run({"x509", "-pubkey", "-noout"}, pem.cert);
  const QByteArray keyDer = run({"pkey", "-pubin", "-outform", "DER"}, keyPem);
  EXPECT_EQ(spkiFromCertificateDer(der), keyDer);

  const SpkiFingerprint fp = SpkiFingerprint::ofCertificateDer(der);
  // The fingerprint covers the key structure and not the whole certificate, so a new certificate
  // for the same key keeps it.
  EXPECT_EQ(fp.bytes(), QCryptographicHash::hash(keyDer, QCryptographicHash::Sha256));
  EXPECT_EQ(fp.hex().size(), 64);
  EXPECT_EQ(fp.hex(), fp.hex().toLower());
  EXPECT_EQ(fp.txtPrefix(), fp.hex().left(16));
  EXPECT_EQ(fp.base64Url().size(), 43);
  EXPECT_EQ(b64urlDecode(fp.base64Url()), fp.bytes());
  EXPECT_EQ(fp.toString(), "SpkiFingerprint(" + fp.hex() + ")");
  EXPECT_EQ(qHash(fp), qHash(SpkiFingerprint(fp.bytes())));
  EXPECT_THROW(SpkiFingerprint(QByteArray(31, 0)), WireArgumentError);
}

// Three bytes of 0xFB encode as -_v7, so the link's fingerprint contains both characters in which
// base64url differs from plain base64.
SpkiFingerprint someFingerprint() { return SpkiFingerprint(QByteArray(32, '\xfb')); }

TEST(PairingLink, EncodesNameAndAddressesAsQueryComponents) {
  const PairingLink link{1, "Living Room PC", "0f8fad5b-d9cb-469f-a165-70867728950e", {"10.0.0.5", "fe80::1"},
                         53917, someFingerprint(), "AAAAAAAAAAAAAAAAAAAAAA"};
  EXPECT_EQ(link.toUriString(),
            "varnolet://pair?v=1&n=Living+Room+PC&id=0f8fad5b-d9cb-469f-a165-70867728950e"
            "&ips=10.0.0.5%2Cfe80%3A%3A1&p=53917&fp=" +
                someFingerprint().base64Url() + "&t=AAAAAAAAAAAAAAAAAAAAAA");
  PairingLink named = link;
  named.n = QStringLiteral("Ann's PC ~ é+");
  // A space becomes +, so a real plus sign has to be written as %2B or it would be read back as a
  // space. é is escaped as its two UTF-8 bytes.
  EXPECT_TRUE(named.toUriString().contains("n=Ann%27s+PC+~+%C3%A9%2B&"));
  EXPECT_FALSE(named == link);
}

TEST(AnnouncePacket, EncodesCompactlyAndRefusesBrokenRules) {
  const AnnouncePacket packet{"desk", "0123456789abcdef", 53917, {"10.0.0.5", "192.168.1.2"}};
  EXPECT_EQ(packet.encode(),
            R"({"vn":"announce","v":1,"id":"desk","fp":"0123456789abcdef","p":53917,"ips":["10.0.0.5","192.168.1.2"]})");
  const auto broken = [&](auto change) {
    AnnouncePacket p = packet;
    change(p);
    try {
      p.encode();
    } catch (const WireArgumentError& e) {
      return e.message();
    }
    return QStringLiteral("accepted");
  };
  // Ports on both sides of the accepted range fail, as do an empty list and one of five addresses.
  // Addresses must be full dotted IPv4, so 10.1 is refused although many parsers expand it.
  const std::function<void(AnnouncePacket&)> rules[] = {
      [](AnnouncePacket& p) { p.p = 53916; },
      [](AnnouncePacket& p) { p.p = 53928; },
      [](AnnouncePacket& p) { p.ips = {}; },
      [](AnnouncePacket& p) { p.ips = {"1.1.1.1", "1.1.1.2", "1.1.1.3", "1.1.1.4", "1.1.1.5"}; },
      [](AnnouncePacket& p) { p.ips = {"fe80::1"}; },
      [](AnnouncePacket& p) { p.ips = {"10.1"}; },
      [](AnnouncePacket& p) { p.fp = "0123456789ABCDEF"; },
      [](AnnouncePacket& p) { p.id = ""; },
  };
  for (const auto& rule : rules) {
    AnnouncePacket p = packet;
    rule(p);
    EXPECT_EQ(broken(rule), "Packet breaks a UA1 rule: " + p.toString());
  }
  EXPECT_EQ(packet.toString(), "AnnouncePacket(desk, 0123456789abcdef, 53917, 10.0.0.5,192.168.1.2)");
  // This id and these addresses draw a different message, because the size is checked apart from
  // the field rules. The four quoted addresses with their commas take 71 bytes and everything else
  // 74, so 440 + 71 + 74 = 585.
  const QString longId(440, u'x');
  EXPECT_EQ(broken([&](AnnouncePacket& p) {
              p.id = longId;
              p.ips = {"255.255.255.255", "255.255.255.254", "255.255.255.253", "255.255.255.252"};
            }),
            "Packet is 585 bytes");
}

// The note for phone builders beside the pairing records states the label
// and a worked example that this code computes.
TEST(Sas, TheNoteForPhoneBuildersMatchesTheCode) {
  QFile note(test::sourcePath("shared/core/sync/link/number_comparison.md"));
  ASSERT_TRUE(note.open(QIODevice::ReadOnly));
  const QByteArray text = note.readAll();
  EXPECT_TRUE(text.contains(QByteArray("`") + kSasLabel + "`"));
  QByteArray hexLabel;
  for (const char c : QByteArray(kSasLabel)) hexLabel += QByteArray(1, c).toHex().toUpper() + ' ';
  EXPECT_TRUE(text.contains(hexLabel.trimmed())) << hexLabel.toStdString();
  const QString digits = computeSas(QByteArray(32, 1), QByteArray(16, 3), QByteArray(16, 4), QByteArray(32, 2));
  // A literal value pins the label, the hash order and the digit rule together; changing one of
  // them would give digits that no longer match the note.
  EXPECT_EQ(digits, "526128");
  EXPECT_TRUE(text.contains("`" + digits.toLatin1() + "`"));
}

TEST(Sas, DigitsCommitmentAndLabel) {
  // The first four bytes are read as a big-endian number and taken modulo 1,000,000: 0x2A is 42,
  // padded to six digits, and 4294967295 leaves 967295. The fifth byte is ignored.
  EXPECT_EQ(sasDigits(QByteArray("\x00\x00\x00\x2a\x01", 5)), "000042");
  EXPECT_EQ(sasDigits(QByteArray(4, '\xff')), "967295");

  const QByteArray fp(32, 1), key(32, 2), nonceD(16, 3), nonceP(16, 4);
  // The key is hashed before the nonces, although computeSas takes it last.
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray(kSasLabel) + fp + key + nonceD + nonceP, QCryptographicHash::Sha256);
  EXPECT_EQ(computeSas(fp, nonceD, nonceP, key), sasDigits(digest));
  EXPECT_EQ(QByteArray(kSasLabel).size(), 6);

  const auto nameOf = [&](QByteArray f, QByteArray d, QByteArray p, QByteArray k) {
    try {
      computeSas(f, d, p, k);
    } catch (const WireArgumentError& e) {
      return (e.name() + u' ' + e.message() + u' ' + e.value()).toStdString();
    }
    return std::string("accepted");
  };
  EXPECT_EQ(nameOf(fp, QByteArray(15, 3), nonceP, key), "nonceD must be 16 bytes 15");
  // With several wrong lengths the first one checked is named: desktop, then phonePubKey, then
  // nonceD. The value reported is the actual length.
  EXPECT_EQ(nameOf(QByteArray(31, 1), QByteArray(15, 3), nonceP, QByteArray(1, 0)), "desktop must be 32 bytes 31");
  EXPECT_EQ(nameOf(fp, QByteArray(15, 3), nonceP, QByteArray(1, 0)), "phonePubKey must be 32 bytes 1");
  EXPECT_EQ(nameOf(fp, nonceD, QByteArray(17, 4), key), "nonceP must be 16 bytes 17");

  const QByteArray commit = QCryptographicHash::hash(nonceP, QCryptographicHash::Sha256);
  EXPECT_TRUE(verifySasCommitment(commit, nonceP));
  EXPECT_FALSE(verifySasCommitment(commit.left(31), nonceP));
  QByteArray lastDiffers = commit;
  // Only the last bit differs, so a comparison that stops short of the final byte would fail here.
  lastDiffers[31] = char(lastDiffers[31] ^ 1);
  EXPECT_FALSE(verifySasCommitment(lastDiffers, nonceP));

  EXPECT_EQ(sasSemanticsLabel("428019"), "4 2 8, 0 1 9");
  // The last text begins with a full-width digit, which Unicode counts as a digit too, so the
  // check must look for 0 to 9 itself.
  for (const char* bad : {"42801", "42801a", "4280199", "４28019"}) {
    try {
      sasSemanticsLabel(QString::fromUtf8(bad));
      ADD_FAILURE() << bad;
    } catch (const WireArgumentError& e) {
      EXPECT_EQ(e.name(), "sixDigits");
      EXPECT_EQ(e.message(), "must be 6 ASCII digits");
    }
  }
}

TEST(AuthHeader, ParsesOnlyWellFormedValues) {
  const QByteArray secret(32, '\x11');
  const QString s = b64urlEncode(secret);
  const std::optional<AuthHeader> good = AuthHeader{"pair-1", secret};
  // The scheme ignores case, and extra spaces are allowed after it and at the end but not in
  // front. Id and secret are split at the colon, and both must be non-empty.
  const struct {
    std::optional<QString> value;
    std::optional<AuthHeader> parsed;
  } cases[] = {
      {"VN pair-1:" + s, good},
      {"vn pair-1:" + s, good},
      {"VN  pair-1:" + s + "  ", good},
      {std::nullopt, std::nullopt},
      {"VN pair-1:", std::nullopt},
      {"VN :" + s, std::nullopt},
      {" VN pair-1:" + s, std::nullopt},
      {"VNpair-1:" + s, std::nullopt},
      {"Bearer pair-1:" + s, std::nullopt},
      {"VN pair-1" + s, std::nullopt},
      {"VN pair-1:ab+c", std::nullopt},
      {"VN pair-1:=", std::nullopt},  // decodes to no bytes
  };
  for (const auto& c : cases) EXPECT_EQ(parseAuthHeader(c.value), c.parsed) << c.value.value_or("<none>").toStdString();
}

TEST(Secrets, HashCompareAndRandom) {
  const QByteArray secret = secureRandomBytes(32);
  EXPECT_EQ(secret.size(), 32);
  EXPECT_NE(secret, secureRandomBytes(32));
  EXPECT_EQ(secretHash(secret), QCryptographicHash::hash(secret, QCryptographicHash::Sha256));
  EXPECT_TRUE(constantTimeEquals(secretHash(secret), secretHash(secret)));
  EXPECT_FALSE(constantTimeEquals(secretHash(secret), secretHash(secret).left(31)));
}

TEST(LocalSource, PrivateLoopbackAndLinkLocalOnly) {
  // The private block runs from 172.16 to 172.31, so 172.15 and 172.32 are outside. Link-local
  // fe80::/10 runs up to febf, which leaves fec0 out. An IPv4 address mapped into IPv6 is judged
  // by its IPv4 part.
  for (const char* local : {"10.1.2.3", "127.0.0.2", "172.16.0.1", "172.31.255.255", "192.168.1.7", "169.254.9.9",
                            "::1", "::ffff:192.168.1.5", "::ffff:127.0.0.2", "fd12::1", "fc00::1", "fe80::1",
                            "febf::1"}) {
    EXPECT_TRUE(isLocalSource(QHostAddress(QString::fromLatin1(local)))) << local;
  }
  for (const char* remote : {"172.32.0.1", "172.15.0.1", "100.64.0.1", "8.8.8.8", "192.169.0.1", "2001:db8::1",
                             "fec0::1", "::ffff:8.8.8.8", "::", "::2"}) {
    EXPECT_FALSE(isLocalSource(QHostAddress(QString::fromLatin1(remote)))) << remote;
  }
  EXPECT_FALSE(isLocalSource(QHostAddress()));
}

}  // namespace
}  // namespace vn::sync
