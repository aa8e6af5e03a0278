#include "features/khatmas/circle_screens.h"

#include "core/app/startup_runner.h"
#include "core/auth/auth_service.h"
#include "core/auth/login_gate.h"
#include "core/l10n/l10n.h"
#include "features/account/sign_in_required_dialog.h"
#include "features/khatmas/group_dialogs.h"
#include "features/khatmas/group_page.h"
#include "widgets/app_scope.h"
#include "widgets/busy_indicator.h"
#include "widgets/feature_screens.h"
#include "widgets/glyph_icons.h"
#include "widgets/kit_helpers.h"
#include "widgets/layout_clear.h"
#include "widgets/list_models.h"
#include "widgets/list_screen.h"
#include "widgets/modal_overlay.h"
#include "widgets/row_view.h"
#include "widgets/shared_views.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// A change whose answer the screen does not use: it reloads instead.
QCoro::Task<> withoutAnswer(QCoro::Task<int> request) {
    co_await std::move(request);
}

QLabel *centredText(QWidget *parent, const QString &text, const QString &name) {
    auto *l = Kit::textLabel(text, Kit::TextStyle::Subtitle, Kit::Role::Muted, parent);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

} // namespace

CirclesScreen::CirclesScreen(AuthService &auth, std::shared_ptr<CircleService> service, QWidget *parent)
    : QWidget(parent), m_auth(auth),
      m_service(service ? std::move(service) : std::make_shared<CircleService>(&auth.api())) {
    setObjectName(QStringLiteral("circles"));
    setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    setFocusPolicy(Qt::StrongFocus);
    m_page = new GroupPage(this, [this] { StartupRunner::detach(_load()); });
    m_page->makeBody(760, 0);
    m_rowsModel = new ItemListModel<Circle>(
        [](const Circle &a, const Circle &b) {
            return a.id == b.id && a.name == b.name && a.code == b.code && a.members == b.members;
        },
        this);
    m_rows = m_page->makeRows(760, 0, 130); // room under the floating buttons
    m_rows->setObjectName(QStringLiteral("circleRows"));
    m_rows->setMaker([this](int row) { return circleRow(m_rowsModel->at(row)); });
    m_rows->setModel(m_rowsModel);
    m_fabs = new QWidget(this);
    m_page->setFloating(m_fabs);
    auto *fv = new QVBoxLayout(m_fabs);
    fv->setContentsMargins(0, 0, 0, 0);
    fv->setSpacing(10);
    auto *join = GroupPage::floatingButton(m_fabs, l10n::tr(QStringLiteral("انضمّ"), QStringLiteral("Join")),
                                           Fa::UserPlus, QStringLiteral("joinCircle"), 48);
    auto *create =
        GroupPage::floatingButton(m_fabs, l10n::tr(QStringLiteral("أنشئ"), QStringLiteral("Create")),
                                  Fa::Plus, QStringLiteral("createCircle"), 48);
    fv->addWidget(join);
    fv->addWidget(create);
    connect(join, &QPushButton::clicked, this, [this] { StartupRunner::detach(_joinDialog()); });
    connect(create, &QPushButton::clicked, this, [this] { StartupRunner::detach(_createDialog()); });
    // The body follows sign-in and sign-out.
    connect(&m_auth, &AuthService::changed, this, [this] { StartupRunner::detach(_load()); });
    StartupRunner::detach(_load());
}

QCoro::Task<> CirclesScreen::_load() {
    if (!m_auth.isLoggedIn()) {
        m_circles.clear();
        rebuild();
        co_return;
    }
    std::shared_ptr<CircleService> service = m_service;
    co_await m_circles.load(
        this, [service] { return service->mine(); }, [this] { rebuild(); });
}

void CirclesScreen::rebuild() {
    Kit::placeAtEnd(this, m_fabs);
    if (m_page->showState(m_circles.loading, m_circles.error)) {
        m_fabs->raise();
        return;
    }
    QVBoxLayout *const list = m_page->column();
    QWidget *const view = m_page->columnView();
    LayoutUtil::clear(list);
    if (!m_auth.isLoggedIn()) {
        list->addSpacing(60);
        auto *lock = Fa::label(Fa::Lock, Kit::muted(this), 40, view);
        lock->setAlignment(Qt::AlignCenter);
        list->addWidget(lock);
        list->addSpacing(12);
        list->addWidget(centredText(
            view,
            l10n::tr(QStringLiteral("حلقاتك مرتبطة بحسابك — سجّل الدخول لعرضها والانضمام."),
                     QStringLiteral("Your circles follow your account — sign in to view and join.")),
            QStringLiteral("signedOutText")));
        list->addSpacing(12);
        auto *signIn = Kit::button(view, l10n::tr(QStringLiteral("تسجيل الدخول"), QStringLiteral("Sign in")));
        signIn->setObjectName(QStringLiteral("signIn"));
        connect(signIn, &QPushButton::clicked, this, [this] {
            StartupRunner::detach([](QPointer<CirclesScreen> self) -> QCoro::Task<> {
                DialogLoginPrompter prompter(self);
                auto gate = requireLogin(self->m_auth, prompter);
                const bool signedIn = co_await std::move(gate);
                if (signedIn && self)
                    co_await self->_load();
            }(this));
        });
        auto *row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(signIn);
        row->addStretch();
        list->addLayout(row);
    } else if (!m_circles.value || m_circles.value->isEmpty()) {
        list->addSpacing(60);
        list->addWidget(
            centredText(view,
                        l10n::tr(QStringLiteral("لا حلقات بعد. أنشئ حلقة أو انضمّ بكود."),
                                 QStringLiteral("No circles yet. Create one or join with a code.")),
                        QStringLiteral("noCircles")));
    } else {
        // A new load tells the list only the circles that changed.
        m_rowsModel->setItems(*m_circles.value);
        m_page->showRows();
        m_fabs->raise();
        return;
    }
    list->addSpacing(130); // room under the floating buttons
    list->addStretch();
    m_page->showColumn();
    m_fabs->raise();
}

