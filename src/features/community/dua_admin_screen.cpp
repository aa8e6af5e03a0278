/*
 * Shows du'as of one status at a time and lets an administrator change them from their cards. The
 * chosen tab goes through statusOf() into the moderation fetch, and m_list takes the answer and
 * asks card() for the widgets. A card's buttons do not edit the card: they go through _run(),
 * which pairs the request with a reload, so the list on screen comes from a fetch. showGate() is
 * handed to m_list as its shown hook.
 */
#include "features/community/dua_admin_screen.h"

#include "widgets/action_button.h"
#include "widgets/busy_indicator.h"
#include "widgets/kit_helpers.h"
#include "widgets/layout_clear.h"

#include "core/app/startup_runner.h"
#include "core/auth/auth_service.h"
#include "core/l10n/l10n.h"
#include "core/theme/app_theme.h"
#include "widgets/admins_only_gate.h"
#include "widgets/app_scope.h"
#include "widgets/elided_label.h"
#include "widgets/glyph_icons.h"
#include "widgets/kit_helpers.h"
#include "widgets/modal_overlay.h"
#include "widgets/shared_views.h"
#include "widgets/tab_row.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Moderation answers the changed record; the screen reloads instead.
QCoro::Task<> discard(QCoro::Task<Dua> task) {
    // The by-value task lives in this coroutine's frame until it is done. A failure still reaches
    // the caller; only the returned Dua is dropped.
    co_await std::move(task);
}

QString loadFailedText() {
    return l10n::tr(QStringLiteral("تعذّر تحميل الأدعية."), QStringLiteral("Could not load the du'as."));
}

} // namespace

// The index is clamped, so -1 gives "pending" and 7 gives "rejected", and the array is not read
// out of range. The order must match the labels in the constructor, and the size must match the 0
// to 2 check in selectTab().
QString DuaAdminScreen::statusOf(int tab) {
    static const char *statuses[] = {"pending", "approved", "rejected"};
    return QString::fromLatin1(statuses[std::clamp(tab, 0, 2)]);
}

// m_list keeps callbacks into this object. Its error callback ignores the exception, so a failed
// load reads as the same sentence whatever the cause.
DuaAdminScreen::DuaAdminScreen(AuthService &auth, QWidget *parent)
    : QWidget(parent), m_auth(auth), m_service(&auth.api()),
      m_list(
          this, [this](const Dua &d) { return card(d); },
          [](std::exception_ptr) { return loadFailedText(); }) {
    setObjectName(QStringLiteral("duaModeration"));
    setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    setFocusPolicy(Qt::StrongFocus);
    const ColorScheme &c = Kit::theme(this).scheme;
    m_gate = new AdminsOnlyGate(this, l10n::tr(QStringLiteral("هذه اللوحة مخصّصة للمشرفين فقط."),
                                               QStringLiteral("This panel is for administrators only.")));
    m_content = new QWidget(this);
    auto *v = new QVBoxLayout(m_content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    const QString labels[] = {l10n::tr(QStringLiteral("قيد المراجعة"), QStringLiteral("Pending")),
                              l10n::tr(QStringLiteral("مقبولة"), QStringLiteral("Approved")),
                              l10n::tr(QStringLiteral("مرفوضة"), QStringLiteral("Rejected"))};
    QList<QPair<QString, QString>> tabs;
    for (int i = 0; i < 3; ++i)
        tabs.append({QStringLiteral("tab_") + statusOf(i), labels[i]});
    m_tabs = new TabRow(tabs, m_content);
    connect(m_tabs, &TabRow::tabClicked, this, &DuaAdminScreen::selectTab);
    v->addWidget(m_tabs);

    ListBody::Look look;
    look.emptyText =
        l10n::tr(QStringLiteral("لا توجد أدعية في هذه القائمة."), QStringLiteral("No du'as in this list."));
    look.retryText = l10n::tr(QStringLiteral("إعادة المحاولة"), QStringLiteral("Try again"));
    look.errorTone = Kit::Role::OnSurface;
    look.messageTop = look.emptyTop = 100;
    ListBody *body = m_list.makeBody(look, [this] { StartupRunner::detach(_load()); });
    body->setFocusPolicy(Qt::NoFocus); // F5 is the screen's
    v->addWidget(body, 1);
    m_gate->setContent(m_content);
    // Set before the first _load(), since showGate() has no other caller in this class.
    m_list.shown = [this] { showGate(); };
    connect(&m_auth, &AuthService::changed, this, [this] { m_list.show(); });
    StartupRunner::detach(_load());
}

bool DuaAdminScreen::gatePassed() const {
    return !m_auth.token().isEmpty() && m_auth.isAdmin();
}

// F5 reloads only when no load is running. Otherwise it goes to QWidget like other keys, which
// ignores it and so lets it travel to the parent.
void DuaAdminScreen::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_F5 && !loading()) {
        StartupRunner::detach(_load());
        return;
    }
    QWidget::keyPressEvent(e);
}

