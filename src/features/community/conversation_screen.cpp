#include "features/community/conversation_screen.h"

#include "widgets/action_button.h"
#include "widgets/card.h"
#include "widgets/kit_helpers.h"
#include "widgets/layout_clear.h"

#include "core/api/api_exception.h"
#include "core/app/startup_runner.h"
#include "core/auth/auth_service.h"
#include "core/l10n/l10n.h"
#include "core/theme/app_theme.h"
#include "widgets/app_scope.h"
#include "widgets/busy_indicator.h"
#include "widgets/elided_label.h"
#include "widgets/glyph_icons.h"
#include "widgets/kit_helpers.h"
#include "widgets/kit_style.h"
#include "widgets/modal_overlay.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {
constexpr int kInputLimit = 2000;
} // namespace

ConversationScreen::ConversationScreen(AuthService &auth, qint64 threadId, bool asAdmin, QString title,
                                       std::optional<QString> subtitle, QWidget *parent)
    : QWidget(parent), m_auth(auth), m_service(&auth.api()), m_threadId(threadId), m_asAdmin(asAdmin) {
    setObjectName(QStringLiteral("conversation"));
    setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    setAutoFillBackground(true); // the theme's surface
    const ColorScheme &c = Kit::theme(this).scheme;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Header: back, avatar, title and the optional second line.
    auto *header = new QFrame(this);
    header->setObjectName(QStringLiteral("conversationHeader"));
    Kit::setBrandPanel(header, 0);
    auto *hrow = new QHBoxLayout(header);
    hrow->setContentsMargins(8, 10, 16, 10);
    hrow->setSpacing(10);
    auto *back =
        new IconButton(l10n::isArabic() ? Fa::ArrowRight : Fa::ArrowLeft, Kit::Role::OnPrimary, header);
    back->setObjectName(QStringLiteral("backButton"));
    back->setToolTip(l10n::tr(QStringLiteral("رجوع"), QStringLiteral("Back")));
    connect(back, &QPushButton::clicked, this, [this] { Kit::closePage(this); });
    hrow->addWidget(back);
    auto *avatar = new Avatar(QString(), Kit::Role::OnPrimary, 40, header);
    avatar->setGlyph(Fa::Headphones);
    hrow->addWidget(avatar);
    auto *names = new QVBoxLayout;
    names->setSpacing(0);
    const QColor onBrand = Kit::color(Kit::Role::OnPrimary, header);
    auto *titleLabel = Kit::textLabel(title, Kit::TextStyle::Title, Kit::Role::OnPrimary, header);
    titleLabel->setObjectName(QStringLiteral("conversationTitle"));
    titleLabel->setWordWrap(false);
    names->addWidget(titleLabel);
    if (subtitle && !subtitle->isEmpty()) {
        auto *sub = Kit::textLabel(*subtitle, Kit::TextStyle::Small, Kit::Role::OnPrimary, header);
        Kit::setDataColor(sub, Kit::alpha(onBrand, 0.82));
        sub->setObjectName(QStringLiteral("conversationSubtitle"));
        sub->setWordWrap(false);
        names->addWidget(sub);
    }
    hrow->addLayout(names, 1);
    outer->addWidget(header);

    // Body by state.
    auto *body = new QWidget(this);
    m_stack = new QStackedLayout(body);
    m_busyView = BusyIndicator::centred(body);
    m_errorView = new QWidget(body);
    m_errorView->setObjectName(QStringLiteral("errorView"));
    {
        auto *v = new QVBoxLayout(m_errorView);
        v->addStretch();
        v->addWidget(Fa::label(Fa::Cloud, Kit::muted(this), 56, m_errorView), 0, Qt::AlignHCenter);
        auto *t = Kit::textLabel(l10n::networkErrorText(), Kit::TextStyle::Subtitle, Kit::Role::OnSurface,
                                 m_errorView);
        t->setObjectName(QStringLiteral("errorText"));
        t->setAlignment(Qt::AlignCenter);
        v->addWidget(t);
        auto *retry =
            Kit::button(m_errorView, l10n::tr(QStringLiteral("إعادة المحاولة"), QStringLiteral("Retry")));
        retry->setObjectName(QStringLiteral("retryButton"));
        connect(retry, &QPushButton::clicked, this, [this] { StartupRunner::detach(_load()); });
        v->addWidget(retry, 0, Qt::AlignHCenter);
        v->addStretch();
    }
    m_emptyView = new QWidget(body);
    {
        auto *v = new QVBoxLayout(m_emptyView);
        auto *t =
            Kit::textLabel(l10n::tr(QStringLiteral("لا توجد رسائل بعد."), QStringLiteral("No messages yet.")),
                           Kit::TextStyle::Subtitle, Kit::Role::Muted, m_emptyView);
        t->setObjectName(QStringLiteral("emptyText"));
        t->setAlignment(Qt::AlignCenter);
        v->addWidget(t);
    }
    m_scroll = Kit::scrollColumn(body, &m_column, 900);
    m_scroll->setObjectName(QStringLiteral("messageList"));
    if (auto *m = m_scroll->widget()->layout())
        m->setContentsMargins(12, 12, 12, 12);
    for (QWidget *w : {m_busyView, m_errorView, m_emptyView, static_cast<QWidget *>(m_scroll)})
        m_stack->addWidget(w);
    outer->addWidget(body, 1);

    // Input bar.
    auto *bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("inputBar"));
    bar->setAutoFillBackground(true);
    bar->setBackgroundRole(QPalette::Base); // the card colour
    auto *brow = new QHBoxLayout(bar);
    brow->setContentsMargins(12, 8, 12, 8);
    m_input = new QPlainTextEdit(bar);
    m_input->setObjectName(QStringLiteral("messageInput"));
    m_input->setPlaceholderText(
        l10n::tr(QStringLiteral("اكتب رسالتك…"), QStringLiteral("Type your message…")));
    m_input->setTabChangesFocus(true);
    Kit::setTextStyle(m_input, Kit::TextStyle::Subtitle);
    const int line = QFontMetrics(scaledFont(this, 15)).lineSpacing();
    auto fit = [this, line] {
        // One to five lines as the text grows.
        const int lines = std::clamp(int(m_input->document()->size().height()), 1, 5);
        m_input->setFixedHeight(lines * line + 20);
        QString text = m_input->toPlainText();
        if (text.size() > kInputLimit) {
            text.truncate(kInputLimit);
            const QSignalBlocker block(m_input);
            m_input->setPlainText(text);
            m_input->moveCursor(QTextCursor::End);
        }
    };
    connect(m_input, &QPlainTextEdit::textChanged, this, fit);
    fit();
    brow->addWidget(m_input, 1);
    auto *send = new ActionButton(QString(), Fa::PaperPlane, ActionButton::Variant::Filled, bar);
    send->setFixedSize(44, 44);
    m_send = send;
    m_send->setObjectName(QStringLiteral("sendButton"));
    m_ring = new BusyIndicator(m_send);
    m_ring->setTone(Kit::Role::OnPrimary);
    m_ring->move(11, 11);
    m_ring->hide();
    connect(m_send, &QPushButton::clicked, this, [this] { StartupRunner::detach(_send()); });
    brow->addWidget(m_send, 0, Qt::AlignBottom);
    outer->addWidget(bar);

    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, [this] { StartupRunner::detach(_silentRefresh()); });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &ConversationScreen::onAppState);
    rebuild();
}

