#include "features/admin/admin_dashboard_screen.h"

#include "widgets/card.h"

#include "core/app/startup_runner.h"
#include "core/auth/auth_service.h"
#include "core/l10n/l10n.h"
#include "core/theme/app_theme.h"
#include "features/admin/admin_content_screen.h"
#include "features/admin/admin_lists.h"
#include "features/admin/crashes_admin_screen.h"
#include "features/admin/mini_admins_admin_screen.h"
#include "features/admin/reports_admin_screen.h"
#include "features/community/dua_admin_screen.h"
#include "features/community/support_inbox_screen.h"
#include "widgets/app_scope.h"
#include "widgets/busy_indicator.h"
#include "widgets/feature_screens.h"
#include "widgets/glyph_icons.h"
#include "widgets/kit_helpers.h"
#include "widgets/layout_clear.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

struct ToolInfo {
    const char *ar, *en, *badge;
    char16_t icon;
};
const ToolInfo kTools[] = {
    {"مراجعة الأدعية", "Review du'as", "duas", Fa::HandshakeOutline},
    {"رسائل المستخدمين", "User messages", "unread_contacts", Fa::Envelope},
    {"البلاغات", "Reports", "reports", Fa::Flag},
    {"المشرفون الفرعيون والثقة", "Mini admins & trust", "", Fa::UserCircle},
    {"الأعطال", "Crashes", "", Fa::Bug},
    {"محتوى المكتبة", "Library content", "", Fa::Film},
};

QLabel *sectionTitle(QWidget *parent, const QString &text) {
    auto *l = Kit::textLabel(text, Kit::TextStyle::Subtitle, Kit::Role::OnSurface, parent);
    l->setContentsMargins(4, 10, 4, 2);
    return l;
}
} // namespace

QString AdminDashboardScreen::toolTitle(int tool) {
    const ToolInfo &t = kTools[std::clamp(tool, 0, kToolCount - 1)];
    return l10n::tr(t.ar, t.en);
}

QString AdminDashboardScreen::toolBadgeKey(int tool) {
    return QString::fromLatin1(kTools[std::clamp(tool, 0, kToolCount - 1)].badge);
}

QWidget *AdminDashboardScreen::toolPage(int tool, AuthService &auth) {
    QWidget *screen = nullptr;
    switch (tool) {
    case duas:
        screen = new DuaAdminScreen(auth);
        break;
    case messages:
        screen = new ContactsAdminScreen(auth);
        break;
    case reports:
        screen = new ReportsAdminScreen(auth);
        break;
    case miniAdmins:
        screen = new MiniAdminsAdminScreen(auth);
        break;
    case crashes:
        screen = new CrashesAdminScreen(auth);
        break;
    default:
        return new PageFrame(AdminScreen::title(), new AdminScreen(auth));
    }
    const QString titles[] = {FeatureScreens::title(QStringLiteral("dua_moderation")),
                              FeatureScreens::title(QStringLiteral("support_inbox")),
                              ReportsAdminScreen::title(), MiniAdminsAdminScreen::title(),
                              CrashesAdminScreen::title()};
    return new PageFrame(titles[tool], screen);
}

AdminDashboardScreen::AdminDashboardScreen(AuthService &auth, QWidget *parent)
    : QWidget(parent), m_auth(auth), m_service(auth.api()) {
    setObjectName(QStringLiteral("adminDashboard"));
    setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    setFocusPolicy(Qt::StrongFocus);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(Kit::scrollColumn(this, &m_column));
    StartupRunner::detach(_load());
}

void AdminDashboardScreen::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_F5) {
        StartupRunner::detach(_load());
        return;
    }
    QWidget::keyPressEvent(e);
}

