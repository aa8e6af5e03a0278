#pragma once

#include <QNetworkReply>

// Why a transfer failed, as far as the network can tell.
enum class TransferCause {
    offline,     // no name could be looked up, no network to send on
    unreachable, // the host refused, let the time run out, failed TLS
    serverError, // the server answered with an error status
};

namespace TransferCauses {
// A transfer's end: the network error and the HTTP status (0: none). A name
// that could not be looked up is no connection, whatever a connectivity
// monitor believes (it may not know).
TransferCause of(QNetworkReply::NetworkError error, int httpStatus);
} // namespace TransferCauses