QCoro::Task<ContactThread> ConversationScreen::fetch() {
    return m_asAdmin ? m_service.adminThread(m_threadId) : m_service.fetchThread(m_threadId);
}

void ConversationScreen::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    if (!m_started) {
        m_started = true;
        StartupRunner::detach(_load());
        _startPoll();
        return;
    }
    // Shown again (back from the tray or from a page above): a fresh cycle.
    if (!m_poll.isActive()) {
        _startPoll();
        StartupRunner::detach(_silentRefresh());
    }
}

void ConversationScreen::hideEvent(QHideEvent *e) {
    QWidget::hideEvent(e);
    _stopPoll();
}

void ConversationScreen::onAppState(Qt::ApplicationState state) {
    if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended) {
        _stopPoll();
    } else if (state == Qt::ApplicationActive && m_started && isVisible() && !m_poll.isActive()) {
        _startPoll();
        StartupRunner::detach(_silentRefresh());
    }
}

void ConversationScreen::_startPoll() {
    m_poll.start();
}

void ConversationScreen::_stopPoll() {
    m_poll.stop();
}

QCoro::Task<> ConversationScreen::_load() {
    QPointer<ConversationScreen> self(this);
    m_loading = true;
    m_error.reset();
    rebuild();
    std::exception_ptr failure;
    try {
        auto request = fetch();
        ContactThread t = co_await std::move(request);
        if (!self)
            co_return;
        m_loading = false;
        setThread(std::move(t));
        _markSeen(*m_thread);
        _scrollToBottom();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_error = ApiException::connectionText(failure);
    m_loading = false;
    rebuild();
}

QCoro::Task<> ConversationScreen::_silentRefresh() {
    if (m_loading || m_sending || m_refreshing)
        co_return;
    QPointer<ConversationScreen> self(this);
    m_refreshing = true;
    try {
        auto request = fetch();
        ContactThread t = co_await std::move(request);
        if (!self)
            co_return;
        const qsizetype before = m_thread ? m_thread->messages.size() : 0;
        const bool near = _isNearBottom();
        const qsizetype after = t.messages.size();
        setThread(std::move(t));
        _markSeen(*m_thread);
        if (after > before && near)
            _scrollToBottom();
    } catch (...) {
    }
    if (self)
        m_refreshing = false;
}

void ConversationScreen::_markSeen(const ContactThread &t) {
    if (m_asAdmin)
        return;
    qint64 top = 0;
    for (const ContactMessage &m : t.messages)
        if (m.fromAdmin)
            top = std::max(top, m.id);
    ContactSeen::markThreadSeen(m_threadId, top);
}

bool ConversationScreen::_isNearBottom() const {
    if (!m_scroll->isVisible())
        return true;
    const QScrollBar *bar = m_scroll->verticalScrollBar();
    return bar->value() >= bar->maximum() - kNearBottomPx;
}

void ConversationScreen::_scrollToBottom() {
    QPointer<ConversationScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->m_scroll->isVisible())
            return;
        QScrollBar *bar = self->m_scroll->verticalScrollBar();
        auto *anim = new QPropertyAnimation(bar, "value", bar);
        anim->setDuration(300);
        anim->setEasingCurve(QEasingCurve::OutCubic);
        anim->setEndValue(bar->maximum());
        // The list may have grown while the animation ran.
        QObject::connect(anim, &QAbstractAnimation::finished, bar, [bar] { bar->setValue(bar->maximum()); });
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

QCoro::Task<> ConversationScreen::_send() {
    const QString text = m_input->toPlainText().trimmed();
    if (text.isEmpty() || m_sending)
        co_return;
    QPointer<ConversationScreen> self(this);
    m_sending = true;
    static_cast<ActionButton *>(m_send)->setGlyph(0);
    m_ring->show();
    try {
        auto reply =
            m_asAdmin ? m_service.adminReply(m_threadId, text) : m_service.userReply(m_threadId, text);
        co_await std::move(reply);
    } catch (...) {
        if (self) {
            showSnackBar(this, ApiException::connectionText(std::current_exception()));
            m_sending = false;
            m_ring->hide();
            static_cast<ActionButton *>(m_send)->setGlyph(Fa::PaperPlane);
        }
        co_return;
    }
    if (!self)
        co_return;
    m_input->clear();
    bool fetched = false;
    try {
        auto request = fetch();
        ContactThread t = co_await std::move(request);
        if (!self)
            co_return;
        setThread(std::move(t));
        _markSeen(*m_thread);
        fetched = true;
    } catch (...) {
    }
    if (!self)
        co_return;
    if (!fetched) {
        // Shown locally so the sent text does not vanish; the next fetch
        // replaces it with the backend's copy.
        ContactThread t;
        t.id = m_thread ? m_thread->id : m_threadId;
        if (m_thread) {
            t.name = m_thread->name;
            t.phone = m_thread->phone;
            t.locale = m_thread->locale;
            t.messages = m_thread->messages;
        }
        t.messages.append({0, m_asAdmin, text, QDateTime::currentDateTime()});
        setThread(std::move(t));
    }
    _scrollToBottom();
    m_sending = false;
    m_ring->hide();
    static_cast<ActionButton *>(m_send)->setGlyph(Fa::PaperPlane);
}

bool ConversationScreen::_sameDay(const std::optional<QDateTime> &a, const std::optional<QDateTime> &b) {
    if (!a || !b)
        return !a && !b;
    return a->date() == b->date();
}

QString ConversationScreen::dateChipText(const std::optional<QDateTime> &d, const QDate &today) {
    if (!d)
        return {};
    if (d->date() == today)
        return l10n::tr(QStringLiteral("اليوم"), QStringLiteral("Today"));
    return Kit::shortDate(d->date(), true);
}

void ConversationScreen::setThread(ContactThread t) {
    m_thread = std::move(t);
    rebuild();
}

void ConversationScreen::rebuild() {
    if (m_loading) {
        m_stack->setCurrentWidget(m_busyView);
        return;
    }
    if (m_error) {
        if (auto *text = m_errorView->findChild<QLabel *>(QStringLiteral("errorText")))
            text->setText(*m_error);
        m_stack->setCurrentWidget(m_errorView);
        return;
    }
    if (!m_thread || m_thread->messages.isEmpty()) {
        m_stack->setCurrentWidget(m_emptyView);
        return;
    }
    m_stack->setCurrentWidget(m_scroll);
    // When the shown messages are still the start of the thread, only the new
    // ones are added, so the reader keeps their place.
    const QList<ContactMessage> &messages = m_thread->messages;
    bool prefix = !m_shownIds.isEmpty() && m_shownIds.size() <= messages.size();
    for (qsizetype i = 0; prefix && i < m_shownIds.size(); ++i)
        prefix = messages[i].id != 0 && messages[i].id == m_shownIds[i];
    qsizetype from = prefix ? m_shownIds.size() : 0;
    if (!prefix) {
        m_shownIds.clear();
        LayoutUtil::clear(m_column);
        m_column->addStretch();
    }
    const ColorScheme &c = Kit::theme(this).scheme;
    const QDate today = QDate::currentDate();
    const int maxBubble = std::max(200, int(window()->width() * 0.76));
    auto add = [this](QWidget *w, Qt::Alignment a) {
        m_column->insertWidget(m_column->count() - 1, w, 0, a);
    };
    for (qsizetype i = from; i < messages.size(); ++i) {
        const ContactMessage &m = messages[i];
        m_shownIds.append(m.id);
        if (i == 0 || !_sameDay(messages[i - 1].createdAt, m.createdAt)) {
            const QString chip = dateChipText(m.createdAt, today);
            if (!chip.isEmpty()) {
                auto *l = Kit::textLabel(chip, Kit::TextStyle::Overline, Kit::Role::Muted, m_scroll);
                l->setObjectName(QStringLiteral("dateChip"));
                l->setWordWrap(false);
                Kit::setBadge(l, Kit::Role::Muted);
                add(l, Qt::AlignHCenter);
            }
        }
        const bool own = m.fromAdmin == m_asAdmin;
        QWidget *bubble = nullptr;
        if (own) {
            bubble = new QFrame(m_scroll);
            Kit::setBrandPanel(bubble, 16);
        } else {
            auto *card = new Card(m_scroll, Card::Variant::Outlined);
            card->setTint(Kit::color(Kit::Role::Primary, this));
            bubble = card;
        }
        bubble->setObjectName(QStringLiteral("bubble"));
        bubble->setProperty("own", own);
        bubble->setMaximumWidth(maxBubble);
        auto *v = new QVBoxLayout(bubble);
        v->setContentsMargins(12, 8, 12, 6);
        v->setSpacing(2);
        auto *body = Kit::textLabel(m.body, Kit::TextStyle::Subtitle,
                                    own ? Kit::Role::OnPrimary : Kit::Role::OnSurface, bubble);
        body->setObjectName(QStringLiteral("bubbleText"));
        body->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // A fixed text width, so the wrapped text gets its full height.
        body->ensurePolished();
        const QFontMetrics fm = body->fontMetrics();
        int natural = 0;
        for (const QString &line : m.body.split(QLatin1Char('\n')))
            natural = std::max(natural, fm.horizontalAdvance(line));
        const int textWidth = std::clamp(natural + 6, 24, maxBubble - 24);
        body->setFixedWidth(textWidth);
        body->setFixedHeight(body->heightForWidth(textWidth));
        v->addWidget(body);
        if (m.createdAt) {
            auto *time = Kit::textLabel(l10n::digits(m.createdAt->toString(QStringLiteral("HH:mm"))),
                                        Kit::TextStyle::Caption,
                                        own ? Kit::Role::OnPrimary : Kit::Role::Muted, bubble);
            if (own)
                Kit::setDataColor(time, Kit::alpha(Kit::color(Kit::Role::OnPrimary, bubble), 0.8));
            time->setObjectName(QStringLiteral("bubbleTime"));
            v->addWidget(time, 0, Qt::AlignTrailing);
        }
        // Own messages at the end of the reading direction.
        add(bubble, own ? Qt::AlignTrailing : Qt::AlignLeading);
    }
}
