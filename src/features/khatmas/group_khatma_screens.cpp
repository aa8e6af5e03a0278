#include "features/khatmas/group_khatma_screens.h"

#include "key_tap_rule.h"

#include "widgets/card.h"
#include "widgets/list_screen.h"

#include "core/api/api_exception.h"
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
#include "widgets/modal_overlay.h"
#include "widgets/row_view.h"
#include "widgets/shared_views.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

QProgressBar *progressBar(QWidget *parent, int value, int max, int height) {
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(QStringLiteral("progress"));
    bar->setTextVisible(false);
    bar->setRange(0, std::max(max, 1));
    bar->setValue(max > 0 ? std::clamp(value, 0, max) : 0);
    bar->setFixedHeight(height);

    return bar;
}

QLabel *centred(QLabel *l) {
    l->setAlignment(Qt::AlignCenter);
    return l;
}
} // namespace

GroupKhatmaScreen::GroupKhatmaScreen(AuthService &auth, std::shared_ptr<GroupKhatmaService> service,
                                     QWidget *parent)
    : QWidget(parent), m_auth(auth),
      m_service(service ? std::move(service) : std::make_shared<GroupKhatmaService>(&auth.api())) {
    setObjectName(QStringLiteral("groupKhatmas"));
    setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    setFocusPolicy(Qt::StrongFocus);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    m_model = new ItemListModel<GroupKhatma>(
        [](const GroupKhatma &a, const GroupKhatma &b) {
            return a.id == b.id && a.dedicatee == b.dedicatee && a.total == b.total && a.done == b.done &&
                   a.claimed == b.claimed && a.completed == b.completed;
        },
        this);
    m_list = new RowView(this);
    m_list->setObjectName(QStringLiteral("khatmaRows"));
    m_list->setColumnMargins(QMargins(16, 12, 16, 96 + 80)); // room under the floating button
    m_list->setMaxColumnWidth(760);
    m_list->setSpacing(10);
    m_list->setMaker([this](int row) { return khatmaCard(m_model->at(row)); });
    m_list->setModel(m_model);
    v->addWidget(m_list);
    m_fab = GroupPage::floatingButton(this, l10n::tr(QStringLiteral("ختمة جديدة"), QStringLiteral("New")),
                                      Fa::Plus, QStringLiteral("newKhatma"), 52);
    (new GroupPage(this, [this] { StartupRunner::detach(_reload()); }))->setFloating(m_fab);
    connect(m_fab, &QPushButton::clicked, this, [this] { StartupRunner::detach(_create()); });
    StartupRunner::detach(_reload());
}

QCoro::Task<> GroupKhatmaScreen::_reload() {
    QPointer<GroupKhatmaScreen> self(this);
    const int generation = ++m_generation;
    m_loading = true;
    m_failed = false;
    rebuild();
    std::shared_ptr<GroupKhatmaService> service = m_service;
    const Kit::Answer<QList<GroupKhatma>> answer = co_await Kit::answerOf(service->list());
    // A newer reload replaced this one.
    if (!self || generation != m_generation)
        co_return;
    m_loading = false;
    m_failed = !answer.value;
    m_noServer = ApiException::serverAddressMissingIn(answer.failure);
    m_items = answer.value.value_or(QList<GroupKhatma>());
    rebuild();
}

