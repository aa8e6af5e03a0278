#include "core/auth/auth_user.h"
#include "json_number.h"

#include <QJsonDocument>

UserRole userRoleFromWire(const QString &wire) {
    if (wire == QLatin1String("emam"))
        return UserRole::emam;
    if (wire == QLatin1String("mini_admin"))
        return UserRole::miniAdmin;
    if (wire == QLatin1String("admin"))
        return UserRole::admin;
    return UserRole::user;
}

QString userRoleToWire(UserRole role) {
    switch (role) {
    case UserRole::emam: return QStringLiteral("emam");
    case UserRole::miniAdmin: return QStringLiteral("mini_admin");
    case UserRole::admin: return QStringLiteral("admin");
    case UserRole::user: break;
    }
    return QStringLiteral("user");
}

namespace {
QString textOf(const QJsonValue &v) {
    if (v.isString())
        return v.toString();
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isDouble()) {
        const QVariant var = v.toVariant();
        return var.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest)
                                                 : QString::number(v.toInteger());
    }
    if (v.isObject() || v.isArray())
        return QString::fromUtf8(QJsonDocument::fromVariant(v.toVariant()).toJson(QJsonDocument::Compact));
    return {};
}
} // namespace

AuthUser AuthUser::fromJson(const QJsonObject &o) {
    AuthUser u;
    const QJsonValue id = o.value("id");
    u.id = JsonNumber::toInt(id, JsonNumber::Fraction::Truncate).value_or(0);
    u.name = textOf(o.value("name"));
    u.email = textOf(o.value("email"));
    u.role = userRoleFromWire(o.value("role").toString());
    const QJsonValue t = o.value("trusted");
    u.trusted = (t.isBool() && t.toBool()) || (t.isDouble() && t.toDouble() == 1.0);
    return u;
}
