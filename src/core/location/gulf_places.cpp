#include "core/location/gulf_places.h"

#include <utility>
#include <vector>

namespace {

using CityList = QList<GulfCity>;

const std::vector<std::pair<QString, CityList>> &cityTable() {
    static const std::vector<std::pair<QString, CityList>> table = {
        {QStringLiteral("السعودية"),
         {{QStringLiteral("الرياض"), QStringLiteral("Riyadh")},
          {QStringLiteral("جدة"), QStringLiteral("Jeddah")},
          {QStringLiteral("مكة المكرمة"), QStringLiteral("Mecca")},
          {QStringLiteral("المدينة المنورة"), QStringLiteral("Medina")},
          {QStringLiteral("الدمام"), QStringLiteral("Dammam")},
          {QStringLiteral("الخبر"), QStringLiteral("Khobar")},
          {QStringLiteral("الطائف"), QStringLiteral("Taif")},
          {QStringLiteral("بريدة"), QStringLiteral("Buraidah")},
          {QStringLiteral("تبوك"), QStringLiteral("Tabuk")},
          {QStringLiteral("أبها"), QStringLiteral("Abha")}}},
        {QStringLiteral("الإمارات"),
         {{QStringLiteral("دبي"), QStringLiteral("Dubai")},
          {QStringLiteral("أبوظبي"), QStringLiteral("Abu Dhabi")},
          {QStringLiteral("الشارقة"), QStringLiteral("Sharjah")},
          {QStringLiteral("العين"), QStringLiteral("Al Ain")},
          {QStringLiteral("عجمان"), QStringLiteral("Ajman")},
          {QStringLiteral("رأس الخيمة"), QStringLiteral("Ras Al Khaimah")},
          {QStringLiteral("الفجيرة"), QStringLiteral("Fujairah")},
          {QStringLiteral("أم القيوين"), QStringLiteral("Umm Al Quwain")}}},
        {QStringLiteral("الكويت"),
         {{QStringLiteral("مدينة الكويت"), QStringLiteral("Kuwait City")},
          {QStringLiteral("حولي"), QStringLiteral("Hawalli")},
          {QStringLiteral("الأحمدي"), QStringLiteral("Al Ahmadi")},
          {QStringLiteral("الجهراء"), QStringLiteral("Al Jahra")},
          {QStringLiteral("الفروانية"), QStringLiteral("Al Farwaniyah")}}},
        {QStringLiteral("قطر"),
         {{QStringLiteral("الدوحة"), QStringLiteral("Doha")},
          {QStringLiteral("الريان"), QStringLiteral("Al Rayyan")},
          {QStringLiteral("الوكرة"), QStringLiteral("Al Wakrah")},
          {QStringLiteral("الخور"), QStringLiteral("Al Khor")}}},
        {QStringLiteral("البحرين"),
         {{QStringLiteral("المنامة"), QStringLiteral("Manama")},
          {QStringLiteral("المحرق"), QStringLiteral("Muharraq")},
          {QStringLiteral("الرفاع"), QStringLiteral("Riffa")},
          {QStringLiteral("مدينة حمد"), QStringLiteral("Hamad Town")}}},
        {QStringLiteral("عُمان"),
         {{QStringLiteral("مسقط"), QStringLiteral("Muscat")},
          {QStringLiteral("صلالة"), QStringLiteral("Salalah")},
          {QStringLiteral("صحار"), QStringLiteral("Sohar")},
          {QStringLiteral("نزوى"), QStringLiteral("Nizwa")},
          {QStringLiteral("صور"), QStringLiteral("Sur")}}},
    };
    return table;
}

std::optional<QString> trimmedOrNull(const std::optional<QString> &input) {
    if (!input)
        return std::nullopt;
    const QString t = input->trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

} // namespace

const QList<GulfCountry> &gulfCountries() {
    static const QList<GulfCountry> rows = {
        {QStringLiteral("السعودية"), QStringLiteral("Saudi Arabia"), QStringLiteral("SA")},
        {QStringLiteral("الإمارات"), QStringLiteral("United Arab Emirates"), QStringLiteral("AE")},
        {QStringLiteral("الكويت"), QStringLiteral("Kuwait"), QStringLiteral("KW")},
        {QStringLiteral("قطر"), QStringLiteral("Qatar"), QStringLiteral("QA")},
        {QStringLiteral("البحرين"), QStringLiteral("Bahrain"), QStringLiteral("BH")},
        {QStringLiteral("عُمان"), QStringLiteral("Oman"), QStringLiteral("OM")},
        {QStringLiteral("اليمن"), QStringLiteral("Yemen"), QStringLiteral("YE")},
        {QStringLiteral("الأردن"), QStringLiteral("Jordan"), QStringLiteral("JO")},
        {QStringLiteral("مصر"), QStringLiteral("Egypt"), QStringLiteral("EG")},
        {QStringLiteral("العراق"), QStringLiteral("Iraq"), QStringLiteral("IQ")},
        {QStringLiteral("سوريا"), QStringLiteral("Syria"), QStringLiteral("SY")},
        {QStringLiteral("لبنان"), QStringLiteral("Lebanon"), QStringLiteral("LB")},
        {QStringLiteral("فلسطين"), QStringLiteral("Palestine"), QStringLiteral("PS")},
        {QStringLiteral("السودان"), QStringLiteral("Sudan"), QStringLiteral("SD")},
    };
    return rows;
}

std::optional<QString> canonicalCountry(const std::optional<QString> &input) {
    const auto trimmed = trimmedOrNull(input);
    if (!trimmed)
        return std::nullopt;
    const QString lower = trimmed->toLower();
    if (lower == QLatin1String("all") || *trimmed == QStringLiteral("الكل") ||
        *trimmed == QStringLiteral("الكلّ"))
        return std::nullopt;
    for (const GulfCountry &c : gulfCountries()) {
        if (*trimmed == c.arabicName || lower == c.englishName.toLower() || lower == c.isoCode.toLower())
            return c.arabicName;
    }
    return trimmed;
}

bool sameCountry(const std::optional<QString> &a, const std::optional<QString> &b) {
    const auto ca = canonicalCountry(a);
    const auto cb = canonicalCountry(b);
    return ca && cb && *ca == *cb;
}

QString displayCountry(const std::optional<QString> &input, const QString &languageCode) {
    const auto canonical = canonicalCountry(input);
    if (!canonical)
        return {};
    for (const GulfCountry &c : gulfCountries()) {
        if (c.arabicName == *canonical)
            return languageCode == QLatin1String("ar") ? c.arabicName : c.englishName;
    }
    return *canonical;
}

std::optional<QString> canonicalCity(const std::optional<QString> &input) {
    const auto trimmed = trimmedOrNull(input);
    if (!trimmed)
        return std::nullopt;
    const QString lower = trimmed->toLower();
    for (const auto &[country, cities] : cityTable()) {
        for (const GulfCity &city : cities) {
            if (city.arabicName == *trimmed || city.englishName.toLower() == lower)
                return city.arabicName;
        }
    }
    return trimmed;
}

QString displayCity(const std::optional<QString> &input, const QString &languageCode) {
    const auto canonical = canonicalCity(input);
    if (!canonical)
        return {};
    for (const auto &[country, cities] : cityTable()) {
        for (const GulfCity &city : cities) {
            if (city.arabicName == *canonical)
                return languageCode == QLatin1String("ar") ? city.arabicName : city.englishName;
        }
    }
    return *canonical;
}

QList<GulfCity> citiesForCountry(const std::optional<QString> &country) {
    const auto canonical = canonicalCountry(country);
    if (!canonical)
        return {};
    for (const auto &[name, cities] : cityTable()) {
        if (name == *canonical)
            return cities;
    }
    return {};
}

namespace {
struct CityCoords {
    const char *englishName;
    double latitude;
    double longitude;
};
constexpr CityCoords kCityCoords[] = {
#include "core/location/gulf_city_coords.inc"
};
} // namespace

const QList<PlacedCity> &placedCities() {
    static const QList<PlacedCity> list = [] {
        QList<PlacedCity> out;
        for (const auto &[country, cities] : cityTable())
            for (const GulfCity &c : cities)
                for (const CityCoords &k : kCityCoords)
                    if (c.englishName == QLatin1String(k.englishName))
                        out.append({country, c, k.latitude, k.longitude});
        return out;
    }();
    return list;
}

std::optional<PlacedCity> placedCity(const std::optional<QString> &name) {
    const std::optional<QString> canon = canonicalCity(name);
    if (!canon)
        return std::nullopt;
    for (const PlacedCity &p : placedCities())
        if (p.city.arabicName == *canon)
            return p;
    return std::nullopt;
}
