#pragma once

#include "core/l10n/l10n.h"

#include <QString>
#include <exception>
#include <optional>

enum class ApiErrorKind { network, timeout, badResponse, server };

// Every failure of a backend call. Screens show `shownText()`.
class ApiException : public std::exception {
  public:
    ApiException(QString message, ApiErrorKind kind, std::optional<int> statusCode = std::nullopt)
        : message(std::move(message)), statusCode(statusCode), kind(kind) {}
    const char *what() const noexcept override { return "ApiException"; }

    // The server unreachable or too slow: the shared text in the interface
    // language (the client's own texts are Arabic only); otherwise the
    // message as the server or the client gave it.
    QString shownText() const {
        return kind == ApiErrorKind::network || kind == ApiErrorKind::timeout ? l10n::networkErrorText()
                                                                              : message;
    }

    QString message;
    std::optional<int> statusCode;
    ApiErrorKind kind;
};
