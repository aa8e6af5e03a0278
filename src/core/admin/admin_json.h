#pragma once

#include "core/api/api_client.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <initializer_list>
#include <optional>
#include <utility>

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
    // Each key's optionalText into its field.
    void readTexts(std::initializer_list<std::pair<const char *, std::optional<QString> *>> fields) const;

    // The objects of a list under key (absent or null: empty; not a list:
    // failure; elements that are not objects are skipped).
    static QList<QJsonObject> list(const QJsonObject &reply, const char *key);
    // The same list read into records by their fromJson.
    template <class Record> static QList<Record> records(const QJsonObject &reply, const char *key) {
        QList<Record> out;
        for (const QJsonObject &o : list(reply, key))
            out.append(Record::fromJson(o));
        return out;
    }
    // The object under key (absent or null: empty; anything else: failure).
    static QJsonObject object(const QJsonObject &reply, const char *key);
    // Every member as an integer (null reads 0); not an object: empty.
    static QMap<QString, qint64> ints(const QJsonValue &value);

    // A GET whose reply holds a list of records under key.
    template <class Record>
    static QCoro::Task<QList<Record>> fetchRecords(ApiClient &client, QString path, const char *key) {
        auto request = client.get(path);
        const QJsonObject reply = co_await std::move(request);
        co_return records<Record>(reply, key);
    }

    [[noreturn]] static void fail(const QString &why);

  private:
    QJsonObject m_o;
};
