#include "tests/support/backend/test_certificate.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <stdexcept>

namespace {
TestCertificate make() {
    QTemporaryDir dir;
    const QString key = dir.filePath("key.pem"), cert = dir.filePath("cert.pem");
    QProcess p;
    p.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                        "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj",
                        "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        throw std::runtime_error("openssl failed: " + p.readAllStandardError().toStdString());
    QFile kf(key), cf(cert);
    kf.open(QIODevice::ReadOnly);
    cf.open(QIODevice::ReadOnly);
    TestCertificate out{QSslCertificate(cf.readAll(), QSsl::Pem),
                        QSslKey(kf.readAll(), QSsl::Ec, QSsl::Pem)};
    if (out.certificate.isNull() || out.key.isNull())
        throw std::runtime_error("could not read the generated certificate");
    return out;
}
} // namespace

const TestCertificate &TestCertificate::trusted() {
    static const TestCertificate c = make();
    return c;
}

const TestCertificate &TestCertificate::untrusted() {
    static const TestCertificate c = make();
    return c;
}
