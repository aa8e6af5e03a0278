#include "core/prayer/mosques_service.h"

#include "core/api/tls_trust.h"
#include "network_access.h"

#include <QCoro/QCoroNetworkReply>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>
#include <QUrlQuery>
#include <algorithm>
#include <cmath>
#include <memory>

QString shortestDecimal(double v) {
    QString s = QString::number(v, 'g', QLocale::FloatingPointShortest);
    if (s.contains(QLatin1Char('e'))) {
        // Small or large values: plain digits, still the shortest round trip.
        s = QString::number(v, 'f', QLocale::FloatingPointShortest);
    }
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('n')) && !s.contains(QLatin1Char('i')))
        s += QStringLiteral(".0");
    return s;
}

QString Mosque::distanceLabel(const QString &languageCode) const {
    const bool ar = languageCode == QLatin1String("ar");
    if (distanceMeters >= 1000)
        return QString::number(distanceMeters / 1000.0, 'f', 1) +
               (ar ? QStringLiteral(" كم") : QStringLiteral(" km"));
    return QString::number(std::llround(distanceMeters)) + (ar ? QStringLiteral(" م") : QStringLiteral(" m"));
}

QString MosquesService::query(double latitude, double longitude) {
    const QString around =
        QStringLiteral("(around:5000,%1,%2);").arg(shortestDecimal(latitude), shortestDecimal(longitude));
    return QStringLiteral("[out:json][timeout:25];\n(\n") +
           QStringLiteral("  node[\"amenity\"=\"place_of_worship\"][\"religion\"=\"muslim\"]") + around +
           QStringLiteral("\n  way[\"amenity\"=\"place_of_worship\"][\"religion\"=\"muslim\"]") + around +
           QStringLiteral("\n);\nout center 40;\n");
}

QByteArray MosquesService::formBody(const QString &q) {
    // application/x-www-form-urlencoded: letters, digits and *-._ stay,
    // blanks become "+", every other byte is escaped.
    QByteArray enc = q.toUtf8().toPercentEncoding(QByteArrayLiteral(" *"), QByteArrayLiteral("~"));
    enc.replace(' ', '+');
    return QByteArrayLiteral("data=") + enc;
}

qint64 MosquesService::tryLimitMs(qint64 remainingMs, qint64 tryMs) {
    return std::min(remainingMs, tryMs);
}

double MosquesService::haversine(double lat1, double lon1, double lat2, double lon2) {
    constexpr double r = M_PI / 180.0;
    const double dLat = (lat2 - lat1) * r, dLon = (lon2 - lon1) * r;
    const double s1 = std::sin(dLat / 2), s2 = std::sin(dLon / 2);
    const double h = s1 * s1 + std::cos(lat1 * r) * std::cos(lat2 * r) * s2 * s2;
    return 12742000.0 * std::atan2(std::sqrt(h), std::sqrt(1 - h));
}

QList<Mosque> MosquesService::parseElements(const QJsonObject &reply, double latitude, double longitude) {
    QList<Mosque> out;
    const QJsonValue elements = reply.value(QStringLiteral("elements"));
    if (elements.isUndefined() || elements.isNull())
        return out;
    if (!elements.isArray())
        throw std::runtime_error("Overpass elements is not a list");
    for (const QJsonValue &v : elements.toArray()) {
        if (!v.isObject())
            continue;
        const QJsonObject e = v.toObject();
        const QJsonObject tags = e.value(QStringLiteral("tags")).toObject();
        const QJsonObject center = e.value(QStringLiteral("center")).toObject();
        const auto coord = [&](const QString &key) -> std::optional<double> {
            for (const QJsonObject &o : {e, center})
                if (o.value(key).isDouble() && std::isfinite(o.value(key).toDouble()))
                    return o.value(key).toDouble();
            return std::nullopt;
        };
        const auto lat = coord(QStringLiteral("lat")), lon = coord(QStringLiteral("lon"));
        if (!lat || !lon)
            continue;
        QString name = tags.value(QStringLiteral("name")).isString()
                           ? tags.value(QStringLiteral("name")).toString().trimmed()
                           : QString();
        if (name.isEmpty())
            name = QStringLiteral("مسجد");
        out.append({name, *lat, *lon, haversine(latitude, longitude, *lat, *lon)});
    }
    return out;
}