QWidget *CirclesScreen::circleRow(const Circle &circle) {
    const ColorScheme &c = Kit::theme(this).scheme;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    auto *row = new QPushButton;
    row->setObjectName(QStringLiteral("circleRow"));
    row->setProperty("circleId", circle.id);
    row->setCursor(Qt::PointingHandCursor);
    row->setProperty("variant", "row");
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(12, 10, 12, 10);
    h->addWidget(Fa::label(Fa::Users, c.primary, 20, row));
    auto *col = new QVBoxLayout;
    col->setSpacing(2);
    auto *name = Kit::textLabel(circle.name, Kit::TextStyle::Subtitle, Kit::Role::OnSurface, row);
    GroupDialogs::alignLeading(name, this);
    col->addWidget(name);
    auto *line =
        Kit::textLabel(l10n::tr(QStringLiteral("%1 عضو · كود %2"), QStringLiteral("%1 members · code %2"))
                           .arg(l10n::number(circle.members), circle.code),
                       Kit::TextStyle::Small, Kit::Role::Muted, row);
    line->setObjectName(QStringLiteral("circleLine"));
    Kit::markData(line); // the join code is typed as written
    GroupDialogs::alignLeading(line, this);
    col->addWidget(line);
    h->addLayout(col, 1);
    h->addWidget(Fa::label(rtl ? Fa::ChevronLeft : Fa::ChevronRight, Kit::muted(this), 14, row));
    for (QLabel *l : row->findChildren<QLabel *>())
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->setMinimumHeight(h->sizeHint().height());
    connect(row, &QPushButton::clicked, this, [this, circle] { openBoard(circle); });
    return row;
}

void CirclesScreen::openBoard(const Circle &circle) {
    FeatureScreens::push(this, [service = m_service, circle] {
        return new PageFrame(circle.name, new CircleBoardScreen(service, circle));
    });
}

QCoro::Task<std::optional<QString>> CirclesScreen::_oneFieldDialog(QString label, QString title) {
    QPointer<CirclesScreen> self(this);
    DialogLoginPrompter prompter(this);
    auto gate = requireLogin(m_auth, prompter);
    const bool signedIn = co_await std::move(gate);
    if (!signedIn || !self)
        co_return std::nullopt;
    auto ask =
        GroupDialogs::askText(this, {QStringLiteral("oneFieldDialog"),
                                     title,
                                     label,
                                     {},
                                     l10n::tr(QStringLiteral("تم"), QStringLiteral("OK")),
                                     false,
                                     [](const QString &text) {
                                         // Blank: the dialog stays open, without a message.
                                         return text.trimmed().isEmpty() ? QStringLiteral(" ") : QString();
                                     }});
    const std::optional<QString> text = co_await std::move(ask);
    if (!text)
        co_return std::nullopt;
    co_return text->trimmed();
}

QCoro::Task<> CirclesScreen::_createDialog() {
    QPointer<CirclesScreen> self(this);
    auto ask = _oneFieldDialog(l10n::tr(QStringLiteral("اسم الحلقة"), QStringLiteral("Circle name")),
                               l10n::tr(QStringLiteral("حلقة جديدة"), QStringLiteral("New circle")));
    const std::optional<QString> name = co_await std::move(ask);
    if (!self || !name)
        co_return;
    std::shared_ptr<CircleService> service = m_service;
    try {
        auto request = service->create(*name);
        const CreatedCircle created = co_await std::move(request);
        if (!self)
            co_return;
        showSnackBar(this, l10n::tr(QStringLiteral("كود الانضمام: "), QStringLiteral("Join code: ")) +
                               created.code);
    } catch (...) {
        if (self)
            showSnackBar(this, GroupDialogs::errorText(std::current_exception()));
        co_return;
    }
    co_await _load();
}

