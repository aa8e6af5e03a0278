#include "tafsir/widgets/tafsir_style.h"

#include "core/utils/host_language.h"

#include "core/widgets/package_fonts.h"

#include <QVariant>

namespace surafolio {
namespace {
TextLook look(const QString &family, qreal size, const QColor &color, bool bold = false,
              qreal lineHeight = 0) {
    TextLook t;
    t.family = family;
    t.size = size;
    t.color = color;
    t.weight = bold ? 700 : 400;
    t.lineHeight = lineHeight;
    return t;
}
constexpr char kProperty[] = "_nuravo_tafsir_style";
struct Holder {
    std::shared_ptr<const TafsirStyle> style;
};
} // namespace
} // namespace surafolio
Q_DECLARE_METATYPE(surafolio::Holder)
namespace surafolio {

TafsirStyle TafsirStyle::defaults(const StyleContext &ctx, bool isDark) {
    const QColor primary = ctx.primary;
    const QColor text = isDark ? QColor(Qt::white) : QColor(Qt::black);
    const QString cairo = PackageFonts::kCairo;
    TafsirStyle s;
    s.tafsirTitle = QStringLiteral("التفسير");
    s.tafsirTitleStyle = look(cairo, 20, primary, true);
    s.translationsHeading = QStringLiteral("الترجمة");
    s.tafsirsHeading = QStringLiteral("التفسير");
    s.chooserArrowColor = primary;
    s.headingBackgroundColor = primary;
    s.selectionColor = withAlpha(primary, 0.1);
    s.itemBackgroundColor = isDark ? QColor::fromRgba(0xFF1F1F1F) : QColor::fromRgba(0x00000000);
    s.selectedBorderColor = primary;
    s.borderColor = withAlpha(primary, 0.3);
    s.backgroundColor = isDark ? QColor::fromRgba(0xFF1E1E1E) : QColor::fromRgba(0xFFFAF7F3);
    s.textColor = text;
    s.errorColor = isDark ? QColor::fromRgba(0xFFEF9A9A) : QColor::fromRgba(0xFFC62828);
    s.cardColor = isDark ? QColor::fromRgba(0xFF151515) : QColor::fromRgba(0xFFFFFFFF);
    s.dividerColor = isDark ? QColor::fromRgba(0xFF757575) : QColor::fromRgba(0xFFBDBDBD);
    s.footnotesTitle = HostLanguage::pick(QStringLiteral("الحواشي"), QStringLiteral("Footnotes"));
    s.previousAyahsNotice = QStringLiteral("\n\nتفسير هذه الآية في الأيات السابقة");
    s.heightOfBottomSheet = 0.9 * ctx.window.height();
    s.dialogMaxHeight = 0.7 * ctx.window.height();
    s.dialogMaxWidth = ctx.window.width();
    s.fontSizeIconColor = text;
    s.fontSizeMenuColor = primary;
    s.sliderThumbColor = Qt::white;
    s.sliderActiveTrackColor = Qt::white;
    s.sliderInactiveTrackColor = withAlpha(primary, 0.5);
    s.fontSizeIconSize = 34;
    s.itemIconColor = primary;
    s.dialogHeaderGradient = QLinearGradient(0, 0, 1, 1);
    s.dialogHeaderGradient.setCoordinateMode(QGradient::ObjectMode);
    s.dialogHeaderGradient.setColorAt(0, withAlpha(primary, 0.15));
    s.dialogHeaderGradient.setColorAt(1, withAlpha(primary, 0.05));
    s.dialogTitleColor = isDark ? QColor(Qt::white) : QColor::fromRgba(0xDD000000);
    s.changeTafsirTitle = QStringLiteral("تغيير التفسير");
    s.dialogCloseIconColor = s.dialogTitleColor;
    s.surahNotFoundText = QStringLiteral("تعذّر تحديد رقم السورة");
    s.tajweedNotDownloadedText = QStringLiteral("بيانات أحكام التجويد غير محمّلة.");
    s.downloadText = QStringLiteral("تحميل");
    s.downloadingText = QStringLiteral("جاري التحميل...");
    s.tajweedLoadErrorText = QStringLiteral("تعذّر تحميل أحكام التجويد.");
    s.tajweedEmptyText = QStringLiteral("لا توجد بيانات تجويد لهذه الآية.");
    s.accentAyahStyle = look(PackageFonts::kHafs, 24, kTeal, true);
    s.accentTextStyle = look(QString(), 14, kTeal, true);
    s.tajweedMessageStyle = look(cairo, 14, text);
    s.downloadButtonTextStyle = look(cairo, 16, text);
    s.downloadProgressTextStyle = look(cairo, 14, text);
    s.tajweedContentStyle = look(PackageFonts::kNaskh, 22, text, false, 1.7);
    s.tabLabelStyle = look(cairo, 14, text, true);
    s.tabUnselectedLabelStyle = look(cairo, 14, text, true);
    s.dialogTitleStyle = look(cairo, 18, text, true, 1.3);
    // Headings sit on the full primary fill.
    s.headingTextStyle = look(cairo, 16, ctx.onPrimary, true);
    s.itemTitleStyle = look(cairo, 14, text);
    s.selectedTafsirNameStyle = look(cairo, 14, primary, true);
    s.dialogBackgroundColor = s.backgroundColor;
    return s;
}

void TafsirTheme::set(QWidget *holder, std::shared_ptr<const TafsirStyle> style) {
    if (holder)
        holder->setProperty(kProperty, QVariant::fromValue(Holder{std::move(style)}));
}

std::shared_ptr<const TafsirStyle> TafsirTheme::of(const QWidget *w) {
    for (const QWidget *p = w; p; p = p->parentWidget()) {
        const QVariant v = p->property(kProperty);
        if (v.canConvert<Holder>())
            if (auto style = v.value<Holder>().style)
                return style;
    }
    return nullptr;
}

TafsirStyle TafsirTheme::resolve(const QWidget *w, const std::optional<TafsirStyle> &passed, bool isDark,
                                 QString *source) {
    auto say = [source](const char *s) {
        if (source)
            *source = QString::fromLatin1(s);
    };
    if (passed) {
        say("passed");
        return *passed;
    }
    if (auto theme = of(w)) {
        say("theme");
        return *theme;
    }
    say("defaults");
    return TafsirStyle::defaults(StyleContext::of(w), isDark);
}

QString downloadingLabel(const TafsirStyle &style, const QString &percent) {
    return HostLanguage::pick(style.downloadingText, QStringLiteral("Downloading…")) +
           QStringLiteral(" %1%").arg(percent);
}

} // namespace surafolio
