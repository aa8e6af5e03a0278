#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <stdexcept>

struct Mosque {
    QString name;
    double lat = 0;
    double lon = 0;
    double distanceMeters = 0;
    // "350 m" / "1.2 km"; Arabic units for "ar".
    QString distanceLabel(const QString &languageCode) const;
};

class OverpassUnavailable : public std::runtime_error {
  public:
    explicit OverpassUnavailable(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

  private:
    QString m_message;
};

// How one search is run: 8 s a try, 14 s in all.
struct OverpassOptions {
    QList<QUrl> endpoints; // empty: the configured ones
    qint64 tryMs = 8000;
    qint64 budgetMs = 14000;
};

// Mosques within 5 km from the OpenStreetMap data of the Overpass
// interpreters, nearest first.
class MosquesService {
  public:
    static constexpr qint64 kTryMs = 8000;
    static constexpr qint64 kBudgetMs = 14000;
    using Options = OverpassOptions;

    // Throws OverpassUnavailable ("Overpass unavailable: " + the last failure),
    // or std::runtime_error when "elements" is not a list.
    static QCoro::Task<QList<Mosque>> nearby(double latitude, double longitude, Options options = {});

    static QString query(double latitude, double longitude);
    // The form body: data=<query>, UTF-8, form-encoded.
    static QByteArray formBody(const QString &query);
    // The time limit of one try with `remainingMs` of the budget left.
    static qint64 tryLimitMs(qint64 remainingMs, qint64 tryMs = kTryMs);
    // The mosques of a reply object, unsorted distances filled in.
    static QList<Mosque> parseElements(const QJsonObject &reply, double latitude, double longitude);
    static double haversine(double lat1, double lon1, double lat2, double lon2);

    // The interpreters, in the order they are tried: the built-in public
    // ones, or the https URLs listed in "overpass_endpoints.json" in the
    // configuration folder.
    static QList<QUrl> endpoints();
    static QList<QUrl> builtInEndpoints();
};

// Shortest text that reads back as the same double, always with a point.
QString shortestDecimal(double v);
