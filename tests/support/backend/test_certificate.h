#pragma once

#include <QSslCertificate>
#include <QSslKey>

// A self-signed certificate for 127.0.0.1, made once per test program with
// the openssl command line. Two independent ones exist so a test can serve
// one the client does not trust.
struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;

    static const TestCertificate &trusted();
    static const TestCertificate &untrusted();
};
