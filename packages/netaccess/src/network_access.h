#pragma once

#include <QByteArray>
#include <QUrl>
#include <functional>

class QNetworkAccessManager;
class QObject;

// Where every network manager of the application and its display package
// comes from: each request names the application, its version and a contact
// in its User-Agent, whatever the caller set, and passes the gate first.
namespace NetworkAccess {
// "Nuravo/<version> (<contact>) Qt/<version>", the contact the build's
// (NURAVO_CONTACT).
QByteArray userAgent();
// A manager whose every request, and every redirect it follows, carries
// userAgent() and is asked of the gate.
QNetworkAccessManager *create(QObject *parent = nullptr);
// For what a manager does not fetch (the media player's streams): whether
// the address may be opened at all.
bool allows(const QUrl &url);

// Test seam: sees every address before it is asked; false refuses it, and
// the request ends at once as refused without reaching the network. None
// (the default): every address passes. Returns the gate it replaces.
using Gate = std::function<bool(const QUrl &url)>;
Gate setGate(Gate gate);
} // namespace NetworkAccess
