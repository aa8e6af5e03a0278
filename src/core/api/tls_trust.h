#pragma once

#include <QList>
#include <QSslCertificate>

class QNetworkRequest;

// Extra certificate authorities for the loopback test backend. Only builds
// with the test programs have the setter; everywhere else requests use the
// system's trust store unchanged.
namespace TlsTrust {
#ifdef NURAVO_TLS_TEST_HOOK
void setTestCertificates(const QList<QSslCertificate> &certificates);
#endif
void apply(QNetworkRequest &request);
} // namespace TlsTrust
