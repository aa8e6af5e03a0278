#include "widgets/feature_screens.h"

#include "core/l10n/l10n.h"
#include "widgets/app_scope.h"
#include "widgets/glyph_icons.h"
#include "widgets/kit_style.h"
#include "widgets/live_text.h"
#include "widgets/root_navigator.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr char16_t kChevronLeft = 0xf053, kChevronRight = 0xf054, kClock = 0xf017;

struct Titles {
    const char *ar;
    const char *en;
};

// Titles of the pages as their title bars show them.
const QHash<QString, Titles> &titles() {
    static const QHash<QString, Titles> table{
        {"reader", {"المصحف", "Mushaf"}},
        {"memorization", {"الحفظ", "Memorization"}},
        {"khatma_planner", {"مُخطّط الختمة", "Khatma Planner"}},
        {"prayer", {"مواقيت الصلاة", "Prayer Times"}},
        {"qibla", {"اتجاه القبلة", "Qibla Direction"}},
        {"hijri", {"التقويم الهجري", "Hijri Calendar"}},
        {"adhkar", {"الأذكار", "Adhkar"}},
        {"tasbeeh", {"المسبحة", "Tasbeeh"}},
        {"asma", {"الأسماء الحسنى", "The 99 Names"}},
        {"ibadah_journal", {"سِجلّ العبادة", "Worship Journal"}},
        {"fasting", {"متابعة الصيام", "Fasting Tracker"}},
        {"zakat", {"حاسبة الزكاة", "Zakat Calculator"}},
        {"knowledge", {"المعرفة", "Knowledge"}},
        {"library", {"المكتبة", "Library"}},
        {"hadith", {"الأحاديث الشريفة", "Noble Hadith"}},
        {"mosques", {"مناطق المساجد", "Nearby Mosques"}},
        {"kids", {"تعلّم القرآن", "Learn Quran"}},
        {"recordings", {"تسجيلاتي", "My Recordings"}},
        {"dua_journal", {"دفتر أدعيتي", "My Dua Journal"}},
        {"janazah", {"إعلانات الجنازة", "Funeral Announcements"}},
        {"stats", {"إحصائياتي", "My Stats"}},
        {"account", {"حسابي", "My Account"}},
        {"settings", {"الإعدادات", "Settings"}},
        {"quran_search", {"البحث في القرآن", "Search the Quran"}},
        {"surah_list", {"فهرس السور", "Surah Index"}},
        {"juz_index", {"الأجزاء والأحزاب", "Juz and Hizb"}},
        {"hifz_challenge", {"تحدّي الحفظ", "Hifz Challenge"}},
        {"hide_words", {"اختبار إخفاء الكلمات", "Hide-words test"}},
        {"circles", {"حلقات الحفظ", "Memorization circles"}},
        {"dua_wall", {"أدعية", "Duas"}},
        {"asma_memorize", {"حفظ الأسماء الحسنى", "Memorize the Names"}},
        {"group_khatma", {"الختمة الجماعية", "Collective Khatma"}},
        {"my_messages", {"رسائلي", "My Messages"}},
        {"profile", {"الملف الشخصي", "Profile"}},
        {"admin_dashboard", {"لوحة الإدارة", "Administration"}},
        {"mini_admin", {"لوحة المشرف الفرعي", "Mini-admin panel"}},
    };
    return table;
}

QHash<QString, FeatureScreens::Builder> &builders() {
    static QHash<QString, FeatureScreens::Builder> table;
    return table;
}
} // namespace

namespace FeatureScreens {

void setBuilder(const QString &key, Builder builder) {
    if (builder)
        builders().insert(key, std::move(builder));
    else
        builders().remove(key);
}

bool hasBuilder(const QString &key) {
    return builders().contains(key);
}

QString title(const QString &key) {
    const auto it = titles().constFind(key);
    if (it == titles().constEnd())
        return {};
    return l10n::tr(it->ar, it->en);
}

QString keyOfTitle(const QString &shown) {
    for (auto it = titles().constBegin(); it != titles().constEnd(); ++it)
        if (shown == QString::fromUtf8(it->ar) || shown == QString::fromUtf8(it->en))
            return it.key();
    return {};
}

QWidget *build(const QString &key, bool embedded) {
    if (const auto it = builders().constFind(key); it != builders().constEnd())
        if (QWidget *w = (*it)(embedded))
            return w;
    auto *page = new UnavailablePage(title(key));
    page->setObjectName(QStringLiteral("unavailable_") + key);
    return page;
}

void push(QWidget *context, QWidget *page) {
    RootNavigator *nav = RootNavigator::of(context);
    if (!nav) {
        delete page;
        return;
    }
    nav->push(page);
    page->setFocus();
}

QWidget *open(QWidget *context, const QString &key) {
    QWidget *screen = build(key, false);
    // Screens of their own bring their title bar; the stand-in page gets one.
    QWidget *page = qobject_cast<UnavailablePage *>(screen) ? new PageFrame(title(key), screen) : screen;
    push(context, page);
    return page;
}

} // namespace FeatureScreens

