/*
 * Builds a panel of two tabs: imam accounts, which can be created, edited and blocked, and janazah
 * notices, which can be approved or rejected. The panel owns the service and both tabs use it by
 * reference. Both tabs are created with the panel and load at once, so switching tabs just changes
 * the visible page. Their changes go through Kit::runChange with the tab's own _load(), and cards
 * are rebuilt from what the service answers. Work that goes on after a dialog first checks that
 * its tab still exists.
 */
#include "features/admin/mini_admin_screen.h"

#include "widgets/action_button.h"
#include "widgets/list_screen.h"

#include "core/app/startup_runner.h"
#include "core/auth/auth_service.h"
#include "core/community/janazah_service.h"
#include "core/l10n/l10n.h"
#include "core/theme/app_theme.h"
#include "features/admin/admin_lists.h"
#include "features/admin/admin_palette.h"
#include "widgets/app_scope.h"
#include "widgets/glyph_icons.h"
#include "widgets/kit_helpers.h"
#include "widgets/modal_overlay.h"
#include "widgets/tab_row.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Turns a request that answers a record into a plain Task<>, the type change() takes. The task is
// a by-value parameter, so it lives in this coroutine's frame until it is done, and an exception
// from it passes on to whoever awaits.
QCoro::Task<> dropRecord(QCoro::Task<MiniEmam> task) {
    co_await std::move(task); // the panel reloads instead of using it
}

QPushButton *segmentButton(QWidget *parent, const QString &text, const QString &name) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    // A click flips a checkable button by itself, before the list has answered; styleSegments()
    // later sets the marks from the filter.
    b->setCheckable(true);
    return b;
}
} // namespace

// The imams tab.

