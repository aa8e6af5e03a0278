#pragma once

#include "tafsir/content_hosts.h"
#include "tafsir/tafsir_ctrl.h"
#include "tests/support/backend/test_backend.h"
#include "tests/support/backend/test_certificate.h"

#include <QCoreApplication>
#include <QNetworkRequest>
#include <QSslConfiguration>

// The application's tafsir controller, for tests of the whole application,
// against the loopback backend's content host instead of the real one: it
// serves no edition unless the test installs its routes, so a download
// fails at once, as it would without a connection.
inline void useLoopbackContentHost(const TestBackend &backend) {
    TafsirCtrl::Config config;
    config.contentHosts = ContentHosts::bundled().withApiBase(backend.contentApiBase());
    config.prepareRequest = [](QNetworkRequest &request) {
        QSslConfiguration tls = request.sslConfiguration();
        tls.addCaCertificate(TestCertificate::trusted().certificate);
        request.setSslConfiguration(tls);
    };
    TafsirCtrl::setInstance(new TafsirCtrl(std::move(config), QCoreApplication::instance()));
}
