#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

// Typed reading of the administration replies. A value of the wrong type in
// a number field fails the whole reply (ApiException, bad response), so a
// screen never shows a half-read list; absent and null give the defaults.
class AdminJson {
  public:
    explicit AdminJson(const QJsonObject &object) : m_o(object) {}

    // A JSON number truncated toward zero; absent or null: the fallback.
    qint64 number(const char *key, qint64 fallback = 0) const;
    // Absent or null: none; otherwise the value's text form, unchanged.
    std::optional<QString> optionalText(const char *key) const;
    // Absent or null: the fallback; otherwise the value's text form.
    QString text(const char *key, const QString &fallback = {}) const;
    // True only for JSON true.
    bool isTrue(const char *key) const;

    // The objects of a list under key (absent or null: empty; not a list:
    // failure; elements that are not objects are skipped).
    static QList<QJsonObject> list(const QJsonObject &reply, const char *key);
    // The object under key (absent or null: empty; anything else: failure).
    static QJsonObject object(const QJsonObject &reply, const char *key);
    // Every member as an integer (null reads 0); not an object: empty.
    static QMap<QString, qint64> ints(const QJsonValue &value);

    [[noreturn]] static void fail(const QString &why);

  private:
    QJsonObject m_o;
};
