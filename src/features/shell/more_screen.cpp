#include "features/shell/more_screen.h"

#include "widgets/card.h"

#include "widgets/kit_helpers.h"

#include "core/auth/auth_service.h"
#include "core/l10n/l10n.h"
#include "widgets/app_scope.h"
#include "widgets/feature_screens.h"
#include "widgets/root_navigator.h"
#include "widgets/shell_style.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace ShellStyle;

namespace {
struct Row {
    char16_t icon;
    const char *titleAr, *titleEn, *subAr, *subEn;
    quint32 color;
    const char *key;
};

struct Sec {
    const char *ar, *en;
    QList<Row> rows;
};

const QList<Sec> &table() {
    static const QList<Sec> t{
        {"القرآن",
         "Quran",
         {{Fa::Search, "البحث في القرآن", "Search the Quran", "ابحث عن أي كلمة", "Search for any word",
           0xFF5B2E9D, "quran_search"},
          {Fa::Bookmark, "الأجزاء والأحزاب", "Juz & Hizb", "تنقّل سريع", "Quick navigation", 0xFF3A7BD5,
           "juz_index"},
          {Fa::Film, "المكتبة", "Library", "صوتيات ومرئيات", "Audio & video", 0xFF6C5CE7, "library"},
          {Fa::Book, "المعرفة", "Knowledge", "الرسول ﷺ وأصحابه وغزواته",
           "The Prophet ﷺ, companions & battles", 0xFF1B6B52, "knowledge"}}},
        {"الحفظ",
         "Memorization",
         {{Fa::Lightbulb, "متابعة الحفظ", "Memorization", "تتبّع حفظك", "Track your memorization", 0xFF5B2E9D,
           "memorization"},
          {Fa::Microphone, "تحدّي الحفظ", "Hifz Challenge", "اتلُ من حفظك على المصحف", "Recite from memory",
           0xFF1B6B52, "hifz_challenge"},
          {Fa::EyeSlash, "اختبار إخفاء الكلمات", "Hide-words test", "أخفِ كلمات السورة واكشفها آية بآية",
           "Hide a surah and reveal ayah by ayah", 0xFF5B2E9D, "hide_words"},
          {Fa::Child, "تعلّم القرآن للأطفال", "Learn Quran (Kids)", "اسمع وردّد واجمع النجوم",
           "Listen, repeat, earn stars", 0xFFE91E63, "kids"},
          {Fa::Users, "حلقات الحفظ", "Memorization Circles", "تحدَّ عائلتك وأصدقاءك",
           "Challenge family & friends", 0xFF5B2E9D, "circles"}}},
        {"العبادة",
         "Worship",
         {{Fa::Leaf, "الأذكار", "Adhkar", "أذكار الصباح والمساء وغيرها", "Morning, evening & more",
           0xFF2E8B57, "adhkar"},
          {Fa::DotCircle, "المسبحة", "Tasbeeh", "عدّاد الأذكار", "Dhikr counter", 0xFF2E8B57, "tasbeeh"},
          {Fa::Hand, "أدعية", "Duas", "ادعُ لأهلك وقل آمين", "Pray for family & say Ameen", 0xFFD4A017,
           "dua_wall"},
          {Fa::Book, "الأحاديث الشريفة", "Hadith", "مجموعات وبحث", "Collections & search", 0xFF1B6B52,
           "hadith"},
          {Fa::Star, "أسماء الله الحسنى", "Names of Allah", "٩٩ اسمًا بمعانيها", "99 Names with meanings",
           0xFFCDAD80, "asma"},
          {Fa::Clone, "حفظ الأسماء الحسنى", "Memorize the Names", "بطاقات حفظ الأسماء",
           "Flashcards for the 99 Names", 0xFFD4A017, "asma_memorize"},
          {Fa::CheckSquare, "سِجلّ العبادة", "Worship Journal", "صلواتك وأورادك اليومية",
           "Daily prayers & adhkar", 0xFF5B2E9D, "ibadah_journal"},
          {Fa::Moon, "متابعة الصيام", "Fasting Tracker", "سجّل أيام صيامك", "Track your fasting days",
           0xFF3A7BD5, "fasting"},
          {Fa::Bookmark, "دفتر أدعيتي", "My Dua Journal", "أدعيتك الخاصة", "Your private duas", 0xFFD4A017,
           "dua_journal"},
          {Fa::CalendarCheck, "مُخطّط الختمة", "Khatma Planner", "وِردك اليومي لإتمام القرآن",
           "Daily plan to finish", 0xFFCDAD80, "khatma_planner"},
          {Fa::Calculator, "حاسبة الزكاة", "Zakat Calculator", "احسب زكاة مالك", "Calculate your zakat",
           0xFF2E8B57, "zakat"}}},
        {"المجتمع",
         "Community",
         {{Fa::Users, "الختمة الجماعية", "Collective Khatma", "ختمة جماعية لروح متوفّى",
           "A group khatma for a soul", 0xFF1B6B52, "group_khatma"},
          {Fa::Moon, "إعلانات الجنازة", "Funeral Announcements", "صلاة الجنازة في منطقتك",
           "Funeral prayer in your area", 0xFF4A4A6A, "janazah"},
          {Fa::Comments, "رسائلي", "My Messages", "تواصل معنا وتابع الردود", "Chat with us & see replies",
           0xFF0E7C7B, "my_messages"}}},
        {"المواقيت والأدوات",
         "Times & Tools",
         {{Fa::Clock, "مواقيت الصلاة", "Prayer Times", "حسب موقعك", "Based on your location", 0xFF3A7BD5,
           "prayer"},
          {Fa::Compass, "اتجاه القبلة", "Qibla Direction", "بوصلة", "Compass", 0xFFB8860B, "qibla"},
          {Fa::Calendar, "التقويم الهجري", "Hijri Calendar", "المناسبات الإسلامية", "Islamic events",
           0xFF6C5CE7, "hijri"},
          {Fa::University, "مناطق المساجد", "Nearby Mosques", "الأقرب إليك", "Closest to you", 0xFF8E44AD,
           "mosques"},
          {Fa::LineChart, "إحصائياتي", "My Stats", "تقدّمك وأوسمتك", "Your progress & badges", 0xFFCDAD80,
           "stats"},
          {Fa::UserCircle, "حسابي", "My Account", "لتظهر بياناتك على أي هاتف",
           "So your data appears on any phone", 0xFF2E8B57, "account"}}},
    };
    return t;
}

const Sec kAdmin{"الإدارة",
                 "Admin",
                 {{Fa::Shield, "لوحة الإدارة", "Administration", "الأرقام والموافقات وكل الأدوات",
                   "Numbers, approvals and every tool", 0xFFC0392B, "admin_dashboard"}}};
const Sec kSupervision{"الإشراف",
                       "Supervision",
                       {{Fa::IdBadge, "لوحة المشرف الفرعي", "Mini-admin panel", "مؤذنوك وموافقات الجنازة",
                         "Your emams & janazah approvals", 0xFF1F6F8B, "mini_admin"}}};

MoreSection toSection(const Sec &s) {
    using l10n::tr;
    MoreSection out{tr(s.ar, s.en), {}};
    for (const Row &r : s.rows)
        out.items.append(
            {r.icon, tr(r.titleAr, r.titleEn), tr(r.subAr, r.subEn), r.color, QString::fromLatin1(r.key)});
    return out;
}
} // namespace