// Choosing the current tab again does nothing, so it does not reload. m_tab has to change before
// _load(), which reads it to pick the status.
void DuaAdminScreen::selectTab(int tab) {
    if (tab == m_tab || tab < 0 || tab > 2)
        return;
    m_tab = tab;
    StartupRunner::detach(_load());
}

QCoro::Task<> DuaAdminScreen::_load() {
    // An answer for a tab the administrator has left is dropped: the newest load wins.
    return m_list.load(m_service.fetchForModeration(statusOf(m_tab)));
}

// Calls request() at once and passes on the task it returns. This is a plain function, not a
// coroutine, so request is gone once it returns. A lambda given here must not be a coroutine that
// reads its captures later; the callers keep to this by returning a ready-made task.
QCoro::Task<> DuaAdminScreen::_run(std::function<QCoro::Task<>()> request, QString failure) {
    return Kit::runChange(
        this, request(), [this] { return _load(); }, [failure](std::exception_ptr) { return failure; });
}

// Takes the Dua by value because the coroutine outlives the click that started it, and a reference
// could go stale while the question is open.
QCoro::Task<> DuaAdminScreen::_confirmDelete(Dua dua) {
    QPointer<DuaAdminScreen> self(this);
    ModalOverlay *alert =
        makeConfirm(this, l10n::tr(QStringLiteral("حذف الدعاء"), QStringLiteral("Delete du'a")),
                    l10n::tr(QStringLiteral("هل تريد حذف هذا الدعاء نهائيًا؟"),
                             QStringLiteral("Do you want to permanently delete this du'a?")),
                    l10n::tr(QStringLiteral("حذف"), QStringLiteral("Delete")));
    alert->setObjectName(QStringLiteral("deleteQuestion"));
    auto answer = alert->exec();
    const bool yes = co_await std::move(answer);
    // The screen may be destroyed while the question is open, so self is tested before a member is
    // used.
    if (!yes || !self)
        co_return;
    const qint64 id = dua.id;
    auto run = _run([this, id]() -> QCoro::Task<> { return m_service.deleteDua(id); },
                    l10n::tr(QStringLiteral("تعذّر الحذف."), QStringLiteral("Could not delete.")));
    co_await std::move(run);
}