QCoro::Task<> CirclesScreen::_joinDialog() {
    QPointer<CirclesScreen> self(this);
    auto ask = _oneFieldDialog(l10n::tr(QStringLiteral("كود الانضمام"), QStringLiteral("Join code")),
                               l10n::tr(QStringLiteral("انضمّ لحلقة"), QStringLiteral("Join a circle")));
    const std::optional<QString> code = co_await std::move(ask);
    if (!self || !code)
        co_return;
    std::shared_ptr<CircleService> service = m_service;
    co_await Kit::runChange(
        this, withoutAnswer(service->join(*code)), [this] { return _load(); }, GroupDialogs::errorText);
}

// ---------------------------------------------------------------------------

CircleBoardScreen::CircleBoardScreen(std::shared_ptr<CircleService> service, Circle circle, QWidget *parent)
    : QWidget(parent), m_service(std::move(service)), m_circle(std::move(circle)) {
    setObjectName(QStringLiteral("circleBoard"));
    setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    setFocusPolicy(Qt::StrongFocus);
    m_page = new GroupPage(this, [this] { StartupRunner::detach(_load()); });
    m_page->makeBody(760, 0);
    m_fab = GroupPage::floatingButton(this, l10n::tr(QStringLiteral("صفحاتي"), QStringLiteral("My pages")),
                                      Fa::Pencil, QStringLiteral("myPages"), 48);
    m_page->setFloating(m_fab);
    connect(m_fab, &QPushButton::clicked, this, [this] { StartupRunner::detach(_updateMyPages()); });
    StartupRunner::detach(_load());
}

QCoro::Task<> CircleBoardScreen::_load() {
    std::shared_ptr<CircleService> service = m_service;
    co_await m_board.load(
        this, [service, id = m_circle.id] { return service->leaderboard(id); }, [this] { rebuild(); });
}

void CircleBoardScreen::rebuild() {
    Kit::placeAtEnd(this, m_fab);
    if (m_page->showState(m_board.loading, m_board.error)) {
        m_fab->raise();
        return;
    }
    QVBoxLayout *const list = m_page->column();
    QWidget *const view = m_page->columnView();
    LayoutUtil::clear(list);
    const ColorScheme &c = Kit::theme(this).scheme;
    if (!m_board.value || m_board.value->members.isEmpty()) {
        list->addSpacing(60);
        list->addWidget(
            centredText(view,
                        l10n::tr(QStringLiteral("لا أعضاء بعد. حدّث صفحاتك لتظهر في الترتيب."),
                                 QStringLiteral("No members yet. Update your pages to appear on the board.")),
                        QStringLiteral("noMembers")));
    } else {
        for (int i = 0; i < m_board.value->members.size(); ++i) {
            const CircleMember &m = m_board.value->members[i];
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("memberRow"));

            auto *h = new QHBoxLayout(row);
            h->setContentsMargins(12, 10, 12, 10);
            h->setSpacing(12);
            auto *badge = new Avatar(l10n::number(i + 1), Kit::Role::Primary, 34, row);
            badge->setObjectName(QStringLiteral("rankBadge"));
            badge->setFilled(m.mine);
            h->addWidget(badge);
            auto *name =
                Kit::textLabel(m.name.value_or(l10n::tr(QStringLiteral("عضو"), QStringLiteral("Member"))),
                               Kit::TextStyle::Subtitle, Kit::Role::OnSurface, row);
            name->setObjectName(QStringLiteral("memberName"));
            GroupDialogs::alignLeading(name, this);
            h->addWidget(name, 1);
            auto *pages = Kit::textLabel(
                l10n::tr(QStringLiteral("%1 صفحة"), QStringLiteral("%1 pages")).arg(l10n::number(m.pages)),
                Kit::TextStyle::BodyStrong, Kit::Role::Muted, row);
            pages->setObjectName(QStringLiteral("memberPages"));
            pages->setWordWrap(false);
            h->addWidget(pages);
            list->addWidget(row);
        }
    }
    list->addSpacing(80);
    list->addStretch();
    m_page->showColumn();
    m_fab->raise();
}

QString CircleBoardScreen::checkPages(const QString &text) {
    bool ok = false;
    const int pages = text.trimmed().toInt(&ok);
    if (ok && pages >= 0 && pages <= 604)
        return {};
    return l10n::digits(
        l10n::tr(QStringLiteral("أدخل عدداً بين 0 و604"), QStringLiteral("Enter a number between 0 and 604")));
}

QCoro::Task<> CircleBoardScreen::_updateMyPages() {
    QPointer<CircleBoardScreen> self(this);
    auto ask = GroupDialogs::askText(
        this, {QStringLiteral("pagesDialog"),
               l10n::tr(QStringLiteral("حدّث صفحاتي"), QStringLiteral("Update my pages")),
               l10n::tr(QStringLiteral("عدد الصفحات"), QStringLiteral("Pages")),
               {},
               l10n::tr(QStringLiteral("حفظ"), QStringLiteral("Save")),
               true,
               &CircleBoardScreen::checkPages});
    const std::optional<QString> text = co_await std::move(ask);
    if (!self || !text)
        co_return;
    std::shared_ptr<CircleService> service = m_service;
    co_await Kit::runChange(
        this, service->updateProgress(m_circle.id, text->trimmed().toInt()), [this] { return _load(); },
        GroupDialogs::errorText);
}
