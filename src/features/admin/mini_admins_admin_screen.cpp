#include "features/admin/mini_admins_admin_screen.h"

#include "core/app/startup_runner.h"
#include "core/auth/auth_service.h"
#include "core/l10n/l10n.h"
#include "core/location/gulf_places.h"
#include "core/theme/app_theme.h"
#include "features/admin/admin_lists.h"
#include "features/admin/admin_palette.h"
#include "widgets/app_scope.h"
#include "widgets/glyph_icons.h"
#include "widgets/kit_helpers.h"
#include "widgets/list_screen.h"
#include "widgets/modal_overlay.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString trustedLabel() {
    return l10n::tr(QStringLiteral("موثّق — يعمل بلا إذني"),
                    QStringLiteral("Trusted — works without my permission"));
}
} // namespace

QString MiniAdminsAdminScreen::title() {
    return l10n::tr(QStringLiteral("المشرفون الفرعيون"), QStringLiteral("Mini admins"));
}

MiniAdminsAdminScreen::MiniAdminsAdminScreen(AuthService &auth, QWidget *parent)
    : QWidget(parent), m_service(auth.api()), m_list(this, [this](const AdminMini &m) { return card(m); }) {
    setObjectName(QStringLiteral("miniAdminsAdmin"));
    setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(m_list.makeBody(AdminLists::listLook({}), [this] { StartupRunner::detach(_load()); }), 1);
    m_add = AdminLists::addButton(
        this, l10n::tr(QStringLiteral("مشرف جديد"), QStringLiteral("New mini admin")),
        QStringLiteral("newMiniButton"), [this] { StartupRunner::detach(_createDialog()); });
    m_list.shown = [this] { m_add->raise(); };
    StartupRunner::detach(_load());
}

QCoro::Task<> MiniAdminsAdminScreen::_load() {
    return m_list.load(m_service.miniAdmins());
}

QCoro::Task<> MiniAdminsAdminScreen::change(QCoro::Task<> request) {
    return Kit::runChange(this, std::move(request), [this] { return _load(); });
}

QCoro::Task<> MiniAdminsAdminScreen::_setTrusted(AdminMini mini, bool trusted) {
    auto run = change(m_service.setUserFlags(mini.id, trusted, std::nullopt));
    co_await std::move(run);
}

QCoro::Task<> MiniAdminsAdminScreen::_setBlocked(AdminMini mini, bool blocked) {
    QPointer<MiniAdminsAdminScreen> self(this);
    ModalOverlay *alert =
        blocked ? makeConfirm(
                      this,
                      l10n::tr(QStringLiteral("إيقاف ") + mini.name + QStringLiteral("؟"),
                               QStringLiteral("Block ") + mini.name + QStringLiteral("?")),
                      l10n::tr(QStringLiteral("سيُمنع من الدخول وتُبطل جلساته المفتوحة."),
                               QStringLiteral("They will be locked out and their open sessions revoked.")),
                      l10n::tr(QStringLiteral("إيقاف"), QStringLiteral("Block")))
                : makeConfirm(this,
                              l10n::tr(QStringLiteral("تفعيل ") + mini.name + QStringLiteral("؟"),
                                       QStringLiteral("Unblock ") + mini.name + QStringLiteral("?")),
                              l10n::tr(QStringLiteral("سيستعيد صلاحياته كاملة."),
                                       QStringLiteral("They will regain full access.")),
                              l10n::tr(QStringLiteral("تفعيل"), QStringLiteral("Unblock")));
    const bool yes = co_await AdminLists::ask(alert, QStringLiteral("blockQuestion"), blocked);
    if (!yes || !self)
        co_return;
    auto run = change(m_service.setUserFlags(mini.id, std::nullopt,
                                             blocked ? QStringLiteral("blocked") : QStringLiteral("active")));
    co_await std::move(run);
}

QCoro::Task<> MiniAdminsAdminScreen::_createDialog() {
    QPointer<MiniAdminsAdminScreen> self(this);
    auto *overlay = new ModalOverlay(this);
    overlay->setObjectName(QStringLiteral("createMiniOverlay"));
    QWidget *card = overlay->card();
    card->setMinimumWidth(std::min(460, window()->width() - 40));
    card->setLayoutDirection(layoutDirection());
    QVBoxLayout *v = overlay->cardLayout();
    v->addWidget(Kit::textLabel(l10n::tr(QStringLiteral("مشرف فرعي جديد"), QStringLiteral("New mini admin")),
                                Kit::TextStyle::Title, Kit::Role::OnSurface, card));
    QLineEdit *name = AdminLists::input(card, v, QStringLiteral("nameInput"),
                                        l10n::tr(QStringLiteral("الاسم"), QStringLiteral("Name")));
    QLineEdit *phone = AdminLists::input(card, v, QStringLiteral("phoneInput"),
                                         l10n::tr(QStringLiteral("الهاتف"), QStringLiteral("Phone")));
    phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    QLineEdit *password =
        AdminLists::input(card, v, QStringLiteral("passwordInput"),
                          l10n::tr(QStringLiteral("كلمة المرور"), QStringLiteral("Password")), true);
    QLineEdit *country = AdminLists::input(card, v, QStringLiteral("countryInput"),
                                           l10n::tr(QStringLiteral("الدولة (تُقيَّد بها الجنائز)"),
                                                    QStringLiteral("Country (janazahs are scoped to it)")));
    QLineEdit *city = AdminLists::input(card, v, QStringLiteral("cityInput"),
                                        l10n::tr(QStringLiteral("المدينة"), QStringLiteral("City")));
    QCheckBox *trusted = AdminLists::switchBox(card, trustedLabel(), QStringLiteral("trustedSwitch"));
    v->addWidget(trusted);
    AdminLists::dialogButtons(overlay, l10n::tr(QStringLiteral("إنشاء"), QStringLiteral("Create")),
                              QStringLiteral("createButton"));
    // Read the inputs when the dialog closes, before it is gone.
    AdminService::NewMini mini;
    connect(overlay, &ModalOverlay::closed, this,
            [&mini, name, phone, password, country, city, trusted](bool ok) {
                if (ok)
                    mini = {name->text().trimmed(),    phone->text().trimmed(), password->text(),
                            country->text().trimmed(), city->text().trimmed(),  trusted->isChecked()};
                password->clear();
            });
    auto answer = overlay->exec();
    const bool yes = co_await std::move(answer);
    if (!yes || !self)
        co_return;
    auto run = change(m_service.createMiniAdmin(std::move(mini)));
    mini = {};
    co_await std::move(run);
}