QList<MoreSection> MoreScreen::buildSections(bool isAdmin, bool isMiniAdmin) {
    QList<MoreSection> out;
    for (const Sec &s : table())
        out.append(toSection(s));
    if (isAdmin)
        out.append(toSection(kAdmin));
    if (isMiniAdmin)
        out.append(toSection(kSupervision));
    return out;
}

QList<MoreItem> MoreScreen::search(const QList<MoreSection> &sections, const QString &query) {
    const QString q = query.trimmed().toLower();
    QList<MoreItem> out;
    for (const MoreSection &s : sections)
        for (const MoreItem &item : s.items)
            if (q.isEmpty() || item.title.toLower().contains(q) || item.subtitle.toLower().contains(q))
                out.append(item);
    return out;
}

MoreScreen::MoreScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("moreScreen"));
    // On a wide page the list keeps a readable width, centred.
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *column = new QWidget(this);
    column->setMaximumWidth(880);
    outer->addWidget(column);
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(16, 8, 16, 0);
    col->setSpacing(12);

    auto *fieldBox = new Card(column);
    fieldBox->setObjectName(QStringLiteral("moreSearchBox"));
    auto *fieldRow = new QHBoxLayout(fieldBox);
    fieldRow->setContentsMargins(14, 6, 8, 6);
    fieldBox->setMinimumHeight(46);
    fieldRow->setSpacing(8);
    auto *searchIcon = new GlyphLabel(Fa::Search, Kit::Role::Primary, 18, fieldBox);
    searchIcon->setObjectName(QStringLiteral("moreSearchIcon"));
    fieldRow->addWidget(searchIcon);
    m_field = new QLineEdit(fieldBox);
    m_field->setObjectName(QStringLiteral("moreSearchField"));
    m_field->setFrame(false);
    m_field->setProperty("kitBare", true);
    Kit::setTextStyle(m_field, Kit::TextStyle::Subtitle);
    fieldRow->addWidget(m_field, 1);
    m_clear = new QToolButton(fieldBox);
    m_clear->setObjectName(QStringLiteral("moreSearchClear"));
    m_clear->setAutoRaise(true);
    m_clear->setCursor(Qt::PointingHandCursor);
    m_clear->hide();
    fieldRow->addWidget(m_clear);
    col->addWidget(fieldBox);

    m_scroll = new QScrollArea(column);
    m_scroll->setObjectName(QStringLiteral("moreScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    col->addWidget(m_scroll, 1);

    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_clear->setVisible(!text.isEmpty());
        rebuild();
    });
    connect(m_clear, &QToolButton::clicked, this, [this] { m_field->clear(); });

    if (AppScope *scope = AppScope::of(this)) {
        m_auth = scope->auth();
        if (auto *auth = qobject_cast<AuthService *>(m_auth.data()))
            connect(auth, &AuthService::changed, this, &MoreScreen::rebuild);
        connect(scope, &AppScope::appearanceChanged, this, &MoreScreen::rebuild);
    }
    rebuild();
}