QWidget *GroupKhatmaScreen::khatmaCard(const GroupKhatma &k) {
    const ColorScheme &c = Kit::theme(this).scheme;
    auto *card = new QPushButton;
    card->setObjectName(QStringLiteral("khatmaCard"));
    card->setProperty("khatmaId", k.id);
    card->setProperty("variant", "tile");
    card->setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 16, 12);
    auto *col = new QVBoxLayout;
    col->setSpacing(6);
    auto *name = Kit::textLabel(k.dedicatee, Kit::TextStyle::Subtitle, Kit::Role::OnSurface, card);
    name->setObjectName(QStringLiteral("dedicatee"));
    GroupDialogs::alignLeading(name, this);
    col->addWidget(name);
    col->addWidget(progressBar(card, k.done, k.total, 6));
    auto *line = Kit::textLabel(
        l10n::tr(QStringLiteral("%1/%2 جزء · محجوز %3"), QStringLiteral("%1/%2 juz · %3 claimed"))
            .arg(l10n::number(k.done), l10n::number(k.total), l10n::number(k.claimed)),
        Kit::TextStyle::Small, Kit::Role::Muted, card);
    line->setObjectName(QStringLiteral("khatmaLine"));
    col->addWidget(line);
    row->addLayout(col, 1);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    auto *end = k.completed ? new GlyphLabel(Fa::CheckCircle, Kit::Role::Success, 20, card)
                            : Fa::label(rtl ? Fa::ChevronLeft : Fa::ChevronRight, Kit::muted(this), 14, card);
    end->setObjectName(k.completed ? QStringLiteral("completedMark") : QStringLiteral("chevron"));
    end->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(end);
    for (QLabel *l : card->findChildren<QLabel *>())
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(card, &QPushButton::clicked, this, [this, id = k.id] { openDetail(id); });
    card->setMinimumHeight(row->sizeHint().height());
    return card;
}

void GroupKhatmaScreen::openDetail(int id) {
    FeatureScreens::push(this, [id, service = m_service, auth = &m_auth] {
        return new PageFrame(FeatureScreens::title(QStringLiteral("group_khatma")),
                             new GroupKhatmaDetailScreen(id, service, *auth));
    });
}

void GroupKhatmaScreen::rebuild() {
    // Above the cards: the intro, and the ring or the status while there are none.
    auto *head = new QWidget;
    auto *headColumn = new QVBoxLayout(head);
    headColumn->setContentsMargins(0, 0, 0, 0);
    headColumn->setSpacing(10);
    auto *intro = new Card;
    intro->setObjectName(QStringLiteral("introBox"));
    intro->setTint(Kit::color(Kit::Role::Primary, this));
    intro->setRadius(14);
    auto *iv = new QVBoxLayout(intro);
    iv->setContentsMargins(14, 12, 14, 12);
    iv->addWidget(Kit::textLabel(
        l10n::tr(
            QStringLiteral("ختمة جماعية: تتقاسمون الثلاثين جزءًا لتُتمّوا القرآن مرّة واحدة إهداءً لروح متوفّى. "
                           "(تختلف عن «حلقات الحفظ» وهي منافسة مستمرّة في حفظ الصفحات.)"),
            QStringLiteral(
                "A collective khatma: the group shares the 30 juz to finish the whole Quran once, dedicated "
                "to a departed soul. (Different from \"Memorization Circles\", an ongoing pages-memorized "
                "contest.)")),
        Kit::TextStyle::Body, Kit::Role::OnSurface, intro));
    headColumn->addWidget(intro);
    if (m_loading) {
        headColumn->addWidget(BusyIndicator::centred(nullptr, 36));
    } else if (m_failed || m_items.isEmpty()) {
        auto *text = Kit::textLabel(
            m_failed ? (m_noServer ? l10n::noServerAddressText()
                                   : l10n::tr(QStringLiteral("تعذّر التحميل (تحقّق من الاتصال)."),
                                              QStringLiteral("Could not load (check connection).")))
                     : l10n::tr(QStringLiteral("لا توجد ختمات بعد. ابدأ ختمة جماعية إهداءً لروح من تحب."),
                                QStringLiteral("No khatmas yet. Start one for a departed loved one.")),
            Kit::TextStyle::Subtitle, Kit::Role::Muted, this);
        text->setObjectName(QStringLiteral("statusText"));
        text->setContentsMargins(0, 40, 0, 0);
        headColumn->addWidget(centred(text));
    }
    m_list->setHeader(head);
    // A new answer touches the cards of the khatmas that changed.
    m_model->setItems(m_loading || m_failed ? QList<GroupKhatma>() : m_items);
    m_fab->raise();
}