QWidget *MiniAdminsAdminScreen::card(const AdminMini &mini) {
    const ColorScheme &c = Kit::theme(this).scheme;
    auto *card = Kit::card(nullptr, QStringLiteral("miniCard"));
    card->setProperty("miniId", mini.id);
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(14, 12, 10, 10);
    v->setSpacing(8);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    auto *avatar = new Avatar(QString(), Kit::Role::Primary, 40, card);
    avatar->setGlyph(Fa::UserSecret);
    row->addWidget(avatar);
    auto *names = new QVBoxLayout;
    names->setSpacing(0);
    auto *n = Kit::textLabel(mini.name, Kit::TextStyle::Subtitle, Kit::Role::OnSurface, card);
    n->setObjectName(QStringLiteral("miniName"));
    names->addWidget(n);
    // Countries are stored by their Arabic table name: each language shows its own.
    const QString country =
        displayCountry(mini.country, l10n::isArabic() ? QStringLiteral("ar") : QStringLiteral("en"));
    const QString details = AdminLists::joined({AdminLists::isolated(mini.phone), country, mini.city});
    if (!details.isEmpty()) {
        auto *d = Kit::textLabel(details, Kit::TextStyle::Caption, Kit::Role::Muted, card);
        d->setObjectName(QStringLiteral("miniDetails"));
        names->addWidget(d);
    }
    row->addLayout(names, 1);
    if (mini.blocked()) {
        auto *chip = new QLabel(l10n::tr(QStringLiteral("موقوف"), QStringLiteral("Blocked")), card);
        Kit::setBadge(chip, Kit::Role::Error);
        chip->setObjectName(QStringLiteral("blockedChip"));
        row->addWidget(chip);
    }
    QMenu *menu = AdminLists::cardMenu(card, row, QStringLiteral("miniMenu"), Kit::muted(this));
    const bool blocked = mini.blocked();
    QAction *action =
        menu->addAction(blocked ? l10n::tr(QStringLiteral("تفعيل المشرف"), QStringLiteral("Unblock admin"))
                                : l10n::tr(QStringLiteral("إيقاف المشرف"), QStringLiteral("Block admin")));
    connect(action, &QAction::triggered, this,
            [this, mini, blocked] { StartupRunner::detach(_setBlocked(mini, !blocked)); });
    v->addLayout(row);

    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    auto addChip = [&](const QString &text) {
        auto *chip = new QLabel(text, card);
        chip->setTextFormat(Qt::PlainText);
        Kit::setBadge(chip, Kit::Role::Muted);
        chip->setObjectName(QStringLiteral("counterChip"));
        chips->addWidget(chip);
    };
    addChip(l10n::tr(QStringLiteral("مؤذنون"), QStringLiteral("Emams")) + QStringLiteral(": ") +
            l10n::number(mini.emams) + QStringLiteral(" (") + l10n::number(mini.trustedEmams) +
            QLatin1Char(' ') + l10n::tr(QStringLiteral("موثّق"), QStringLiteral("trusted")) +
            QLatin1Char(')'));
    addChip(l10n::tr(QStringLiteral("جنائز"), QStringLiteral("Janazahs")) + QStringLiteral(": ") +
            l10n::number(mini.janazahs) + QStringLiteral(" (") + l10n::number(mini.pendingJanazahs) +
            QLatin1Char(' ') + l10n::tr(QStringLiteral("معلّقة"), QStringLiteral("pending")) +
            QLatin1Char(')'));
    chips->addStretch();
    v->addLayout(chips);
    if (mini.lastLogin) {
        // On a line of its own: the counters and a date rarely fit side by side.
        chips = new QHBoxLayout;
        addChip(l10n::tr(QStringLiteral("آخر دخول"), QStringLiteral("Last login")) + QStringLiteral(": ") +
                *mini.lastLogin);
        chips->addStretch();
        v->addLayout(chips);
    }

    auto *trust = AdminLists::switchBox(card, trustedLabel(), QStringLiteral("trustedSwitch"));
    trust->setChecked(mini.trusted);
    // The switch shows the loaded record; it changes with the reload after a success.
    connect(trust, &QCheckBox::clicked, this, [this, mini, trust](bool on) {
        trust->setChecked(mini.trusted);
        StartupRunner::detach(_setTrusted(mini, on));
    });
    v->addWidget(trust);
    return card;
}
