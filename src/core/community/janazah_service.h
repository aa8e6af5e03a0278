#pragma once

#include "core/device/device_backend.h"

#include <QCoroTask>
#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>

class ApiClient;
class DeviceIdentity;
class PreferenceStore;

// A funeral-notice reply of the wrong shape (not a backend failure).
class JanazahFormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The five prayers a funeral prayer follows, in their wire keys.
namespace JanazahSlots {
const QStringList &keys();
// The Arabic name of a key; none for an unknown key.
std::optional<QString> arabicName(const QString &key);
// The English name of a key ("Asr"); none for an unknown key.
std::optional<QString> englishName(const QString &key);
} // namespace JanazahSlots

// One funeral notice as the backend sends it.
struct JanazahPost {
    qint64 id = 0;
    QString deceasedName;
    QString area;
    QString masjid;
    std::optional<QString> country, city, emamName, emamPhone, familyPhone, mapUrl, prayerSlot, prayerDate,
        prayerTime, note;

    // Throws JanazahFormatError for an "id" that is not a number or a
    // "created_at" that is not text.
    static JanazahPost fromJson(const QJsonObject &o);

    std::optional<QString> prayerSlotLabel() const;
    // "بعد صلاة العصر — غداً"; days counted from the given local date.
    std::optional<QString> scheduleLabel(const QDate &today) const;
    std::optional<QString> scheduleLabel() const;
    // The same label for the English interface ("After Asr prayer — tomorrow");
    // a free time text the backend sent stays as it came.
    std::optional<QString> englishScheduleLabel(const QDate &today) const;
    // Today, tomorrow, yesterday, else the date as yyyy/MM/dd; none for text
    // that is not an ISO date or date-time.
    static std::optional<QString> _relativeDayLabel(const std::optional<QString> &text, const QDate &today);
    // Whole calendar days from today to the date of the text.
    static std::optional<qint64> daysFrom(const QDate &today, const std::optional<QString> &text);
};

// The name of the day: one deceased person to pray for.
struct JanazahDaily {
    qint64 id = 0;
    QString name;
    qint64 ameenCount = 0;
};

// What an imam publishes.
struct JanazahDraft {
    QString area, city, deceasedName, familyPhone, masjid, note, prayerDate, prayerSlot;
    std::optional<QString> mapUrl;
};

struct JanazahPublished {
    JanazahPost post;
    QString status; // "approved", or a moderation state to wait for
};

// Client of the funeral notices.
class JanazahService {
  public:
    // Defaults: the shared client, preference store and device identity.
    explicit JanazahService(ApiClient *client = nullptr, PreferenceStore *prefs = nullptr,
                            DeviceIdentity *device = nullptr);

    // The notices of a country (any spelling of the table) and those without
    // one; every notice for none, blank or "all".
    QCoro::Task<QList<JanazahPost>> fetchList(std::optional<QString> country);
    // None when the reply holds no usable name or id.
    QCoro::Task<std::optional<JanazahDaily>> fetchDaily();
    QCoro::Task<JanazahDaily> ameen(qint64 id);
    QCoro::Task<JanazahPublished> postJanazah(JanazahDraft draft);
    QCoro::Task<> finish(qint64 id);

    // "/api/janazah" or "/api/janazah?country=<form-encoded Arabic name>".
    static QString listPath(const std::optional<QString> &country);
    // The six fixed keys in order, then the optional ones that are not blank.
    static QByteArray postBody(const QString &deviceId, const JanazahDraft &draft);

  private:
    DeviceBackend m_backend;
};