EmamsTab::EmamsTab(MiniAdminService &service, QWidget *parent)
    : QWidget(parent), m_service(service), m_list(this, [this](const MiniEmam &e) { return card(e); }) {
    setObjectName(QStringLiteral("emamsTab"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    // A failed load shows its text without a retry button (F5 reloads).
    v->addWidget(m_list.makeBody(AdminLists::listLook(
                                     l10n::tr(QStringLiteral("لا مؤذنين بعد — أنشئ أول حساب."),
                                              QStringLiteral("No emams yet — create the first account.")),
                                     false),
                                 [this] { StartupRunner::detach(_load()); }),
                 1);
    // The same dialog serves both jobs; std::nullopt asks for a new account instead of an edit.
    m_add = AdminLists::addButton(this, l10n::tr(QStringLiteral("مؤذن جديد"), QStringLiteral("New emam")),
                                  QStringLiteral("newEmamButton"),
                                  [this] { StartupRunner::detach(_editDialog(std::nullopt)); });
    // The button lies over the list and not in the layout, so widgets added after it could cover
    // it. Raising it when the list has shown something keeps it in front and clickable.
    m_list.shown = [this] { m_add->raise(); };
    StartupRunner::detach(_load());
}

QCoro::Task<> EmamsTab::_load() {
    return m_list.load(m_service.emams());
}

// The shared way for blocking, creating and editing. The request is moved on because a task has a
// single owner; the caller must not use it afterwards.
QCoro::Task<> EmamsTab::change(QCoro::Task<> request) {
    return Kit::runChange(this, std::move(request), [this] { return _load(); });
}

// Asks first and sends the request on a yes. The record is taken by value so that the coroutine's
// frame holds it while the question is open, when the card it came from may already have been
// replaced.
QCoro::Task<> EmamsTab::_block(MiniEmam emam) {
    // Becomes null if the tab is destroyed while the question is open; a raw this would give no
    // sign of it.
    QPointer<EmamsTab> self(this);
    // Straight quotes for the English sentence; the Arabic one carries its own « ».
    const QString quoted = QLatin1Char('"') + emam.name + QLatin1Char('"');
    ModalOverlay *alert = makeConfirm(
        this, l10n::tr(QStringLiteral("إيقاف المؤذن"), QStringLiteral("Block emam")),
        l10n::tr(QStringLiteral("سيُوقف حساب «") + emam.name + QStringLiteral("» وتُنهى جلساته فوراً. متابعة؟"),
                 quoted + QStringLiteral(" will be blocked and signed out everywhere. Continue?")),
        l10n::tr(QStringLiteral("إيقاف"), QStringLiteral("Block")));
    const bool yes = co_await AdminLists::ask(alert, QStringLiteral("blockEmamQuestion"), true);
    // Both tests come before m_service is touched, since that is a member of the tab and must not
    // be reached once the tab is gone.
    if (!yes || !self)
        co_return;
    auto run = change(m_service.blockEmam(emam.id));
    co_await std::move(run);
}

// With a record the form starts filled and saving updates that account; without one it starts
// empty and saving creates an account. The steps are: build the form, wait for the answer, collect
// the fields as the overlay closes, then send the request.
QCoro::Task<> EmamsTab::_editDialog(std::optional<MiniEmam> emam) {
    QPointer<EmamsTab> self(this);
    auto *overlay = new ModalOverlay(this);
    overlay->setObjectName(QStringLiteral("emamDialog"));
    QWidget *card = overlay->card();
    // In a 1000 × 700 window the card is at least 460 wide and at most 640 high, and the scroll
    // area below asks for min(560, 520) = 520, which leaves 120 for title and buttons. At 400 ×
    // 330 the three values are 360, 300 and 150.
    card->setMinimumWidth(std::min(460, window()->width() - 40));
    card->setMaximumHeight(std::max(300, window()->height() - 60));
    card->setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    // The inputs scroll when the window is short.
    QVBoxLayout *v = nullptr;
    auto *scroll = Kit::scrollColumn(card, &v, 560);
    scroll->widget()->layout()->setContentsMargins(0, 0, 0, 0);
    scroll->setMinimumHeight(std::min(560, window()->height() - 180));
    overlay->cardLayout()->addWidget(
        Kit::textLabel(emam ? l10n::tr(QStringLiteral("تعديل المؤذن"), QStringLiteral("Edit emam"))
                            : l10n::tr(QStringLiteral("مؤذن جديد"), QStringLiteral("New emam")),
                       Kit::TextStyle::Title, Kit::Role::OnSurface, card));
    // The title, the scrolled form and the buttons are separate rows of the card, so title and
    // buttons stay in view while the inputs scroll.
    overlay->cardLayout()->addWidget(scroll, 1);
    auto *form = scroll->widget();
    QLineEdit *name = AdminLists::input(form, v, QStringLiteral("nameInput"),
                                        l10n::tr(QStringLiteral("الاسم"), QStringLiteral("Name")));
    QLineEdit *phone = AdminLists::input(form, v, QStringLiteral("phoneInput"),
                                         l10n::tr(QStringLiteral("الهاتف"), QStringLiteral("Phone")));
    phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    QLineEdit *password =
        AdminLists::input(form, v, QStringLiteral("passwordInput"),
                          emam ? l10n::tr(QStringLiteral("كلمة مرور جديدة (اختياري)"),
                                          QStringLiteral("New password (optional)"))
                               : l10n::tr(QStringLiteral("كلمة المرور"), QStringLiteral("Password")),
                          true);
    QLineEdit *city = AdminLists::input(form, v, QStringLiteral("cityInput"),
                                        l10n::tr(QStringLiteral("المدينة"), QStringLiteral("City")));
    QLineEdit *area = AdminLists::input(form, v, QStringLiteral("areaInput"),
                                        l10n::tr(QStringLiteral("المنطقة"), QStringLiteral("Area")));
    QLineEdit *masjid = AdminLists::input(form, v, QStringLiteral("masjidInput"),
                                          l10n::tr(QStringLiteral("المسجد"), QStringLiteral("Masjid")));
    QLineEdit *map =
        AdminLists::input(form, v, QStringLiteral("mapInput"),
                          l10n::tr(QStringLiteral("رابط الموقع (خرائط)"), QStringLiteral("Map link")));
    QCheckBox *trusted = AdminLists::switchBox(
        form, l10n::tr(QStringLiteral("موثّق — يُنشر فوراً"), QStringLiteral("Trusted — publishes instantly")),
        QStringLiteral("trustedSwitch"));
    v->addWidget(trusted);
    // Missing values become empty texts. The password input is left empty in both cases, as
    // nothing from the record is put there.
    if (emam) {
        name->setText(emam->name);
        phone->setText(emam->phone.value_or(QString()));
        city->setText(emam->city.value_or(QString()));
        area->setText(emam->area.value_or(QString()));
        masjid->setText(emam->masjid.value_or(QString()));
        // The map link is kept in the record's address field.
        map->setText(emam->address.value_or(QString()));
        trusted->setChecked(emam->trusted);
    }
    AdminLists::dialogButtons(overlay, l10n::tr(QStringLiteral("حفظ"), QStringLiteral("Save")),
                              QStringLiteral("saveButton"));
    // Lives in the coroutine's frame, which stays in place while the dialog is awaited. The
    // handler below writes to it by reference, so it has to be declared before the wait and
    // outlast the closing.
    MiniAdminService::EmamInput input;
    // Connected before exec() so that the closing cannot be missed. The texts are read in the
    // signal because the inputs belong to the overlay and should not be relied on after it has
    // closed.
    connect(overlay, &ModalOverlay::closed, this,
            [&input, name, phone, password, city, area, masjid, map, trusted](bool ok) {
                // The values are matched by position, so their order has to follow the members of
                // EmamInput. Outer spaces are cut, " Amman " becoming "Amman", except in the
                // password, where a space may be meant.
                if (ok)
                    input = {name->text().trimmed(), phone->text().trimmed(), password->text(),
                             city->text().trimmed(), area->text().trimmed(),  masjid->text().trimmed(),
                             map->text().trimmed(),  trusted->isChecked()};
                // Runs on cancel as well as on save, after the text has been taken over.
                password->clear();
            });
    auto answer = overlay->exec();
    const bool yes = co_await std::move(answer);
    // On cancel the input was never filled, and without the tab there is no service to call, so
    // nothing is sent.
    if (!yes || !self)
        co_return;
    // Wrapping both calls gives the two branches one type, which the conditional needs. An edit
    // sends what editFields() makes of the input, a new account the input itself.
    QCoro::Task<> request =
        emam ? dropRecord(m_service.updateEmam(emam->id, MiniAdminService::editFields(input)))
             : dropRecord(m_service.createEmam(input));
    // Has to stay after the request is built, which reads these fields.
    input = {}; // what was typed is not kept
    auto run = change(std::move(request));
    co_await std::move(run);
}

QWidget *EmamsTab::card(const MiniEmam &emam) {
    const ColorScheme &c = Kit::theme(this).scheme;
    auto *card = Kit::card(nullptr, QStringLiteral("emamCard"));
    card->setProperty("emamId", emam.id);
    auto *h = new QHBoxLayout(card);
    h->setContentsMargins(12, 10, 6, 10);
    h->setSpacing(10);
    // Read once and used for the avatar's tone, glyph and name, the details text and the menu, so
    // the parts of a card cannot disagree.
    const bool blocked = emam.blocked();
    auto *avatar = new Avatar(QString(), blocked ? Kit::Role::Error : Kit::Role::Primary, 40, card);
    avatar->setGlyph(blocked ? Fa::Ban : Fa::Microphone);
    avatar->setObjectName(blocked ? QStringLiteral("blockedAvatar") : QStringLiteral("avatar"));
    h->addWidget(avatar);
    auto *v = new QVBoxLayout;
    v->setSpacing(2);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    auto *n = Kit::textLabel(emam.name, Kit::TextStyle::Subtitle, Kit::Role::OnSurface, card);
    n->setObjectName(QStringLiteral("emamName"));
    // Kept on one line so that the mark added next stands beside the name.
    n->setWordWrap(false);
    nameRow->addWidget(n);
    if (emam.trusted) {
        auto *mark = Fa::label(Fa::CheckCircle, c.primary, 14, card);
        mark->setObjectName(QStringLiteral("verifiedMark"));
        nameRow->addWidget(mark);
    }
    // Takes the rest of the row; without it name and mark could be spread apart on a wide card.
    nameRow->addStretch();
    v->addLayout(nameRow);
    // Stays unset for an active imam, and joined() leaves it out. A blocked one with phone and
    // city but no masjid gets three parts: phone · city · Blocked.
    std::optional<QString> blockedText;
    if (blocked)
        blockedText = l10n::tr(QStringLiteral("موقوف"), QStringLiteral("Blocked"));
    const QString details =
        AdminLists::joined({AdminLists::isolated(emam.phone), emam.city, emam.masjid, blockedText});
    if (!details.isEmpty()) {
        auto *d = Kit::textLabel(details, Kit::TextStyle::Caption, Kit::Role::Muted, card);
        d->setObjectName(QStringLiteral("emamDetails"));
        v->addWidget(d);
    }
    h->addLayout(v, 1);
    QMenu *menu = AdminLists::cardMenu(card, h, QStringLiteral("emamMenu"), Kit::muted(this));
    // The menu action holds its own copy of the record, as it is triggered after this function has
    // returned.
    connect(menu->addAction(l10n::tr(QStringLiteral("تعديل"), QStringLiteral("Edit"))), &QAction::triggered,
            this, [this, emam] { StartupRunner::detach(_editDialog(emam)); });
    // A blocked imam cannot be unblocked from here.
    if (!blocked)
        connect(menu->addAction(l10n::tr(QStringLiteral("إيقاف"), QStringLiteral("Block"))),
                &QAction::triggered, this, [this, emam] { StartupRunner::detach(_block(emam)); });
    return card;
}

// The approvals tab.

ApprovalsTab::ApprovalsTab(MiniAdminService &service, QWidget *parent)
    : QWidget(parent), m_service(service), m_list(this, [this](const MiniJanazah &n) { return card(n); }) {
    setObjectName(QStringLiteral("approvalsTab"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(16, 10, 16, 0);
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    // The first of each pair is the key given to the service, the second the button's text. The
    // order must match the list in styleSegments(), which finds the buttons by position.
    const std::pair<QString, QString> choices[] = {
        {QStringLiteral("pending"), l10n::tr(QStringLiteral("معلّقة"), QStringLiteral("Pending"))},
        {QStringLiteral("approved"), l10n::tr(QStringLiteral("موافَق عليها"), QStringLiteral("Approved"))},
        {QStringLiteral("all"), l10n::tr(QStringLiteral("الكل"), QStringLiteral("All"))},
    };
    for (const auto &[filter, label] : choices) {
        auto *b = segmentButton(this, label, QStringLiteral("segment_") + filter);
        // The handler keeps this copy of the key; the array it comes from ends with the
        // constructor.
        const QString f = filter;
        connect(b, &QPushButton::clicked, this, [this, f] { setFilter(f); });
        segments->addWidget(b, 1);
        m_segments << b;
    }
    v->addWidget(AdminLists::overList(segments, this));
    v->addWidget(m_list.makeBody(
                     AdminLists::listLook(
                         l10n::tr(QStringLiteral("لا إعلانات هنا."), QStringLiteral("Nothing here.")), false),
                     [this] { StartupRunner::detach(_load()); }),
                 1);
    // The segments get their marks from here, so what is marked follows the list being shown and
    // not the click itself.
    m_list.shown = [this] { styleSegments(); };
    StartupRunner::detach(_load());
}

QString ApprovalsTab::emamLine(const MiniJanazah &notice) {
    QString line = l10n::tr(QStringLiteral("المؤذن: "), QStringLiteral("Emam: ")) +
                   notice.emamName.value_or(l10n::tr(QStringLiteral("؟"), QStringLiteral("?")));
    // The result is dereferenced without a test, so isolated() has to answer a value for a present
    // one. Without a phone the brackets are left out too, giving just "Emam: " and the name, or
    // "?" for a missing name.
    if (notice.emamPhone)
        line += QStringLiteral(" (") + *AdminLists::isolated(notice.emamPhone) + QLatin1Char(')');
    return line;
}

// There is no early return for an unchanged filter. Clicking the selected segment reloads the
// list, and the click has unchecked that button, so the styling that follows is needed to check it
// again.
void ApprovalsTab::setFilter(const QString &filter) {
    m_filter = filter;
    StartupRunner::detach(_load());
}

// Reads the filter at the time of the call, so the reload after a decision stays on the chosen
// segment.
QCoro::Task<> ApprovalsTab::_load() {
    return m_list.load(m_service.janazahs(m_filter));
}

// The conditional evaluates one branch, so a single request is made: approve or reject. The reload
// follows through the callback, and the card is not changed here.
QCoro::Task<> ApprovalsTab::_decide(MiniJanazah notice, bool approve) {
    return Kit::runChange(this,
                          approve ? m_service.approveJanazah(notice.id) : m_service.rejectJanazah(notice.id),
                          [this] { return _load(); });
}

QWidget *ApprovalsTab::card(const MiniJanazah &notice) {
    const ColorScheme &c = Kit::theme(this).scheme;
    auto *card = Kit::card(nullptr, QStringLiteral("noticeCard"));
    card->setProperty("noticeId", notice.id);
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(16, 12, 16, 10);
    v->setSpacing(4);
    auto *name = Kit::textLabel(notice.deceasedName, Kit::TextStyle::Title, Kit::Role::OnSurface, card);
    name->setObjectName(QStringLiteral("deceasedName"));
    v->addWidget(name);
    // The slot travels as its key ("asr"): shown by its prayer's name.
    std::optional<QString> slot = notice.prayerSlot;
    // A key without a known prayer name is shown as it came, and a missing slot stays missing. A
    // known one goes through its Arabic name to the label in the current language.
    if (slot)
        if (const auto arabic = JanazahSlots::arabicName(*slot))
            slot = l10n::prayerNameLabel(*arabic);
    // The digits are put in the current language's form. A missing date stays missing, so joined()
    // adds no separator for it.
    const std::optional<QString> date =
        notice.prayerDate ? std::optional<QString>(l10n::digits(*notice.prayerDate)) : std::nullopt;
    const QString place = AdminLists::joined({notice.masjid, notice.area, notice.city, slot, date});
    if (!place.isEmpty())
        v->addWidget(Kit::textLabel(place, Kit::TextStyle::Small, Kit::Role::OnSurface, card));
    auto *emam = Kit::textLabel(emamLine(notice), Kit::TextStyle::Caption, Kit::Role::Muted, card);
    emam->setObjectName(QStringLiteral("emamLine"));
    v->addWidget(emam);
    auto *row = new QHBoxLayout;
    row->addStretch();
    // A pending notice gets the two decision buttons; others get a chip with their outcome, so no
    // decision is offered for them.
    if (notice.status == QLatin1String("pending")) {
        auto *reject = Kit::button(card, l10n::tr(QStringLiteral("رفض"), QStringLiteral("Reject")), false);
        reject->setObjectName(QStringLiteral("rejectButton"));
        // Kit::button() answers the general button type, so the error tone is set if the object is
        // in fact an ActionButton; otherwise the button keeps its usual look.
        if (auto *kit = qobject_cast<ActionButton *>(reject))
            kit->setTone(Kit::Role::Error);
        connect(reject, &QPushButton::clicked, this,
                [this, notice] { StartupRunner::detach(_decide(notice, false)); });
        auto *approve = Kit::button(card, l10n::tr(QStringLiteral("موافقة"), QStringLiteral("Approve")));
        approve->setObjectName(QStringLiteral("approveButton"));
        connect(approve, &QPushButton::clicked, this,
                [this, notice] { StartupRunner::detach(_decide(notice, true)); });
        row->addWidget(reject);
        row->addWidget(approve);
    } else {
        // Just "approved" counts as published. Whatever else gets here, with "pending" already
        // taken, is shown as rejected, so a new status would need its own case.
        const bool published = notice.status == QLatin1String("approved");
        auto *chip = new QLabel(published ? l10n::tr(QStringLiteral("منشورة"), QStringLiteral("Published"))
                                          : l10n::tr(QStringLiteral("مرفوضة"), QStringLiteral("Rejected")),
                                card);
        Kit::setBadge(chip, published ? Kit::Role::Primary : Kit::Role::Error);
        chip->setObjectName(QStringLiteral("statusChip"));
        row->addWidget(chip);
    }
    v->addLayout(row);
    return card;
}

// The filter at position i belongs to button i. With "approved" chosen, button 1 is checked, the
// others are unchecked and 1 is passed on. A filter outside the list checks none and leaves -1. A
// fourth segment needs a fourth entry here, or the loop reads past the array.
void ApprovalsTab::styleSegments() {
    static const char *filters[] = {"pending", "approved", "all"};
    int selected = -1;
    for (int i = 0; i < m_segments.size(); ++i) {
        const bool on = m_filter == QLatin1String(filters[i]);
        m_segments[i]->setChecked(on);
        if (on)
            selected = i;
    }
    TabRow::mark(m_segments, selected);
}

// The panel.

MiniAdminScreen::MiniAdminScreen(AuthService &auth, QWidget *parent)
    : QWidget(parent), m_service(auth.api()) {
    setObjectName(QStringLiteral("miniAdminPanel"));
    setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    m_tabs = new TabRow(
        {{QStringLiteral("tab_emams"), l10n::tr(QStringLiteral("مؤذنيّ"), QStringLiteral("My emams"))},
         {QStringLiteral("tab_approvals"),
          l10n::tr(QStringLiteral("الموافقات"), QStringLiteral("Approvals"))}},
        this);
    connect(m_tabs, &TabRow::tabClicked, this, &MiniAdminScreen::selectTab);
    v->addWidget(m_tabs);
    auto *body = new QWidget(this);
    m_stack = new QStackedLayout(body);
    m_emams = new EmamsTab(m_service, body);
    m_approvals = new ApprovalsTab(m_service, body);
    // Page 0 is the imams and page 1 the approvals, the same order as in the tab row, because
    // selectTab() uses one number for both.
    m_stack->addWidget(m_emams);
    m_stack->addWidget(m_approvals);
    v->addWidget(body, 1);
    // Sets the tab row alone. The stack shows the first page added by itself, so m_tab has to
    // start at 0 for the two to agree.
    m_tabs->setSelected(m_tab);
}

// Ignores numbers outside the two tabs, such as -1 or 2, and the tab already open. No load is
// started, so a tab keeps its list and, for the approvals, its filter.
void MiniAdminScreen::selectTab(int tab) {
    if (tab < 0 || tab > 1 || tab == m_tab)
        return;
    m_tab = tab;
    m_stack->setCurrentIndex(tab);
    m_tabs->setSelected(m_tab);
}
