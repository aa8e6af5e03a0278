#include "core/widgets/package_fonts.h"

#include "core/theme/screen_scale.h"
#include "quran/presentation/widgets/page_painter.h"

#include "service/asset_bundle.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>

namespace surafolio {

namespace {

// The interface faces are the system's (Debian's fonts-noto-core), not copies
// in the pack; the Quran faces fall back to the system's Amiri Quran.
QString systemFamily(const QString &family) {
    if (family == PackageFonts::kNaskh)
        return QStringLiteral("Noto Naskh Arabic");
    if (family == PackageFonts::kCairo)
        return QStringLiteral("Noto Sans Arabic");
    if (family == PackageFonts::kKufi)
        return QStringLiteral("Noto Kufi Arabic");
    return {};
}

QString fallbackFor(const QString &family) {
    const QString system = systemFamily(family);
    return system.isEmpty() ? QStringLiteral("Amiri Quran") : system;
}

QHash<QString, QString> &registered() {
    static QHash<QString, QString> map;
    return map;
}

// What each family asked for resolved to, misses too: the font list is long,
// and a row of styled spans asks for each span.
QHash<QString, QString> &resolved() {
    static QHash<QString, QString> map;
    return map;
}

} // namespace

int PackageFonts::registerPackagedFonts() {
    int loaded = 0;
    for (const auto &family : {kHafs, kSurahName, kSurahNameV4, kBismillah, kAyahNumber}) {
        if (registered().contains(family))
            continue;
        const QString file = AssetBundle::resolve(QStringLiteral("packages/surafolio/assets/fonts/") + family +
                                                  QStringLiteral(".ttf"));
        if (file.isEmpty())
            continue;
        const int id = QFontDatabase::addApplicationFont(file);
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty()) {
            registered().insert(family, families.first());
            ++loaded;
        }
    }
    if (loaded > 0)
        resolved().clear(); // a miss may be a hit now
    installSubstitutions();
    return loaded;
}

QString PackageFonts::resolve(const QString &family) {
    if (registered().contains(family))
        return registered().value(family);
    auto it = resolved().constFind(family);
    if (it != resolved().constEnd())
        return *it;
    const QStringList all = QFontDatabase::families();
    QString found;
    for (const auto &name : {QStringLiteral("packages/surafolio/") + family, family, systemFamily(family)})
        if (!name.isEmpty() && all.contains(name, Qt::CaseInsensitive)) {
            found = name;
            break;
        }
    resolved().insert(family, found);
    return found;
}

bool PackageFonts::has(const QString &family) { return !resolve(family).isEmpty(); }

QFont PackageFonts::font(const QString &family, qreal px, int weight) {
    QFont f;
    const QString real = resolve(family);
    f.setFamilies(real.isEmpty() ? QStringList{fallbackFor(family)} : QStringList{real, fallbackFor(family)});
    f.setPixelSize(std::max(1, qRound(px)));
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

void PackageFonts::installSubstitutions() {
    for (const auto &family : {kNaskh, kCairo, kKufi, kHafs}) {
        const QString real = resolve(family);
        QStringList subs;
        if (!real.isEmpty() && real != family)
            subs << real;
        subs << fallbackFor(family);
        QFont::insertSubstitutions(family, subs);
    }
}

QFont PackageFonts::surahNameFont(qreal px) {
    return has(kSurahName) ? font(kSurahName, px) : font(kHafs, px * 0.6);
}

QString PackageFonts::surahNameText(int surah, const QString &arabicName) {
    if (has(kSurahName))
        return QString::number(surah);
    return QStringLiteral("سُورَةُ ") + (arabicName.isEmpty() ? toArabicDigits(surah) : arabicName);
}

QFont PackageFonts::surahNameV4Font(qreal px) {
    QFont f = has(kSurahNameV4) ? font(kSurahNameV4, px) : font(kNaskh, px * 0.6);
    if (has(kSurahNameV4))
        f.setLetterSpacing(QFont::AbsoluteSpacing, 5);
    return f;
}

QString PackageFonts::surahNameV4Text(int surah, const QString &arabicName) {
    if (has(kSurahNameV4))
        return QStringLiteral(" surah%1 ").arg(surah, 3, 10, QLatin1Char('0'));
    return arabicName.isEmpty() ? QStringLiteral("سورة ") + toArabicDigits(surah) : arabicName;
}

QFont PackageFonts::basmalaFont(qreal px) { return has(kBismillah) ? font(kBismillah, px) : font(kHafs, px); }

QString PackageFonts::basmalaText(int surah) {
    if (has(kBismillah))
        return basmalaGlyphs(surah);
    return QStringLiteral("بِسْمِ ٱللَّهِ ٱلرَّحْمَٰنِ ٱلرَّحِيمِ");
}

bool PackageFonts::isNameFont(const QFont &font) {
    const QString family = font.families().value(0, font.family());
    for (const auto &name : {kSurahName, kSurahNameV4})
        if (const QString real = resolve(name); !real.isEmpty() && family == real)
            return true;
    return false;
}

QRectF PackageFonts::inkRect(const QFont &font, const QString &text) {
    return QFontMetricsF(font).tightBoundingRect(text);
}

void PackageFonts::drawInk(QPainter &p, const QRectF &box, Qt::Alignment align, const QString &text) {
    const QRectF ink = inkRect(p.font(), text);
    const qreal x = (align & Qt::AlignLeft)    ? box.left() - ink.left()
                    : (align & Qt::AlignRight) ? box.right() - ink.right()
                                               : box.center().x() - ink.center().x();
    p.drawText(QPointF(x, box.center().y() - ink.center().y()), text);
}

} // namespace surafolio