QCoro::Task<> GroupKhatmaScreen::_create() {
    QPointer<GroupKhatmaScreen> self(this);
    DialogLoginPrompter prompter(this);
    auto gate = requireLogin(m_auth, prompter);
    const bool signedIn = co_await std::move(gate);
    if (!signedIn || !self)
        co_return;
    auto ask = GroupDialogs::askText(
        this, {QStringLiteral("newKhatmaDialog"),
               l10n::tr(QStringLiteral("ختمة جماعية جديدة"), QStringLiteral("New collective khatma")),
               l10n::tr(QStringLiteral("إهداءً إلى"), QStringLiteral("Dedicated to")),
               l10n::tr(QStringLiteral("المرحوم فلان…"), QStringLiteral("The late …")),
               l10n::tr(QStringLiteral("إنشاء"), QStringLiteral("Create")),
               false,
               {}});
    const std::optional<QString> text = co_await std::move(ask);
    if (!self || !text || text->trimmed().isEmpty())
        co_return;
    std::shared_ptr<GroupKhatmaService> service = m_service;
    std::optional<int> id;
    std::exception_ptr failure;
    try {
        auto request = service->create(text->trimmed());
        id = co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!id) {
        showSnackBar(this, ApiException::serverAddressMissingIn(failure)
                               ? l10n::noServerAddressText()
                               : l10n::tr(QStringLiteral("تعذّر الإنشاء (تحقّق من الاتصال)."),
                                          QStringLiteral("Could not create (check connection).")));
        co_return;
    }
    StartupRunner::detach(_reload());
    openDetail(*id);
}

// ---------------------------------------------------------------------------

JuzCell::State JuzCell::stateOf(const GroupKhatmaPart &part) {
    if (part.done)
        return State::Done;
    if (part.mine)
        return State::Mine;
    return part.claimed ? State::Claimed : State::Free;
}