void setBackIcon(QPushButton *back) {
    // The arrow points to the start side of the reading direction.
    back->setIcon(GlyphIcons::icon(l10n::isArabic() ? kChevronRight : kChevronLeft,
                                   Kit::color(Kit::Role::OnSurface, back), 18));
}

QWidget *makeTitleBar(const QString &title, std::function<void()> onBack, QWidget *parent,
                      QLabel **titleLabel) {
    auto *bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("titleBar"));
    bar->setFixedHeight(56);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 16, 0);
    row->setSpacing(8);
    auto *back = new QPushButton(bar);
    back->setObjectName(QStringLiteral("backButton"));
    back->setFlat(true);
    back->setCursor(Qt::PointingHandCursor);
    Live::setAccessibleName(back, QStringLiteral("رجوع"), QStringLiteral("Back"));
    Live::setToolTip(back, QStringLiteral("رجوع"), QStringLiteral("Back"));
    setBackIcon(back);
    back->setIconSize(QSize(18, 18));
    back->setFixedSize(40, 40);
    back->setProperty("variant", QStringLiteral("icon"));
    row->addWidget(back);
    if (onBack) {
        QObject::connect(back, &QPushButton::clicked, bar, [onBack] { onBack(); });
    } else {
        // A destination has nothing to go back to; the same screen pushed as a page does.
        RootNavigator::markNavigatorBack(back);
        back->hide();
        row->addSpacing(8);
    }
    auto *label = new QLabel(title, bar);
    label->setObjectName(QStringLiteral("titleLabel"));
    Kit::setTextStyle(label, Kit::TextStyle::Title);
    Kit::setTone(label, Kit::Role::OnSurface);
    row->addWidget(label, 1);
    if (titleLabel)
        *titleLabel = label;
    return bar;
}

PageFrame::PageFrame(const QString &title, QWidget *content, bool withBack, QWidget *parent)
    : QWidget(parent), m_content(content), m_withBack(withBack) {
    setObjectName(QStringLiteral("pageFrame"));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true); // the theme's surface
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(makeTitleBar(title, withBack ? std::function<void()>([this] { goBack(); }) : nullptr, this,
                                &m_title));
    // A feature's own title follows a language change.
    m_key = FeatureScreens::keyOfTitle(title);
    content->setParent(this);
    col->addWidget(content, 1);
}

QString PageFrame::title() const {
    return m_title->text();
}

void PageFrame::goBack() {
    if (!m_withBack)
        return;
    if (RootNavigator *nav = RootNavigator::of(this))
        nav->pop();
}

void PageFrame::hideBack() {
    m_withBack = false;
    if (auto *back = findChild<QPushButton *>(QStringLiteral("backButton")))
        back->hide();
}

void PageFrame::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::LanguageChange) {
        if (!m_key.isEmpty())
            m_title->setText(FeatureScreens::title(m_key));
        if (auto *back = findChild<QPushButton *>(QStringLiteral("backButton")))
            setBackIcon(back);
    } else if (e->type() == QEvent::PaletteChange) {
        if (auto *back = findChild<QPushButton *>(QStringLiteral("backButton")))
            setBackIcon(back);
    }
}

QString UnavailablePage::arabicText() {
    return QStringLiteral("هذه الميزة غير متاحة في هذا الإصدار.");
}

QString UnavailablePage::englishText() {
    return QStringLiteral("This feature is not available in this version.");
}

UnavailablePage::UnavailablePage(const QString &featureTitle, QWidget *parent) : QWidget(parent) {
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(32, 32, 32, 32);
    col->setSpacing(10);
    col->addStretch();
    auto *icon = GlyphIcons::label(kClock, Kit::alpha(Kit::color(Kit::Role::Primary, this), 0.55), 48, this);
    col->addWidget(icon, 0, Qt::AlignHCenter);
    col->addSpacing(6);
    auto *name = new QLabel(featureTitle, this);
    name->setObjectName(QStringLiteral("unavailableTitle"));
    name->setAlignment(Qt::AlignCenter);
    name->setWordWrap(true);
    Kit::setTextStyle(name, Kit::TextStyle::Headline);
    Kit::setTone(name, Kit::Role::OnSurface);
    col->addWidget(name);
    // Both languages, whatever the interface language is.
    for (const QString &text : {arabicText(), englishText()}) {
        auto *line = new QLabel(text, this);
        line->setObjectName(QStringLiteral("unavailableText"));
        line->setAlignment(Qt::AlignCenter);
        line->setWordWrap(true);
        Kit::setTextStyle(line, Kit::TextStyle::Subtitle);
        Kit::setTone(line, Kit::Role::Muted);
        col->addWidget(line);
    }
    col->addStretch();
}
