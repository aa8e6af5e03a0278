#include "features/shell/more_screen.h"

#include "widgets/card.h"

#include "widgets/kit_helpers.h"

#include "core/auth/auth_service.h"
#include "core/l10n/l10n.h"
#include "widgets/app_scope.h"
#include "widgets/feature_screens.h"
#include "widgets/filter_keys.h"
#include "widgets/glyph_icons.h"
#include "widgets/root_navigator.h"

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

namespace {
// A section of the catalogue: its title and the keys of its entries
// (FeatureScreens), of which the registered ones are shown.
struct Sec {
    const char *ar, *en;
    QList<const char *> keys;
};

const QList<Sec> &table() {
    static const QList<Sec> t{
        {"القرآن", "Quran", {"surah_list", "quran_search", "juz_index", "library", "knowledge"}},
        {"الحفظ", "Memorization", {"memorization", "hifz_challenge", "hide_words", "kids", "circles"}},
        {"العبادة",
         "Worship",
         {"adhkar", "tasbeeh", "dua_wall", "hadith", "asma", "asma_memorize", "ibadah_journal", "fasting",
          "dua_journal", "khatma_planner", "zakat"}},
        {"المجتمع", "Community", {"group_khatma", "janazah", "my_messages"}},
        {"المواقيت والأدوات", "Times & Tools", {"prayer", "qibla", "hijri", "mosques", "stats", "account"}},
    };
    return t;
}

const Sec kAdmin{"الإدارة", "Admin", {"admin_dashboard"}};
const Sec kSupervision{"الإشراف", "Supervision", {"mini_admin"}};

MoreSection toSection(const Sec &s) {
    MoreSection out{l10n::tr(s.ar, s.en), {}};
    for (const FeatureScreens::Shown &f : FeatureScreens::shownAll(s.keys, FeatureScreens::Place::Catalogue))
        out.items.append({f.icon, f.label, f.subtitle, f.color, f.key});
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
    // A section none of whose screens is installed takes no room.
    out.removeIf([](const MoreSection &s) { return s.items.isEmpty(); });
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
    // Down goes from the field into the tiles shown, the arrows walk them,
    // and Return in the field opens the first match (the one match) of a search.
    FilterKeys::attach(
        m_field,
        [this] {
            QList<QWidget *> rows;
            if (m_list)
                for (QWidget *w : m_list->findChildren<QWidget *>(QStringLiteral("moreTile")))
                    rows << w;
            return rows;
        },
        [](QWidget *row) {
            if (auto *tile = qobject_cast<QPushButton *>(row))
                tile->click();
        });
    // Seen before the rows' keys: with no query, Return in the field opens nothing.
    m_field->installEventFilter(this);
    // The button hides itself: the keyboard goes on in the emptied field.
    connect(m_clear, &QToolButton::clicked, this, [this] {
        m_field->clear();
        m_field->setFocus(Qt::OtherFocusReason);
    });

    if (AppScope *scope = AppScope::of(this)) {
        m_auth = scope->auth();
        if (auto *auth = qobject_cast<AuthService *>(m_auth.data()))
            connect(auth, &AuthService::changed, this, &MoreScreen::rebuild);
        connect(scope, &AppScope::appearanceChanged, this, &MoreScreen::rebuild);
    }
    rebuild();
}

bool MoreScreen::eventFilter(QObject *watched, QEvent *e) {
    if (watched == m_field && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_field->text().trimmed().isEmpty())
            return true;
    }
    return QWidget::eventFilter(watched, e);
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
    const ColorScheme &s = Kit::theme(this).scheme;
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
            QPixmap pm = Fa::pixmap(Fa::Search, Kit::alpha(s.onSurfaceVariant, 0.5), 56);
            {
                // Crossed out: no feature goes by this name.
                QPainter p(&pm);
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(QPen(Kit::alpha(s.onSurfaceVariant, 0.5), 4, Qt::SolidLine, Qt::RoundCap));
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
            Kit::setTextStyle(text, Kit::TextStyle::Subtitle);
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
    row->addWidget(Kit::tintedBadge(tile, item.icon, QColor::fromRgba(item.color), 48, 16, 24,
                                    QStringLiteral("tileBadge")));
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
    // The keyboard's home is the filter: the page opens with it, and the page
    // itself is no Tab stop of its own.
    setFocusProxy(m_more->searchField());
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
