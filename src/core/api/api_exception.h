#pragma once

#include "core/l10n/l10n.h"

#include <QString>
#include <exception>
#include <optional>

enum class ApiErrorKind { network, timeout, badResponse, server };

// Every failure of a backend call. Screens show `shownText()`, or
// `connectionText()` where they never show the server's own words.
class ApiException : public std::exception {
  public:
    ApiException(QString message, ApiErrorKind kind, std::optional<int> statusCode = std::nullopt)
        : message(std::move(message)), statusCode(statusCode), kind(kind) {}
    const char *what() const noexcept override { return "ApiException"; }

    // A call made while this build has no server address (no built-in host,
    // no api_base_url): nothing went out, so it is no connection problem.
    static ApiException noServerAddress() {
        ApiException e(QStringLiteral("لم يُضبط عنوان الخادم في هذه النسخة."), ApiErrorKind::network);
        e.serverAddressMissing = true;
        return e;
    }

    // The server unreachable or too slow: the shared text in the interface
    // language (the client's own texts are Arabic only); otherwise the
    // message as the server or the client gave it.
    QString shownText() const {
        if (serverAddressMissing)
            return l10n::noServerAddressText();
        return kind == ApiErrorKind::network || kind == ApiErrorKind::timeout ? l10n::networkErrorText()
                                                                              : message;
    }
    // The shared failure text: no server address, else an unreachable server.
    QString connectionText() const {
        return serverAddressMissing ? l10n::noServerAddressText() : l10n::networkErrorText();
    }
    // Whether what a call threw is the missing server address.
    static bool serverAddressMissingIn(std::exception_ptr failure) {
        try {
            if (failure)
                std::rethrow_exception(failure);
        } catch (const ApiException &e) {
            return e.serverAddressMissing;
        } catch (...) {
        }
        return false;
    }
    // The shared text for whatever a call threw (a failure that is no
    // ApiException is told as an unreachable server).
    static QString connectionText(std::exception_ptr failure) {
        return serverAddressMissingIn(failure) ? l10n::noServerAddressText() : l10n::networkErrorText();
    }

    QString message;
    std::optional<int> statusCode;
    ApiErrorKind kind;
    bool serverAddressMissing = false;
};
