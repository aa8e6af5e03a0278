#include "widgets/state_view.h"

#include "core/l10n/l10n.h"
#include "widgets/action_button.h"
#include "widgets/busy_indicator.h"
#include "widgets/glyph_icons.h"
#include "widgets/kit_style.h"
#include "widgets/live_text.h"

#include <QLabel>
#include <QVBoxLayout>

StateView::StateView(Kind kind, QWidget *parent) : QWidget(parent), m_kind(kind) {
    setObjectName(QStringLiteral("stateView"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(12);
    col->addStretch();
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("stateIcon"));
    m_icon->setAlignment(Qt::AlignCenter);
    QFont f(GlyphIcons::family());
    f.setPixelSize(44);
    m_icon->setFont(f);
    Kit::setTone(m_icon, kind == Kind::Error ? Kit::Role::Error : Kit::Role::Outline);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setObjectName(QStringLiteral("stateTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    Kit::styleLabel(m_title, Kit::TextStyle::Subtitle);
    m_message = new QLabel(this);
    m_message->setTextFormat(Qt::PlainText); // a backend message is shown as text
    m_message->setObjectName(QStringLiteral("stateMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    Kit::styleLabel(m_message, Kit::TextStyle::Body, Kit::Role::Muted);
    m_title->hide();
    m_message->hide();
    m_icon->hide();
    if (kind == Kind::Loading) {
        col->addWidget(BusyIndicator::centred(this));
    } else {
        col->addWidget(m_icon);
        col->addWidget(m_title);
        col->addWidget(m_message);
    }
    col->addStretch();
    switch (kind) {
    case Kind::Empty:
        setGlyph(Fa::Inbox);
        break;
    case Kind::Error:
        setGlyph(Fa::ExclamationTriangle);
        break;
    case Kind::Offline:
        setGlyph(Fa::Wifi);
        break;
    case Kind::Loading:
        break;
    }
}

StateView *StateView::empty(char16_t glyph, const QString &titleAr, const QString &titleEn,
                            const QString &messageAr, const QString &messageEn, QWidget *parent) {
    auto *v = new StateView(Kind::Empty, parent);
    v->setGlyph(glyph);
    v->setTitle(titleAr, titleEn);
    if (!messageAr.isEmpty() || !messageEn.isEmpty())
        v->setMessage(messageAr, messageEn);
    return v;
}

StateView *StateView::error(const QString &message, std::function<void()> retry, QWidget *parent) {
    auto *v = new StateView(Kind::Error, parent);
    if (message.isEmpty())
        v->setMessage(
            QStringLiteral("تعذّر الاتصال بالخادم. تحقّق من اتصالك بالإنترنت وحاول مرة أخرى."),
            QStringLiteral("Couldn't reach the server. Check your internet connection and try again."));
    else
        v->setMessageText(message);
    if (retry)
        v->setAction(QStringLiteral("إعادة المحاولة"), QStringLiteral("Retry"), Fa::Refresh,
                     std::move(retry));
    return v;
}

StateView *StateView::offline(std::function<void()> retry, QWidget *parent) {
    auto *v = new StateView(Kind::Offline, parent);
    v->setMessage(QStringLiteral("لا يوجد اتصال بالإنترنت."), QStringLiteral("No internet connection."));
    if (retry)
        v->setAction(QStringLiteral("إعادة المحاولة"), QStringLiteral("Retry"), Fa::Refresh,
                     std::move(retry));
    return v;
}

StateView *StateView::loading(QWidget *parent) {
    return new StateView(Kind::Loading, parent);
}

void StateView::setGlyph(char16_t glyph) {
    m_icon->setText(QString(QChar(glyph)));
    m_icon->setVisible(glyph != 0 && m_kind != Kind::Loading);
}

void StateView::setTitle(const QString &ar, const QString &en) {
    Live::setText(m_title, ar, en);
    m_title->setVisible(m_kind != Kind::Loading);
}

void StateView::setMessage(const QString &ar, const QString &en) {
    Live::setText(m_message, ar, en);
    m_message->setVisible(m_kind != Kind::Loading);
}

void StateView::setMessageText(const QString &text) {
    Live::unbind(m_message, "text");
    m_message->setText(text);
    m_message->setVisible(m_kind != Kind::Loading && !text.isEmpty());
}

ActionButton *StateView::setAction(const QString &ar, const QString &en, char16_t glyph,
                                   std::function<void()> onTap) {
    m_onTap = std::move(onTap);
    if (!m_action) {
        m_action = new ActionButton(ar, en, glyph, ActionButton::Variant::Filled, this);
        m_action->setObjectName(QStringLiteral("stateAction"));
        connect(m_action, &QPushButton::clicked, this, [this] {
            if (m_onTap)
                m_onTap();
        });
        auto *col = static_cast<QVBoxLayout *>(layout());
        col->insertSpacing(col->count() - 1, 4);
        col->insertWidget(col->count() - 1, m_action, 0, Qt::AlignHCenter);
    } else {
        Live::setText(m_action, ar, en);
        m_action->setGlyph(glyph);
    }
    return m_action;
}

QString StateView::titleText() const {
    return m_title->text();
}

QString StateView::messageText() const {
    return m_message->text();
}