// Pending du'as get approve, reject and delete; approved ones reject and delete, plus du'a of the
// day unless already featured; rejected ones approve and delete. The handlers copy what they need
// from d, because the reference is only good for this call.
QWidget *DuaAdminScreen::card(const Dua &d) {
    const ColorScheme &c = Kit::theme(this).scheme;
    auto *card = Kit::card(nullptr, QStringLiteral("moderationCard"));
    card->setProperty("duaId", d.id);
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(16, 12, 16, 10);
    if (d.isFeatured) {
        auto *head = new QHBoxLayout;
        head->addWidget(Fa::label(Fa::Star, c.primary, 16, card));
        auto *t = Kit::textLabel(l10n::tr(QStringLiteral("دعاء اليوم"), QStringLiteral("Du'a of the Day")),
                                 Kit::TextStyle::BodyStrong, Kit::Role::Primary, card);
        t->setObjectName(QStringLiteral("featuredHeader"));
        head->addWidget(t, 1);
        v->addLayout(head);
    }
    v->addWidget(Kit::textLabel(d.body, Kit::TextStyle::Subtitle, Kit::Role::OnSurface, card));
    auto *row = new QHBoxLayout;
    // A missing name and one made only of spaces both give an empty label. It is still added,
    // because its stretch pushes the ameen count to the end of the row.
    const QString author = d.authorName.value_or(QString()).trimmed();
    row->addWidget(Kit::textLabel(author.isEmpty() ? QString() : QStringLiteral("— ") + author,
                                  Kit::TextStyle::Small, Kit::Role::Muted, card),
                   1);
    if (d.ameenCount > 0) {
        auto *ameen = Kit::textLabel(QStringLiteral("آمين ") + l10n::number(d.ameenCount),
                                     Kit::TextStyle::BodyStrong, Kit::Role::Primary, card);
        ameen->setObjectName(QStringLiteral("ameenLabel"));
        ameen->setWordWrap(false);
        row->addWidget(ameen);
    }
    v->addLayout(row);
    v->addWidget(Kit::divider(card));
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    // Capturing by reference holds because add is called only within card(). The handler itself is
    // moved into the connection and must own its data.
    auto add = [&](const QString &name, char16_t icon, const QString &text, const QColor &color,
                   std::function<void()> fn) {
        auto *b = Kit::button(card, text, false);
        b->setObjectName(name);
        if (auto *kit = qobject_cast<ActionButton *>(b)) {
            kit->setGlyph(icon);
            kit->setColor(color);
        }
        connect(b, &QPushButton::clicked, this, std::move(fn));
        actions->addWidget(b);
    };
    // A missing status becomes an empty string, which equals neither word below, so approve,
    // reject and delete are offered.
    const QString status = d.status.value_or(QString());
    const qint64 id = d.id;
    if (status != QLatin1String("approved"))
        add(QStringLiteral("approveButton"), Fa::CheckCircle,
            l10n::tr(QStringLiteral("اعتماد"), QStringLiteral("Approve")), c.primary, [this, id] {
                StartupRunner::detach(
                    _run([this, id] { return discard(m_service.moderate(id, QStringLiteral("approved"))); },
                         l10n::tr(QStringLiteral("تعذّر الاعتماد."), QStringLiteral("Could not approve."))));
            });
    // Featuring is sent as one more approval with an extra true argument, so only a du'a already
    // approved offers it.
    if (status == QLatin1String("approved") && !d.isFeatured)
        add(QStringLiteral("featureButton"), Fa::StarOutline,
            l10n::tr(QStringLiteral("دعاء اليوم"), QStringLiteral("Du'a of the Day")), c.primary, [this, id] {
                StartupRunner::detach(_run(
                    [this, id] { return discard(m_service.moderate(id, QStringLiteral("approved"), true)); },
                    l10n::tr(QStringLiteral("تعذّر التمييز."), QStringLiteral("Could not feature."))));
            });
    if (status != QLatin1String("rejected"))
        add(QStringLiteral("rejectButton"), Fa::Ban,
            l10n::tr(QStringLiteral("رفض"), QStringLiteral("Reject")), c.primary, [this, id] {
                StartupRunner::detach(
                    _run([this, id] { return discard(m_service.moderate(id, QStringLiteral("rejected"))); },
                         l10n::tr(QStringLiteral("تعذّر الرفض."), QStringLiteral("Could not reject."))));
            });
    add(QStringLiteral("deleteButton"), Fa::TrashOutline,
        l10n::tr(QStringLiteral("حذف"), QStringLiteral("Delete")), c.error,
        [this, d] { StartupRunner::detach(_confirmDelete(d)); });
    v->addLayout(actions);
    return card;
}

// Reading m_tab here keeps the tab row right even when selectTab() was called from code, not by a
// click.
void DuaAdminScreen::showGate() {
    m_gate->show(gatePassed());
    m_tabs->setSelected(m_tab);
}
