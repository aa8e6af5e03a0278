#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// What a mini-administrator and an imam account have alike: the administrator
// above them trusts or blocks them by these fields.
struct ManagedAccount {
    qint64 id = 0;
    QString name;
    bool trusted = false;
    QString status = QStringLiteral("active");
    std::optional<QString> phone, city;
    bool blocked() const { return status == QLatin1String("blocked"); }
    void readAccount(const QJsonObject &o);
};