JuzCell::JuzCell(const GroupKhatmaPart &part, QWidget *parent) : QFrame(parent), m_part(part) {
    setObjectName(QStringLiteral("juzCell"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    KeyTapRule::install(this, [this] { emit tapped(m_part); });
    setMinimumSize(48, 52);
    const State state = stateOf(part);
    m_state = state;
    Kit::Role fgRole = Kit::Role::Primary;
    QString stateText;
    switch (state) {
    case State::Done:
        fgRole = Kit::Role::OnSuccess;
        stateText = l10n::tr(QStringLiteral("منجَز"), QStringLiteral("done"));
        break;
    case State::Mine:
        fgRole = Kit::Role::OnAccent;
        stateText = l10n::tr(QStringLiteral("محجوز لك"), QStringLiteral("claimed by you"));
        break;
    case State::Claimed:
        fgRole = Kit::Role::Muted;
        stateText = l10n::tr(QStringLiteral("محجوز"), QStringLiteral("claimed"));
        break;
    case State::Free:
        fgRole = Kit::Role::Primary;
        stateText = l10n::tr(QStringLiteral("متاح"), QStringLiteral("free"));
        break;
    }
    setProperty("state", int(state));
    setAccessibleName(l10n::tr(QStringLiteral("الجزء %1، %2"), QStringLiteral("Juz %1, %2"))
                          .arg(l10n::number(part.juz), stateText));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(2, 6, 2, 6);
    v->setSpacing(0);
    QLabel *main = state == State::Done
                       ? static_cast<QLabel *>(new GlyphLabel(Fa::Check, fgRole, 18, this))
                       : Kit::textLabel(l10n::number(part.juz), Kit::TextStyle::Subtitle, fgRole, this);
    main->setObjectName(QStringLiteral("juzNumber"));
    main->setAlignment(Qt::AlignCenter);
    v->addWidget(main, 0, Qt::AlignCenter);
    if (state == State::Mine) {
        auto *caption = Kit::textLabel(l10n::tr(QStringLiteral("أنجِز"), QStringLiteral("done?")),
                                       Kit::TextStyle::Overline, fgRole, this);
        caption->setAlignment(Qt::AlignCenter);
        v->addWidget(caption);
    }
    for (QLabel *l : findChildren<QLabel *>())
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void JuzCell::paintEvent(QPaintEvent *) {
    // Done in the success colour, yours in the accent, taken in a quiet
    // surface, free as a tint of the primary.
    QColor bg;
    switch (m_state) {
    case State::Done:
        bg = Kit::color(Kit::Role::Success, this);
        break;
    case State::Mine:
        bg = Kit::color(Kit::Role::Accent, this);
        break;
    case State::Claimed:
        bg = Kit::color(Kit::Role::SurfaceContainerHigh, this);
        break;
    case State::Free:
        bg = Kit::alpha(Kit::color(Kit::Role::Primary, this), 0.14);
        break;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(hasFocus() ? QPen(Kit::color(Kit::Role::Primary, this), 2) : Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
}

void JuzCell::mouseReleaseEvent(QMouseEvent *e) {
    QFrame::mouseReleaseEvent(e);
    if (rect().contains(e->position().toPoint()))
        emit tapped(m_part);
}

// ---------------------------------------------------------------------------

GroupKhatmaDetailScreen::GroupKhatmaDetailScreen(int id, std::shared_ptr<GroupKhatmaService> service,
                                                 AuthService &auth, QWidget *parent)
    : QWidget(parent), m_id(id), m_service(std::move(service)), m_auth(auth) {
    setObjectName(QStringLiteral("groupKhatmaDetail"));
    setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    setFocusPolicy(Qt::StrongFocus);
    m_page = new GroupPage(this, [this] { StartupRunner::detach(_reload()); });
    m_page->makeBody(640, 12);
    StartupRunner::detach(_reload());
}

QCoro::Task<> GroupKhatmaDetailScreen::_reload() {
    std::shared_ptr<GroupKhatmaService> service = m_service;
    co_await m_detail.load(
        this, [service, id = m_id] { return service->detail(id); }, [this] { rebuild(); });
}

void GroupKhatmaDetailScreen::rebuild() {
    if (m_page->showState(m_detail.loading, m_detail.error))
        return;
    QVBoxLayout *const list = m_page->column();
    QWidget *const view = m_page->columnView();
    LayoutUtil::clear(list);
    const GroupKhatmaDetail &d = *m_detail.value;
    const ColorScheme &c = Kit::theme(this).scheme;
    auto *name = centred(Kit::textLabel(d.dedicatee, Kit::TextStyle::Headline, Kit::Role::OnSurface, view));
    name->setObjectName(QStringLiteral("dedicatee"));
    list->addWidget(name);
    int doneCount = 0;
    for (const GroupKhatmaPart &p : d.parts)
        doneCount += p.done;
    list->addWidget(progressBar(view, doneCount, int(d.parts.size()), 8));
    auto *status = centred(Kit::textLabel(
        d.completed ? l10n::tr(QStringLiteral("اكتملت 🤍"), QStringLiteral("Complete 🤍"))
                    : l10n::tr(QStringLiteral("%1 / %2 جزء"), QStringLiteral("%1 / %2 juz"))
                          .arg(l10n::number(doneCount), l10n::number(d.parts.size())),
        Kit::TextStyle::Subtitle, Kit::Role::OnSurface, view));
    status->setObjectName(QStringLiteral("statusLine"));
    list->addWidget(status);
    list->addWidget(centred(Kit::textLabel(
        l10n::tr(QStringLiteral("اضغط جزءًا حرًّا لتحجزه، ثم علّمه منجَزًا بعد قراءته."),
                 QStringLiteral("Tap a free juz to claim it, then mark it done after reading.")),
        Kit::TextStyle::Small, Kit::Role::Muted, view)));
    auto *gridBox = new QWidget;
    auto *grid = new QGridLayout(gridBox);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    for (int i = 0; i < d.parts.size(); ++i) {
        auto *cell = new JuzCell(d.parts[i], gridBox);
        connect(cell, &JuzCell::tapped, this,
                [this](const GroupKhatmaPart &p) { StartupRunner::detach(_onTapPart(p)); });
        grid->addWidget(cell, i / 5, i % 5);
    }
    list->addWidget(gridBox);
    list->addStretch();
    m_page->showColumn();
}

QCoro::Task<> GroupKhatmaDetailScreen::_onTapPart(GroupKhatmaPart part) {
    if (part.done)
        co_return;
    QPointer<GroupKhatmaDetailScreen> self(this);
    DialogLoginPrompter prompter(this);
    auto gate = requireLogin(m_auth, prompter);
    const bool signedIn = co_await std::move(gate);
    if (!signedIn || !self)
        co_return;
    std::shared_ptr<GroupKhatmaService> service = m_service;
    const JuzCell::State state = JuzCell::stateOf(part);
    if (state == JuzCell::State::Claimed) {
        showSnackBar(this, l10n::tr(QStringLiteral("هذا الجزء محجوز لشخص آخر."),
                                    QStringLiteral("This juz is claimed by someone else.")));
        co_return;
    }
    try {
        if (state == JuzCell::State::Free) {
            auto ask = GroupDialogs::choose(
                this, QStringLiteral("claimDialog"),
                l10n::tr(QStringLiteral("احجز الجزء %1"), QStringLiteral("Claim juz %1"))
                    .arg(l10n::number(part.juz)),
                l10n::tr(QStringLiteral("هل يظهر اسمك (من حسابك) بجانب الجزء، أم تُسجَّل «مسلم/ة»؟"),
                         QStringLiteral("Show your account name next to the juz, or stay anonymous?")),
                {l10n::tr(QStringLiteral("إلغاء"), QStringLiteral("Cancel")),
                 l10n::tr(QStringLiteral("بلا اسم"), QStringLiteral("No name")),
                 l10n::tr(QStringLiteral("باسمي"), QStringLiteral("With my name"))});
            const std::optional<int> answer = co_await std::move(ask);
            if (!self || !answer || *answer == 0)
                co_return;
            auto request = service->claim(m_id, part.juz, *answer == 2);
            co_await std::move(request);
        } else {
            auto ask = GroupDialogs::choose(
                this, QStringLiteral("finishDialog"),
                l10n::tr(QStringLiteral("إنجاز الجزء %1"), QStringLiteral("Finish juz %1"))
                    .arg(l10n::number(part.juz)),
                l10n::tr(QStringLiteral("هل قرأتَ الجزء %1 كاملاً؟ لا يمكن التراجع بعد التعليم."),
                         QStringLiteral("Did you read all of juz %1? This cannot be undone."))
                    .arg(l10n::number(part.juz)),
                {l10n::tr(QStringLiteral("ليس بعد"), QStringLiteral("Not yet")),
                 l10n::tr(QStringLiteral("نعم، أنجزته"), QStringLiteral("Yes, done"))});
            const std::optional<int> answer = co_await std::move(ask);
            if (!self || answer != 1)
                co_return;
            auto request = service->markDone(m_id, part.juz);
            const bool completed = co_await std::move(request);
            if (completed && self)
                showSnackBar(this,
                             l10n::tr(QStringLiteral("اكتملت الختمة! تقبّل الله 🤍"),
                                      QStringLiteral("Khatma complete! Taqabbal Allah 🤍")));
        }
    } catch (...) {
        if (self)
            showSnackBar(this, GroupDialogs::errorText(std::current_exception()));
    }
    if (self)
        co_await _reload();
}
