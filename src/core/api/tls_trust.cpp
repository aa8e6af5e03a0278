#include "core/api/tls_trust.h"

#include <QNetworkRequest>
#include <QSslConfiguration>

namespace TlsTrust {

#ifdef NURAVO_TLS_TEST_HOOK
namespace {
QList<QSslCertificate> &extra() {
    static QList<QSslCertificate> certs;
    return certs;
}
} // namespace

void setTestCertificates(const QList<QSslCertificate> &certificates) { extra() = certificates; }

void apply(QNetworkRequest &request) {
    if (extra().isEmpty())
        return;
    QSslConfiguration conf = request.sslConfiguration();
    conf.addCaCertificates(extra());
    request.setSslConfiguration(conf);
}
#else
void apply(QNetworkRequest &) {}
#endif

} // namespace TlsTrust