QCoro::Task<> AdminDashboardScreen::_load() {
    QPointer<AdminDashboardScreen> self(this);
    m_error.reset();
    m_loading = true;
    rebuild();
    std::exception_ptr failure;
    std::optional<AdminStats> stats;
    try {
        auto request = m_service.stats();
        stats = co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_loading = false;
    // A failed load keeps the numbers of the last good one.
    if (stats)
        m_stats = std::move(stats);
    else
        m_error = Kit::failureText(failure);
    rebuild();
}

void AdminDashboardScreen::openTool(int tool) {
    QPointer<AdminDashboardScreen> self(this);
    Kit::pushPage(this, FeatureScreens::hosted([tool, auth = &m_auth] { return toolPage(tool, *auth); }),
                  [self] {
                      if (self)
                          StartupRunner::detach(self->_load());
                  });
}

QWidget *AdminDashboardScreen::pendingRow() {
    const ColorScheme &c = Kit::theme(this).scheme;
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    struct Tile {
        const char *ar, *en, *key;
        char16_t icon;
    };
    for (const Tile &t :
         {Tile{"أدعية", "Du'as", "duas", Fa::HandshakeOutline},
          Tile{"جنائز", "Janazahs", "janazahs", Fa::Moon}, Tile{"بلاغات", "Reports", "reports", Fa::Flag},
          Tile{"رسائل", "Messages", "unread_contacts", Fa::Envelope}}) {
        const qint64 n = AdminStats::count(m_stats->pending, QString::fromLatin1(t.key));
        const bool hot = n > 0;
        auto *tile = new Card(row);
        if (hot)
            tile->setTint(c.primary);
        tile->setRadius(14);
        tile->setObjectName(QStringLiteral("pending_") + QString::fromLatin1(t.key));
        tile->setProperty("highlighted", hot);
        auto *v = new QVBoxLayout(tile);
        v->setContentsMargins(6, 10, 6, 10);
        v->setSpacing(2);
        v->addWidget(new GlyphLabel(t.icon, hot ? Kit::Role::Primary : Kit::Role::Muted, 20, tile), 0,
                     Qt::AlignHCenter);
        auto *count = Kit::textLabel(l10n::number(n), Kit::TextStyle::Headline,
                                     hot ? Kit::Role::Primary : Kit::Role::OnSurface, tile);
        count->setObjectName(QStringLiteral("count"));
        count->setAlignment(Qt::AlignCenter);
        v->addWidget(count);
        auto *label = Kit::textLabel(l10n::tr(t.ar, t.en), Kit::TextStyle::Caption, Kit::Role::Muted, tile);
        label->setAlignment(Qt::AlignCenter);
        v->addWidget(label);
        h->addWidget(tile, 1);
    }
    return row;
}

QWidget *AdminDashboardScreen::numbersCard() {
    auto *card = Kit::card(nullptr, QStringLiteral("numbersCard"));
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(16, 10, 16, 10);
    v->setSpacing(6);
    const AdminStats &s = *m_stats;
    auto n = [](const QMap<QString, qint64> &m, const char *key) {
        return l10n::number(AdminStats::count(m, QLatin1String(key)));
    };
    const std::pair<QString, QString> rows[] = {
        {l10n::tr(QStringLiteral("المستخدمون"), QStringLiteral("Users")), n(s.users, "total")},
        {l10n::tr(QStringLiteral("مشرفون فرعيون / مؤذنون"), QStringLiteral("Mini admins / Emams")),
         n(s.users, "mini_admins") + QStringLiteral(" / ") + n(s.users, "emams")},
        {l10n::tr(QStringLiteral("مؤذنون موثّقون"), QStringLiteral("Trusted emams")),
         n(s.users, "trusted_emams")},
        {l10n::tr(QStringLiteral("محظورون"), QStringLiteral("Blocked")), n(s.users, "blocked")},
        {l10n::tr(QStringLiteral("جدد هذا الأسبوع"), QStringLiteral("New this week")), n(s.users, "new_7d")},
        {l10n::tr(QStringLiteral("الأدعية"), QStringLiteral("Du'as")), n(s.totals, "duas")},
        {l10n::tr(QStringLiteral("الجنائز"), QStringLiteral("Janazahs")), n(s.totals, "janazahs")},
        {l10n::tr(QStringLiteral("الختمات"), QStringLiteral("Khatmas")), n(s.totals, "khatmas")},
        {l10n::tr(QStringLiteral("ختمات جماعية / حلقات"), QStringLiteral("Group khatmas / Circles")),
         n(s.totals, "group_khatmas") + QStringLiteral(" / ") + n(s.totals, "circles")},
        {l10n::tr(QStringLiteral("جلسات نشطة"), QStringLiteral("Active sessions")),
         n(s.totals, "active_sessions")},
    };
    int i = 0;
    for (const auto &[label, value] : rows) {
        auto *h = new QHBoxLayout;
        h->addWidget(Kit::textLabel(label, Kit::TextStyle::Body, Kit::Role::OnSurface, card), 1);
        auto *v2 = Kit::textLabel(value, Kit::TextStyle::Subtitle, Kit::Role::OnSurface, card);
        v2->setObjectName(QStringLiteral("number_%1").arg(i++));
        v2->setWordWrap(false);
        h->addWidget(v2);
        v->addLayout(h);
    }
    return card;
}

QWidget *AdminDashboardScreen::_tool(int tool) {
    const ColorScheme &c = Kit::theme(this).scheme;
    auto *row = new QPushButton;
    row->setObjectName(QStringLiteral("tool_%1").arg(tool));
    row->setCursor(Qt::PointingHandCursor);
    row->setMinimumHeight(58);
    row->setProperty("variant", "tile");
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(14, 8, 14, 8);
    h->setSpacing(12);
    auto *icon = Fa::label(kTools[tool].icon, c.primary, 20, row);
    icon->setFixedWidth(26);
    h->addWidget(icon);
    auto *t = Kit::textLabel(toolTitle(tool), Kit::TextStyle::Subtitle, Kit::Role::OnSurface, row);
    t->setAttribute(Qt::WA_TransparentForMouseEvents);
    h->addWidget(t, 1);
    const QString key = toolBadgeKey(tool);
    const qint64 count = m_stats && !key.isEmpty() ? AdminStats::count(m_stats->pending, key) : 0;
    if (count > 0) {
        auto *badge = new QLabel(l10n::number(count), row);
        badge->setObjectName(QStringLiteral("badge"));
        badge->setAlignment(Qt::AlignCenter);
        badge->setMinimumWidth(24);
        Kit::setBadge(badge, Kit::Role::Primary, true);
        h->addWidget(badge);
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    auto *chevron = Fa::label(rtl ? Fa::ChevronLeft : Fa::ChevronRight, Kit::muted(this), 14, row);
    h->addWidget(chevron);
    for (QLabel *l : row->findChildren<QLabel *>())
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(row, &QPushButton::clicked, this, [this, tool] { openTool(tool); });
    return row;
}

void AdminDashboardScreen::rebuild() {
    LayoutUtil::clear(m_column);
    const ColorScheme &c = Kit::theme(this).scheme;
    if (m_error) {
        auto *card = new Card;
        card->setObjectName(QStringLiteral("errorCard"));
        card->setTint(c.error);
        card->setRadius(14);
        auto *h = new QHBoxLayout(card);
        h->setContentsMargins(14, 10, 8, 10);
        h->addWidget(Fa::label(Fa::ExclamationTriangle, c.error, 20, card));
        auto *text = Kit::textLabel(*m_error, Kit::TextStyle::BodyStrong, Kit::Role::Error, card);
        text->setObjectName(QStringLiteral("errorText"));
        h->addWidget(text, 1);
        auto *refresh = new QPushButton(card);
        refresh->setObjectName(QStringLiteral("refreshButton"));
        refresh->setIcon(Fa::icon(Fa::Refresh, c.error, 18));
        refresh->setCursor(Qt::PointingHandCursor);
        refresh->setFlat(true);
        refresh->setToolTip(AdminLists::retryText());
        connect(refresh, &QPushButton::clicked, this, [this] { StartupRunner::detach(_load()); });
        h->addWidget(refresh);
        m_column->addWidget(card);
    }
    if (!m_stats && !m_error) {
        auto *busy = BusyIndicator::centred(nullptr, 36);
        busy->setObjectName(QStringLiteral("busy"));
        busy->setMinimumHeight(120);
        m_column->addWidget(busy);
    }
    if (m_stats) {
        m_column->addWidget(sectionTitle(
            this, l10n::tr(QStringLiteral("ينتظر قرارك"), QStringLiteral("Awaiting your decision"))));
        m_column->addWidget(pendingRow());
        m_column->addWidget(
            sectionTitle(this, l10n::tr(QStringLiteral("الأرقام"), QStringLiteral("Numbers"))));
        m_column->addWidget(numbersCard());
    }
    m_column->addWidget(sectionTitle(this, l10n::tr(QStringLiteral("الأدوات"), QStringLiteral("Tools"))));
    for (int t = 0; t < kToolCount; ++t)
        m_column->addWidget(_tool(t));
    m_column->addStretch();
}
