#include "quran/data/quran_repository.h"

#include "preference_store.h"
#include "quran/data/storage_constants.h"
#include "quran/data/surafolio_box.h"
#include "service/gzip_json_asset_service.h"
#include "service/pool_result.h"
#include "service/surafolio_error.h"

#include <QJsonDocument>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcQuranRepository, "QuranRepository")

QuranRepository::QuranRepository(GzipJsonAssetService *loader)
    : m_loader(loader ? loader : &GzipJsonAssetService::instance()) {}

QFuture<QJsonArray> QuranRepository::getQuranDataV3() const {
    return surafolio::thenOnPool(
        m_loader->loadJsonMap(QString::fromLatin1(kQuranTextAsset)), qApp, [](const QJsonObject &root) {
            const QJsonValue surahs =
                root.value(QStringLiteral("data")).toObject().value(QStringLiteral("surahs"));
            if (!surahs.isArray())
                throw SurafolioDataError(QStringLiteral("quranV4.json: data.surahs is not a list"));
            return surahs.toArray();
        });
}

QFuture<QByteArray> QuranRepository::getQuranTextUtf8() const {
    return m_loader->loadUtf8(QString::fromLatin1(kQuranTextAsset));
}

QByteArray QuranRepository::reloadQuranTextUtf8() const {
    return m_loader->reloadUtf8FromAssets(QString::fromLatin1(kQuranTextAsset));
}

QFuture<QJsonObject> QuranRepository::getSurahs() const {
    return m_loader->loadJsonMap(QString::fromLatin1(kSurahNamesAsset));
}

QFuture<QStringList> QuranRepository::getImlaeiText() const {
    return surafolio::thenOnPool(
        m_loader->loadJsonMap(QString::fromLatin1(kImlaeiTextAsset)), qApp, [](const QJsonObject &root) {
            const QJsonValue surahs = root.value(QStringLiteral("surahs"));
            if (!surahs.isArray() || surahs.toArray().size() != 114)
                throw SurafolioDataError(QStringLiteral("quran_imlaei.json: surahs is not a list of 114"));
            QStringList texts;
            texts.reserve(6236);
            for (const QJsonValue &surah : surahs.toArray()) {
                if (!surah.isArray())
                    throw SurafolioDataError(QStringLiteral("quran_imlaei.json: a surah is not a list"));
                for (const QJsonValue &ayah : surah.toArray()) {
                    if (!ayah.isString())
                        throw SurafolioDataError(QStringLiteral("quran_imlaei.json: an ayah is not a text"));
                    texts << ayah.toString();
                }
            }
            return texts;
        });
}

QList<QJsonObject> QuranRepository::getBookmarks() const {
    // The box keeps a list of JSON texts; a single text holding a JSON list
    // (objects or texts) is read too.
    QJsonArray elements;
    const QVariant stored = SurafolioBox::read(StorageConstants::bookmarks);
    if (stored.typeId() == QMetaType::QStringList) {
        for (const QString &s : stored.toStringList())
            elements.append(s);
    } else if (stored.typeId() == QMetaType::QString) {
        const QJsonDocument doc = QJsonDocument::fromJson(stored.toString().toUtf8());
        if (!doc.isArray())
            return {};
        elements = doc.array();
    } else {
        return {};
    }
    QList<QJsonObject> out;
    try {
        for (const QJsonValue &v : std::as_const(elements)) {
            if (v.isObject()) {
                out.append(v.toObject());
            } else if (v.isString()) {
                QJsonParseError err;
                const QJsonDocument doc = QJsonDocument::fromJson(v.toString().toUtf8(), &err);
                if (!doc.isObject())
                    throw SurafolioDataError(err.error != QJsonParseError::NoError
                                                 ? err.errorString()
                                                 : QStringLiteral("not an object"));
                out.append(doc.object());
            } else {
                static const char *names[] = {"Null", "Bool", "Double", "String", "Array", "Object"};
                const int t = v.type() == QJsonValue::Undefined ? 0 : qBound(0, int(v.type()), 5);
                throw SurafolioDataError(QStringLiteral("Unexpected bookmark type: ") +
                                         QLatin1String(names[t]));
            }
        }
    } catch (const SurafolioDataError &e) {
        qCWarning(lcQuranRepository).noquote() << "Error parsing bookmarks: " + e.message();
        return {};
    }
    return out;
}

void QuranRepository::saveBookmarks(const QList<QJsonObject> &bookmarks) const {
    QStringList texts;
    for (const QJsonObject &b : bookmarks)
        texts << QString::fromUtf8(QJsonDocument(b).toJson(QJsonDocument::Compact));
    SurafolioBox::write(StorageConstants::bookmarks, texts);
}
