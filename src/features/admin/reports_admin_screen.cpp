#include "features/admin/reports_admin_screen.h"

#include "core/app/startup_runner.h"
#include "core/auth/auth_service.h"
#include "core/l10n/l10n.h"
#include "core/theme/app_theme.h"
#include "features/admin/admin_lists.h"
#include "widgets/app_scope.h"
#include "widgets/glyph_icons.h"
#include "widgets/kit_helpers.h"
#include "widgets/modal_overlay.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QColor kGreen(0x2E, 0x7D, 0x32);
} // namespace

QString ReportsAdminScreen::title() {
    return l10n::tr(QStringLiteral("البلاغات"), QStringLiteral("Reports"));
}

QString ReportsAdminScreen::chipText(const AdminReport &report) {
    QString type = report.contentType;
    if (type == QLatin1String("dua"))
        type = l10n::tr(QStringLiteral("دعاء"), QStringLiteral("Du'a"));
    else if (type == QLatin1String("janazah"))
        type = l10n::tr(QStringLiteral("جنازة"), QStringLiteral("Janazah"));
    return type + QStringLiteral(" #") + QString::number(report.contentId);
}

ReportsAdminScreen::ReportsAdminScreen(AuthService &auth, QWidget *parent)
    : QWidget(parent), m_service(auth.api()), m_list(this, [this](const AdminReport &r) { return card(r); }) {
    setObjectName(QStringLiteral("reportsAdmin"));
    setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    m_switch =
        AdminLists::switchOverList(v, this, l10n::tr(QStringLiteral("المعالَجة"), QStringLiteral("Handled")),
                                   QStringLiteral("handledSwitch"));
    connect(m_switch, &QCheckBox::toggled, this, &ReportsAdminScreen::setShowHandled);
    v->addWidget(
        m_list.makeBody(AdminLists::listLook(l10n::tr(QStringLiteral("لا بلاغات — الحمد لله."),
                                                      QStringLiteral("No reports — alhamdulillah."))),
                        [this] { StartupRunner::detach(_load()); }),
        1);
    StartupRunner::detach(_load());
}

void ReportsAdminScreen::setShowHandled(bool on) {
    if (on == m_showHandled)
        return;
    m_showHandled = on;
    m_switch->setChecked(on);
    StartupRunner::detach(_load());
}

QCoro::Task<> ReportsAdminScreen::_load() {
    return m_list.load(m_service.reports(m_showHandled ? std::nullopt : std::optional<bool>(false)));
}

QCoro::Task<> ReportsAdminScreen::_toggle(AdminReport report) {
    return Kit::runChange(this, m_service.setReportHandled(report.id, !report.handled),
                          [this] { return _load(); });
}

QWidget *ReportsAdminScreen::card(const AdminReport &report) {
    const ColorScheme &c = Kit::theme(this).scheme;
    auto *card = Kit::card(nullptr, QStringLiteral("reportCard"));
    card->setProperty("reportId", report.id);
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(16, 12, 16, 8);
    v->setSpacing(6);
    auto *head = new QHBoxLayout;
    auto *chip = new QLabel(chipText(report), card);
    chip->setTextFormat(Qt::PlainText);
    Kit::setBadge(chip, Kit::Role::Primary);
    chip->setObjectName(QStringLiteral("reportChip"));
    head->addWidget(chip);
    head->addStretch();
    if (report.handled) {
        auto *done = Fa::label(Fa::Check, kGreen, 16, card);
        done->setObjectName(QStringLiteral("handledMark"));
        head->addWidget(done);
    }
    v->addLayout(head);
    if (report.contentPreview && !report.contentPreview->isEmpty()) {
        auto *p =
            Kit::textLabel(*report.contentPreview, Kit::TextStyle::Subtitle, Kit::Role::OnSurface, card);
        p->setObjectName(QStringLiteral("preview"));
        v->addWidget(p);
    }
    if (report.reason && !report.reason->isEmpty()) {
        auto *r =
            Kit::textLabel(l10n::tr(QStringLiteral("السبب: "), QStringLiteral("Reason: ")) + *report.reason,
                           Kit::TextStyle::Small, Kit::Role::Muted, card);
        r->setObjectName(QStringLiteral("reason"));
        v->addWidget(r);
    }
    const QString unknown = l10n::tr(QStringLiteral("؟"), QStringLiteral("?"));
    auto *who = Kit::textLabel(l10n::tr(QStringLiteral("المُبلِّغ: "), QStringLiteral("Reporter: ")) +
                                   report.reporterName.value_or(unknown),
                               Kit::TextStyle::Caption, Kit::Role::Muted, card);
    who->setObjectName(QStringLiteral("reporter"));
    v->addWidget(who);
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *button =
        Kit::button(card,
                    report.handled ? l10n::tr(QStringLiteral("إعادة فتح"), QStringLiteral("Reopen"))
                                   : l10n::tr(QStringLiteral("معالَج"), QStringLiteral("Handled")),
                    false);
    button->setObjectName(QStringLiteral("toggleButton"));
    button->setIcon(Fa::icon(report.handled ? Fa::Undo : Fa::Check, c.primary, 16));
    connect(button, &QPushButton::clicked, this, [this, report] { StartupRunner::detach(_toggle(report)); });
    row->addWidget(button);
    v->addLayout(row);
    return card;
}
