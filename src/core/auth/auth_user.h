#pragma once

#include <QJsonObject>
#include <QString>

// Declared in this order on purpose; screens compare roles by name only.
enum class UserRole { user, emam, miniAdmin, admin };

UserRole userRoleFromWire(const QString &wire); // unknown or empty reads as user
QString userRoleToWire(UserRole role);

struct AuthUser {
    int id = 0;
    QString name;
    QString email;
    UserRole role = UserRole::user;
    bool trusted = false;

    bool isAdmin() const { return role == UserRole::admin; }
    bool isMiniAdmin() const { return role == UserRole::miniAdmin; }
    // From a reply's "user" object.
    static AuthUser fromJson(const QJsonObject &o);
    bool operator==(const AuthUser &) const = default;
};
