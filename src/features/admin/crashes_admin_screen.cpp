#include "crashes_admin_screen.h"

#include "admin_common.h"
#include "app_scope.h"
#include "app_theme.h"
#include "auth_service.h"
#include "elided_label.h"
#include "kit_helpers.h"
#include "l10n.h"
#include "modal_overlay.h"
#include "shell_style.h"
#include "startup_runner.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
constexpr char16_t kCheckCircle = 0xf058, kUndo = 0xf0e2, kCopy = 0xf0c5;
const QColor kRed(0xC6, 0x28, 0x28), kGreen(0x2E, 0x7D, 0x32);

// A card that opens something when clicked anywhere but on its buttons.
class ClickCard : public QFrame {
  public:
    std::function<void()> onClick;
    using QFrame::QFrame;

  protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onClick)
            onClick();
        QFrame::mouseReleaseEvent(e);
    }
};
} // namespace

QString CrashesAdminScreen::title() {
    return l10n::tr(QStringLiteral("الأعطال"), QStringLiteral("Crashes"));
}

QString CrashesAdminScreen::crashTitle(const AdminCrash &crash) {
    if (crash.message)
        return *crash.message;
    if (crash.errorKind)
        return *crash.errorKind;
    return QStringLiteral("؟");
}

QString CrashesAdminScreen::subtitle(const AdminCrash &crash) {
    std::optional<QString> version;
    if (crash.appVersion)
        version = QStringLiteral("v") + *crash.appVersion;
    return AdminUi::joined({crash.location, crash.platform, version, crash.lastSeen});
}

CrashesAdminScreen::CrashesAdminScreen(AuthService &auth, QWidget *parent)
    : QWidget(parent), m_service(auth.api()) {
    setObjectName(QStringLiteral("crashesAdmin"));
    setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(16, 6, 16, 0);
    bar->addStretch();
    m_switch = AdminUi::switchBox(this, l10n::tr(QStringLiteral("المحلولة"), QStringLiteral("Resolved")),
                                  QStringLiteral("resolvedSwitch"));
    connect(m_switch, &QCheckBox::toggled, this, &CrashesAdminScreen::setShowResolved);
    bar->addWidget(m_switch);
    v->addLayout(bar);
    m_body = new AdminListView(
        l10n::tr(QStringLiteral("لا أعطال — الحمد لله."), QStringLiteral("No crashes — alhamdulillah.")),
        [this] { StartupRunner::detach(_load()); }, this);
    v->addWidget(m_body, 1);
    StartupRunner::detach(_load());
}

void CrashesAdminScreen::setShowResolved(bool on) {
    if (on == m_showResolved)
        return;
    m_showResolved = on;
    m_switch->setChecked(on);
    StartupRunner::detach(_load());
}

