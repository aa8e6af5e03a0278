/*
 * Shows crash groups as a list of cards, and one group in full in a sheet over the screen. The
 * constructor, the switch and the list's own reload all go through _load(), which hands the
 * service's request to the list helper; that helper calls back into card() for the widgets. A
 * card's button sends a change and then reloads, so the screen keeps no edited copy of a record.
 * The details sheet is filled once from the record it is given and makes no request.
 */
#include "features/admin/crashes_admin_screen.h"

#include "widgets/card.h"

#include "core/app/startup_runner.h"
#include "core/auth/auth_service.h"
#include "core/l10n/l10n.h"
#include "core/theme/app_theme.h"
#include "features/admin/admin_lists.h"
#include "widgets/app_scope.h"
#include "widgets/elided_label.h"
#include "widgets/glyph_icons.h"
#include "widgets/kit_helpers.h"
#include "widgets/modal_overlay.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A card that opens something when clicked anywhere but on its buttons.

} // namespace

QString CrashesAdminScreen::title() {
    return l10n::tr(QStringLiteral("الأعطال"), QStringLiteral("Crashes"));
}

// Tests whether a value is present, not what it holds: the next choice is reached when the one
// before is missing. The details sheet takes its heading from here too, so card and sheet agree.
QString CrashesAdminScreen::crashTitle(const AdminCrash &crash) {
    if (crash.message)
        return *crash.message;
    if (crash.errorKind)
        return *crash.errorKind;
    return QStringLiteral("؟");
}

// The "v" is added before joining and just for a version that exists, so a group without one shows
// no lone "v". Location "main.cpp", no platform, version "1.2.0" and last seen "Monday" give
// "main.cpp · v1.2.0 · Monday".
QString CrashesAdminScreen::subtitle(const AdminCrash &crash) {
    std::optional<QString> version;
    if (crash.appVersion)
        version = QStringLiteral("v") + *crash.appVersion;
    return AdminLists::joined({crash.location, crash.platform, version, crash.lastSeen});
}

CrashesAdminScreen::CrashesAdminScreen(AuthService &auth, QWidget *parent)
    : QWidget(parent), m_service(auth.api()), m_list(this, [this](const AdminCrash &c) { return card(c); }) {
    setObjectName(QStringLiteral("crashesAdmin"));
    setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    m_switch =
        AdminLists::switchOverList(v, this, l10n::tr(QStringLiteral("المحلولة"), QStringLiteral("Resolved")),
                                   QStringLiteral("resolvedSwitch"));
    connect(m_switch, &QCheckBox::toggled, this, &CrashesAdminScreen::setShowResolved);
    v->addWidget(
        m_list.makeBody(AdminLists::listLook(l10n::tr(QStringLiteral("لا أعطال — الحمد لله."),
                                                      QStringLiteral("No crashes — alhamdulillah."))),
                        [this] { StartupRunner::detach(_load()); }),
        1);
    // Started last, when the switch and the list's body already exist. Nothing awaits a
    // constructor's work, hence the detached task.
    StartupRunner::detach(_load());
}

// Reached from the switch and from code alike. With the switch off, setShowResolved(true) stores
// true and checks the switch; its toggled signal then calls back in here with true, which equals
// the stored value and returns. One change therefore starts one load.
void CrashesAdminScreen::setShowResolved(bool on) {
    if (on == m_showResolved)
        return;
    // Must come before setChecked(): the nested call compares against this field, and with the old
    // value it would not stop at the test above.
    m_showResolved = on;
    m_switch->setChecked(on);
    StartupRunner::detach(_load());
}

// Not a coroutine itself: it returns the list's task for the caller to await or detach. The
// switch's state is read at the time of the call, so a reload after a change keeps the chosen
// view.
QCoro::Task<> CrashesAdminScreen::_load() {
    // Off: only unresolved groups; on: all of them.
    const std::optional<bool> resolved = m_showResolved ? std::nullopt : std::optional<bool>(false);
    return m_list.load(m_service.crashes(resolved));
}

// Sends the opposite of the state the card was built with: an open group (false) is sent as true.
// The crash is taken by value, and the card's new look comes from the reload, not from changing
// the record here.
QCoro::Task<> CrashesAdminScreen::_toggle(AdminCrash crash) {
    return Kit::runChange(this, m_service.setCrashResolved(crash.id, !crash.resolved),
                          [this] { return _load(); });
}