QList<QUrl> MosquesService::builtInEndpoints() {
    return {QUrl(QStringLiteral("https://overpass-api.de/api/interpreter")),
            QUrl(QStringLiteral("https://overpass.kumi.systems/api/interpreter")),
            QUrl(QStringLiteral("https://maps.mail.ru/osm/tools/overpass/api/interpreter")),
            QUrl(QStringLiteral("https://overpass.private.coffee/api/interpreter"))};
}

QList<QUrl> MosquesService::endpoints() {
    QFile f(QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
                .filePath(QStringLiteral("overpass_endpoints.json")));
    if (f.size() > 0 && f.size() <= 64 * 1024 && f.open(QIODevice::ReadOnly)) {
        QList<QUrl> list;
        for (const QJsonValue &v : QJsonDocument::fromJson(f.readAll()).array()) {
            const QUrl url(v.toString());
            if (url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty())
                list.append(url);
        }
        if (!list.isEmpty())
            return list;
    }
    return builtInEndpoints();
}

namespace {
QString decodeBody(const QByteArray &body, const QByteArray &contentType) {
    QByteArray charset;
    for (const QByteArray &part : contentType.split(';')) {
        const QByteArray p = part.trimmed();
        if (p.toLower().startsWith("charset="))
            charset = p.mid(8).trimmed().replace('"', "");
    }
    if (charset.isEmpty())
        charset = contentType.toLower().contains("json") ? QByteArrayLiteral("UTF-8")
                                                         : QByteArrayLiteral("ISO-8859-1");
    QStringDecoder dec(charset.constData());
    if (!dec.isValid())
        dec = QStringDecoder(QStringDecoder::Utf8);
    return dec.decode(body);
}
} // namespace

QCoro::Task<QList<Mosque>> MosquesService::nearby(double latitude, double longitude, Options options) {
    const QList<QUrl> urls = options.endpoints.isEmpty() ? endpoints() : options.endpoints;
    const QByteArray body = formBody(query(latitude, longitude));
    const QDeadlineTimer deadline(std::max<qint64>(options.budgetMs, 0), Qt::PreciseTimer);
    const std::unique_ptr<QNetworkAccessManager> nam(NetworkAccess::create());
    QString lastFailure = QStringLiteral("no endpoint");
    std::optional<QJsonObject> result;
    for (const QUrl &url : urls) {
        const qint64 remaining = deadline.remainingTime();
        if (remaining <= 0)
            break;
        const qint64 limit = tryLimitMs(remaining, options.tryMs);
        QNetworkRequest req(url);
        TlsTrust::apply(req);
        req.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded; charset=utf-8"));
        std::unique_ptr<QNetworkReply> reply(nam->post(req, body));
        // The try's limit is a deadline, not the reply's idle timeout (which a
        // trickling server keeps resetting), and precise: a coarse timer may
        // fire up to 5% early, and a try that had all the remaining time would
        // then leave a few milliseconds for one more endpoint.
        bool timedOut = false;
        QTimer cutOff;
        cutOff.setTimerType(Qt::PreciseTimer);
        cutOff.setSingleShot(true);
        QObject::connect(&cutOff, &QTimer::timeout, reply.get(), [&timedOut, r = reply.get()] {
            timedOut = true;
            r->abort();
        });
        cutOff.start(std::chrono::milliseconds(limit));
        co_await qCoro(reply.get()).waitForFinished();
        cutOff.stop();
        if (timedOut) {
            lastFailure = QStringLiteral("timed out");
            if (limit == remaining)
                break; // that try had the whole rest of the search's time
            continue;
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError && status == 0) {
            lastFailure = reply->errorString();
            continue;
        }
        if (status != 200) {
            lastFailure = QStringLiteral("Overpass error %1").arg(status);
            continue;
        }
        const QString text =
            decodeBody(reply->readAll(), reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
        if (err.error != QJsonParseError::NoError) {
            lastFailure = err.errorString();
            continue;
        }
        if (!doc.isObject()) {
            lastFailure = QStringLiteral("Overpass returned unexpected body");
            continue;
        }
        result = doc.object();
        break;
    }
    if (!result)
        throw OverpassUnavailable(QStringLiteral("Overpass unavailable: ") + lastFailure);
    QList<Mosque> list = parseElements(*result, latitude, longitude);
    std::stable_sort(list.begin(), list.end(),
                     [](const Mosque &a, const Mosque &b) { return a.distanceMeters < b.distanceMeters; });
    co_return list;
}