QCoro::Task<> CrashesAdminScreen::_load() {
    QPointer<CrashesAdminScreen> self(this);
    const int generation = ++m_generation;
    m_crashes.reset();
    m_error.reset();
    rebuild();
    std::optional<QList<AdminCrash>> list;
    std::exception_ptr failure;
    try {
        // Off: only unresolved groups; on: all of them.
        auto request = m_service.crashes(m_showResolved ? std::nullopt : std::optional<bool>(false));
        list = co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    // An older load's answer (the switch turned since) is dropped.
    if (!self || generation != m_generation)
        co_return;
    if (list)
        m_crashes = std::move(list);
    else
        m_error = AdminUi::failureText(failure);
    rebuild();
}

QCoro::Task<> CrashesAdminScreen::_toggle(AdminCrash crash) {
    QPointer<CrashesAdminScreen> self(this);
    std::exception_ptr failure;
    try {
        auto request = m_service.setCrashResolved(crash.id, !crash.resolved);
        co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        showSnackBar(this, AdminUi::failureText(failure));
        co_return;
    }
    auto reload = _load();
    co_await std::move(reload);
}

QWidget *CrashesAdminScreen::card(const AdminCrash &crash) {
    auto *card = new ClickCard;
    card->setObjectName(QStringLiteral("crashCard"));
    card->setProperty("crashId", crash.id);
    card->setCursor(Qt::PointingHandCursor);
    card->setStyleSheet(QStringLiteral("#crashCard{background:%1;border-radius:14px;border:1px solid %2;}")
                            .arg(ShellStyle::cardColor(this).name(),
                                 ShellStyle::css(ShellStyle::theme(this).scheme.outlineVariant)));
    card->onClick = [this, crash] { _showDetails(crash); };
    auto *h = new QHBoxLayout(card);
    h->setContentsMargins(12, 10, 8, 10);
    h->setSpacing(12);
    const QColor tint = crash.resolved ? kGreen : kRed;
    auto *circle = new QLabel(QString::number(crash.occurrences), card);
    circle->setObjectName(QStringLiteral("occurrences"));
    circle->setProperty("resolvedTint", crash.resolved);
    circle->setAlignment(Qt::AlignCenter);
    circle->setFixedSize(40, 40);
    QColor bg = tint;
    bg.setAlphaF(0.15);
    circle->setStyleSheet(
        fontCss(this, 14, 800) +
        QStringLiteral("background:%1;color:%2;border-radius:20px;").arg(ShellStyle::css(bg), tint.name()));
    h->addWidget(circle, 0, Qt::AlignTop);
    auto *v = new QVBoxLayout;
    v->setSpacing(2);
    auto *t = new QLabel(crashTitle(crash), card);
    t->setTextFormat(Qt::PlainText); // the report's own words
    t->setObjectName(QStringLiteral("crashTitle"));
    t->setWordWrap(true);
    t->setMaximumHeight(QFontMetrics(t->font()).lineSpacing() * 2 + 12); // two lines at most
    t->setStyleSheet(fontCss(this, 14, 700) + QStringLiteral("color:%1;").arg(Kit::text(this).name()));
    v->addWidget(t);
    const QString sub = subtitle(crash);
    if (!sub.isEmpty()) {
        auto *s = new ElidedLabel(sub, card);
        s->setObjectName(QStringLiteral("crashSubtitle"));
        s->setStyleSheet(fontCss(this, 12) + QStringLiteral("color:%1;").arg(Kit::muted(this).name()));
        v->addWidget(s);
    }
    h->addLayout(v, 1);
    auto *button = new QPushButton(card);
    button->setObjectName(QStringLiteral("toggleButton"));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(
        Fa::icon(crash.resolved ? kUndo : kCheckCircle, crash.resolved ? QColor(Qt::gray) : kGreen, 22));
    button->setIconSize(QSize(22, 22));
    button->setToolTip(crash.resolved ? l10n::tr(QStringLiteral("إعادة فتح"), QStringLiteral("Reopen"))
                                      : l10n::tr(QStringLiteral("محلول"), QStringLiteral("Resolved")));
    connect(button, &QPushButton::clicked, this, [this, crash] { StartupRunner::detach(_toggle(crash)); });
    h->addWidget(button);
    return card;
}

void CrashesAdminScreen::rebuild() {
    if (m_error) {
        m_body->showError(*m_error);
    } else if (!m_crashes) {
        m_body->showBusy();
    } else {
        QList<QWidget *> cards;
        for (const AdminCrash &c : std::as_const(*m_crashes))
            cards << card(c);
        m_body->showItems(cards);
    }
}

void CrashesAdminScreen::_showDetails(const AdminCrash &crash) {
    auto *overlay = new ModalOverlay(this);
    overlay->setObjectName(QStringLiteral("crashDetailsOverlay"));
    auto *sheet = new CrashDetailsSheet(crash, overlay->card());
    QWidget *win = window();
    overlay->card()->setMinimumWidth(std::min(720, win->width() - 32));
    // Opens at 70 % of the window's height; the stack scrolls inside.
    overlay->card()->setFixedHeight(std::max(240, int(win->height() * 0.7)));
    overlay->cardLayout()->addWidget(sheet);
    StartupRunner::detach([](ModalOverlay *o) -> QCoro::Task<> { co_await o->exec(); }(overlay));
}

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
    add("الإصدار", "Version",
        crash.appVersion ? std::optional<QString>(QStringLiteral("v") + *crash.appVersion) : std::nullopt);
    add("التكرار", "Occurrences", QString::number(crash.occurrences));
    add("أول ظهور", "First seen", crash.firstSeen);
    add("آخر ظهور", "Last seen", crash.lastSeen);
    return out;
}

CrashDetailsSheet::CrashDetailsSheet(const AdminCrash &crash, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("crashDetails"));
    setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    const ColorScheme &c = ShellStyle::theme(this).scheme;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *handle = new QFrame(this);
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(
        QStringLiteral("background:%1;border-radius:2px;").arg(ShellStyle::css(c.outlineVariant)));
    outer->addWidget(handle, 0, Qt::AlignHCenter);
    QVBoxLayout *v = nullptr;
    auto *scroll = Kit::scrollColumn(this, &v, 900);
    outer->addWidget(scroll, 1);
    auto *title =
        Kit::label(this, CrashesAdminScreen::crashTitle(crash), 17, 800, Kit::text(this));
    title->setObjectName(QStringLiteral("detailsTitle"));
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->addWidget(title);
    for (const QString &line : detailLines(crash)) {
        auto *l = Kit::label(this, line, 13, 500, Kit::text(this));
        l->setObjectName(QStringLiteral("detailLine"));
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        v->addWidget(l);
    }
    if (crash.sampleStack && !crash.sampleStack->isEmpty()) {
        const QString stack = *crash.sampleStack;
        auto *head = new QHBoxLayout;
        head->addWidget(
            Kit::label(this, l10n::tr(QStringLiteral("المكدّس (Stack)"), QStringLiteral("Stack trace")),
                             15, 700, Kit::text(this)),
            1);
        auto *copy = new QPushButton(this);
        copy->setObjectName(QStringLiteral("copyStack"));
        copy->setFlat(true);
        copy->setCursor(Qt::PointingHandCursor);
        copy->setIcon(Fa::icon(kCopy, c.primary, 18));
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
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setStyleSheet(
            QStringLiteral(
                "font-family:monospace;font-size:12px;color:%1;background:%2;border-radius:8px;padding:10px;")
                .arg(c.onSurface.name(), ShellStyle::css(c.surfaceContainerHigh)));
        v->addWidget(text);
    }
    v->addStretch();
}