// Builds one card for the list. It has no parent yet, so the caller has to place it or own it.
QWidget *CrashesAdminScreen::card(const AdminCrash &crash) {
    auto *card = new Card;
    card->setObjectName(QStringLiteral("crashCard"));
    card->setProperty("crashId", crash.id);
    card->setRadius(14);
    card->setTappable(true);
    // The handler keeps a copy of the crash, because the reference passed in need not outlive this
    // call while the click comes later.
    connect(card, &Card::clicked, this, [this, crash] { _showDetails(crash); });
    auto *h = new QHBoxLayout(card);
    h->setContentsMargins(12, 10, 8, 10);
    h->setSpacing(12);
    auto *circle = new Avatar(l10n::number(crash.occurrences),
                              crash.resolved ? Kit::Role::Success : Kit::Role::Error, 40, card);
    circle->setObjectName(QStringLiteral("occurrences"));
    circle->setProperty("resolvedTint", crash.resolved);
    h->addWidget(circle, 0, Qt::AlignTop);
    auto *v = new QVBoxLayout;
    v->setSpacing(2);
    // The report's own words, two lines at most.
    auto *t = new ElidedLabel(QString(), card);
    Kit::styleLabel(t, Kit::TextStyle::BodyStrong);
    t->setMaxLines(2);
    t->setFullText(crashTitle(crash));
    t->setObjectName(QStringLiteral("crashTitle"));
    // A crash's words, platform and version are shown as the device reported them.
    Kit::markData(t);
    v->addWidget(t);
    const QString sub = subtitle(crash);
    // Without a subtitle no label is made, so the column has no empty line or extra spacing.
    if (!sub.isEmpty()) {
        auto *s = new ElidedLabel(sub, card);
        s->setObjectName(QStringLiteral("crashSubtitle"));
        Kit::markData(s);
        Kit::setTextStyle(s, Kit::TextStyle::Caption);
        Kit::setTone(s, Kit::Role::Muted);
        v->addWidget(s);
    }
    h->addLayout(v, 1);
    // Icon, tone and tooltip tell what a click will do, not the present state: a resolved group
    // offers "Reopen", an open one "Resolved". The present state is carried by the circle's tone.
    auto *button = new IconButton(crash.resolved ? Fa::Undo : Fa::CheckCircle,
                                  crash.resolved ? Kit::Role::Muted : Kit::Role::Success, card, 22);
    button->setObjectName(QStringLiteral("toggleButton"));
    button->setToolTip(crash.resolved ? l10n::tr(QStringLiteral("إعادة فتح"), QStringLiteral("Reopen"))
                                      : l10n::tr(QStringLiteral("محلول"), QStringLiteral("Resolved")));
    connect(button, &QPushButton::clicked, this, [this, crash] { StartupRunner::detach(_toggle(crash)); });
    h->addWidget(button);
    return card;
}

// The sheet is a child of the overlay's card and goes with it. The crash is used just while the
// sheet is being built.
void CrashesAdminScreen::_showDetails(const AdminCrash &crash) {
    auto *overlay = new ModalOverlay(this);
    overlay->setObjectName(QStringLiteral("crashDetailsOverlay"));
    auto *sheet = new CrashDetailsSheet(crash, overlay->card());
    QWidget *win = window();
    // Wide on a wide window, at 70 % of its height; the stack scrolls
    // inside. Sized through its content, so the sheet stays centred.
    overlay->setMaxPanelWidth(760);
    // A 1000 × 800 window gives a minimum width of min(712, 920) = 712 and a height of 560 - 48 =
    // 512. At 600 × 300 the width is 520, and the height would be 162, so the floor of 200
    // applies.
    sheet->setMinimumWidth(std::min(712, win->width() - 80));
    sheet->setFixedHeight(std::max(200, int(win->height() * 0.7) - 48));
    overlay->cardLayout()->addWidget(sheet);
    // The overlay is passed as a parameter and not captured: a coroutine copies its parameters
    // into its frame, while captures live in the lambda object, which is gone at the end of this
    // statement. The dialog's answer is not used.
    StartupRunner::detach([](ModalOverlay *o) -> QCoro::Task<> { co_await o->exec(); }(overlay));
}