void MoreScreen::roleFlags(bool &isAdmin, bool &isMiniAdmin) const {
    isAdmin = isMiniAdmin = false;
    auto *auth = qobject_cast<AuthService *>(m_auth.data());
    if (!auth || !auth->isLoggedIn() || !auth->user())
        return;
    isAdmin = auth->user()->isAdmin();
    isMiniAdmin = auth->user()->isMiniAdmin();
}

void MoreScreen::rebuild() {
    const ColorScheme &s = theme(this).scheme;
    m_field->setPlaceholderText(
        l10n::tr(QStringLiteral("ابحث عن ميزة…"), QStringLiteral("Search a feature…")));
    m_clear->setIcon(Fa::icon(Fa::Times, s.onSurfaceVariant, 16));
    m_clear->setAccessibleName(l10n::tr(QStringLiteral("مسح"), QStringLiteral("Clear")));

    bool isAdmin = false, isMini = false;
    roleFlags(isAdmin, isMini);
    const QList<MoreSection> sections = buildSections(isAdmin, isMini);
    const bool searching = !m_field->text().trimmed().isEmpty();

    m_shownSections.clear();
    m_shownTitles.clear();
    m_noMatch = false;
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("moreList"));
    auto *col = new QVBoxLayout(list);
    col->setContentsMargins(0, 0, 0, 140);
    col->setSpacing(10);
    if (!searching) {
        for (const MoreSection &section : sections) {
            QLabel *heading =
                Kit::textLabel(section.title, Kit::TextStyle::BodyStrong, Kit::Role::Muted, list);
            heading->setObjectName(QStringLiteral("moreSectionTitle"));
            heading->setContentsMargins(0, 6, 0, 0);
            col->addWidget(heading);
            m_shownSections << section.title;
            for (const MoreItem &item : section.items) {
                col->addWidget(makeTile(item, list));
                m_shownTitles << item.title;
            }
        }
        col->addStretch();
    } else {
        const QList<MoreItem> found = search(sections, m_field->text());
        for (const MoreItem &item : found) {
            col->addWidget(makeTile(item, list));
            m_shownTitles << item.title;
        }
        if (found.isEmpty()) {
            m_noMatch = true;
            col->addStretch();
            auto *icon = new QLabel(list);
            icon->setObjectName(QStringLiteral("moreNoMatchIcon"));
            QPixmap pm = Fa::pixmap(Fa::Search, argb(s.onSurfaceVariant.rgba(), 0.5), 56);
            {
                // Crossed out: no feature goes by this name.
                QPainter p(&pm);
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(QPen(argb(s.onSurfaceVariant.rgba(), 0.5), 4, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(QPointF(8, 8), QPointF(48, 48));
            }
            icon->setPixmap(pm);
            icon->setAlignment(Qt::AlignCenter);
            col->addWidget(icon);
            col->addSpacing(12);
            auto *text = new QLabel(
                l10n::tr(QStringLiteral("لا توجد ميزة بهذا الاسم"), QStringLiteral("No matching feature")),
                list);
            text->setObjectName(QStringLiteral("moreNoMatch"));
            text->setAlignment(Qt::AlignCenter);
            Kit::setTextStyle(text, Kit::styleFor(15, 700));
            Kit::setTone(text, Kit::Role::OnSurface);
            col->addWidget(text);
        }
        col->addStretch();
    }
    m_scroll->setWidget(list);
    list->setAutoFillBackground(false);
    m_list = list;
}

QWidget *MoreScreen::makeTile(const MoreItem &item, QWidget *parent) {
    auto *tile = new QPushButton(parent);
    tile->setObjectName(QStringLiteral("moreTile"));
    tile->setProperty("variant", "tile");
    tile->setProperty("featureKey", item.key);
    tile->setAccessibleName(item.title);
    tile->setCursor(Qt::PointingHandCursor);
    tile->setMinimumHeight(72);
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(12, 10, 14, 10);
    row->setSpacing(12);
    // The entry's own accent (data) behind its icon.
    auto *badge = new Card(tile);
    badge->setObjectName(QStringLiteral("tileBadge"));
    badge->setFixedSize(48, 48);
    badge->setTint(QColor::fromRgba(item.color));
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *badgeIcon = new QVBoxLayout(badge);
    badgeIcon->setContentsMargins(0, 0, 0, 0);
    badgeIcon->addWidget(new GlyphLabel(item.icon, QColor::fromRgba(item.color), 24, badge), 0,
                         Qt::AlignCenter);
    row->addWidget(badge);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *title = Kit::textLabel(item.title, Kit::TextStyle::Subtitle, Kit::Role::OnSurface, tile);
    QLabel *sub = Kit::textLabel(item.subtitle, Kit::TextStyle::Small, Kit::Role::Muted, tile);
    texts->addWidget(title);
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    row->addWidget(
        new GlyphLabel(l10n::isArabic() ? Fa::ChevronLeft : Fa::ChevronRight, Kit::Role::Muted, 14, tile));
    for (QLabel *l : tile->findChildren<QLabel *>())
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QString key = item.key;
    connect(tile, &QPushButton::clicked, this, [this, key] { FeatureScreens::open(this, key); });
    return tile;
}

QWidget *MoreScreen::tile(const QString &title) const {
    if (!m_list)
        return nullptr;
    for (QWidget *w : m_list->findChildren<QWidget *>(QStringLiteral("moreTile")))
        if (w->accessibleName() == title)
            return w;
    return nullptr;
}

FeaturesMenuScreen::FeaturesMenuScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("featuresMenuScreen"));
    setAutoFillBackground(true); // the theme's surface
    setFocusPolicy(Qt::StrongFocus);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(makeTitleBar(
        l10n::tr(QStringLiteral("كل الميزات"), QStringLiteral("All features")), [this] { goBack(); }, this));
    m_more = new MoreScreen(this);
    col->addWidget(m_more, 1);
}

void FeaturesMenuScreen::goBack() {
    if (RootNavigator *nav = RootNavigator::of(this))
        nav->pop();
}

void FeaturesMenuScreen::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape || (e->key() == Qt::Key_Left && e->modifiers() == Qt::AltModifier)) {
        goBack();
        return;
    }
    QWidget::keyPressEvent(e);
}

void FeaturesMenuScreen::mousePressEvent(QMouseEvent *e) {
    if (e->button() == Qt::BackButton) {
        goBack();
        return;
    }
    QWidget::mousePressEvent(e);
}
