#pragma once

#include <QString>
#include <exception>
#include <optional>

enum class ApiErrorKind { network, timeout, badResponse, server };

// Every failure of a backend call. Screens show `message`; there is
// deliberately no text form beyond it.
class ApiException : public std::exception {
public:
    ApiException(QString message, ApiErrorKind kind, std::optional<int> statusCode = std::nullopt)
        : message(std::move(message)), statusCode(statusCode), kind(kind) {}
    const char *what() const noexcept override { return "ApiException"; }

    QString message;
    std::optional<int> statusCode;
    ApiErrorKind kind;
};