// The order of the calls is the order of the lines. A missing value adds no line, so the number of
// lines varies from group to group.
QStringList CrashDetailsSheet::detailLines(const AdminCrash &crash) {
    QStringList out;
    auto add = [&](const char *ar, const char *en, const std::optional<QString> &value) {
        if (value)
            out << l10n::tr(ar, en) + QStringLiteral(": ") + *value;
    };
    add("النوع", "Kind", crash.errorKind);
    add("الموقع", "Location", crash.location);
    add("المنصة", "Platform", crash.platform);
    add("نظام التشغيل", "OS", crash.osVersion);
    add("الجهاز", "Device", crash.deviceModel);
    // The prefix is added inside the condition so that a missing version stays missing and is
    // skipped by add().
    add("الإصدار", "Version",
        crash.appVersion ? std::optional<QString>(QStringLiteral("v") + *crash.appVersion) : std::nullopt);
    // The count is a plain value and becomes a filled optional here, so this line is there for any
    // crash.
    add("التكرار", "Occurrences", l10n::number(crash.occurrences));
    add("أول ظهور", "First seen", crash.firstSeen);
    add("آخر ظهور", "Last seen", crash.lastSeen);
    return out;
}

CrashDetailsSheet::CrashDetailsSheet(const AdminCrash &crash, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("crashDetails"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Filled in by scrollColumn() with the layout that scrolls. Rows go into this one; the outer
    // layout holds just the scroll area.
    QVBoxLayout *v = nullptr;
    auto *scroll = Kit::scrollColumn(this, &v, 900);
    outer->addWidget(scroll, 1);
    auto *title = Kit::textLabel(CrashesAdminScreen::crashTitle(crash), Kit::TextStyle::Title,
                                 Kit::Role::OnSurface, this);
    title->setObjectName(QStringLiteral("detailsTitle"));
    Kit::markData(title);
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->addWidget(title);
    for (const QString &line : detailLines(crash)) {
        auto *l = Kit::textLabel(line, Kit::TextStyle::Small, Kit::Role::OnSurface, this);
        l->setObjectName(QStringLiteral("detailLine"));
        Kit::markData(l);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        v->addWidget(l);
    }
    // A missing stack and an empty one are treated alike: heading, copy button and box are left
    // out together.
    if (crash.sampleStack && !crash.sampleStack->isEmpty()) {
        // A copy for the button's handler, which runs long after the constructor's reference may
        // have ended.
        const QString stack = *crash.sampleStack;
        auto *head = new QHBoxLayout;
        head->addWidget(
            Kit::textLabel(l10n::tr(QStringLiteral("المكدّس (Stack)"), QStringLiteral("Stack trace")),
                           Kit::TextStyle::Subtitle, Kit::Role::OnSurface, this),
            1);
        auto *copy = new QPushButton(this);
        copy->setObjectName(QStringLiteral("copyStack"));
        copy->setFlat(true);
        copy->setCursor(Qt::PointingHandCursor);
        copy->setIcon(Fa::icon(Fa::FilesOutline, Kit::color(Kit::Role::Primary, this), 18));
        copy->setToolTip(l10n::tr(QStringLiteral("نسخ"), QStringLiteral("Copy")));
        connect(copy, &QPushButton::clicked, this, [this, stack] {
            QApplication::clipboard()->setText(stack);
            showSnackBar(this, l10n::tr(QStringLiteral("نُسخ المكدّس."), QStringLiteral("Stack copied.")));
        });
        head->addWidget(copy);
        v->addSpacing(8);
        v->addLayout(head);
        auto *text = new QLabel(stack, this);
        text->setObjectName(QStringLiteral("stackText"));
        text->setLayoutDirection(Qt::LeftToRight); // a stack reads left to right in both languages
        text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Left to itself a QLabel guesses the format, and a stack with parts in angle brackets
        // could be drawn as markup and lose text.
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // The fixed-width font gets the caption size times the text scale, so it follows the
        // user's scaling: 12 px at 1.25 gives 15.
        mono.setPixelSize(qRound(Kit::pixelSize(Kit::TextStyle::Caption) * Kit::textScale(this)));
        text->setFont(mono);
        Kit::setTone(text, Kit::Role::OnSurface);
        auto *box = new Card(this);
        box->setRadius(8);
        box->column()->setContentsMargins(10, 10, 10, 10);
        box->column()->addWidget(text);
        v->addWidget(box);
    }
    // Takes the spare height, which keeps a short set of lines together at the top.
    v->addStretch();
}
