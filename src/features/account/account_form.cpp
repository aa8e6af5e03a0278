#include "features/account/account_form.h"

#include "widgets/card.h"
#include "widgets/kit_helpers.h"

#include "core/l10n/l10n.h"
#include "widgets/app_scope.h"
#include "widgets/feature_screens.h"
#include "widgets/glyph_icons.h"
#include "widgets/kit_style.h"
#include "widgets/live_text.h"
#include "widgets/root_navigator.h"
#include "widgets/scroll_column.h"

#include "core/api/api_exception.h"

#include <QAction>
#include <QCoroSignal>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const ColorScheme &schemeOf(const QWidget *w) {
    return Kit::theme(w).scheme;
}

// Relays a page's result to its waiter; outlives the page, which may be
// deleted while the waiter is being resumed.
class ResultRelay : public QObject {
    Q_OBJECT
  signals:
    void done(bool result);
};
} // namespace

AccountFormPage::AccountFormPage(const QString &objectName, const QString &titleAr, const QString &titleEn,
                                 QWidget *parent)
    : QWidget(parent) {
    setObjectName(objectName);
    setAttribute(Qt::WA_StyledBackground);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true); // the theme's surface
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    QLabel *title = nullptr;
    outer->addWidget(makeTitleBar(
        QString(), [this] { closeWith(false); }, this, &title));
    Live::setText(title, titleAr, titleEn);
    const CentredScroll page =
        Kit::centredColumn(this, QStringLiteral("formBody"), QMargins(20, 16, 20, 24), 460);
    m_column = page.column;
    m_column->setSpacing(12);
    outer->addWidget(page.scroll, 1);
}

AccountFormPage::~AccountFormPage() {
    if (!m_closed) {
        m_closed = true;
        emit finished(false);
    }
}

QCoro::Task<bool> AccountFormPage::pushAndWait(QWidget *context, AccountFormPage *page) {
    auto *relay = new ResultRelay;
    connect(page, &AccountFormPage::finished, relay, &ResultRelay::done);
    auto done = qCoro(relay, &ResultRelay::done);
    push(context, page);
    const bool result = co_await std::move(done);
    relay->deleteLater();
    co_return result;
}

void AccountFormPage::push(QWidget *context, AccountFormPage *page) {
    FeatureScreens::push(context, page);
}

QLabel *AccountFormPage::addIcon(char16_t glyph, const QColor &color, int px) {
    auto *icon = Fa::label(glyph, color, px, this);
    m_column->addWidget(icon, 0, Qt::AlignHCenter);
    return icon;
}

// Headings and lines may carry the server's own message: never markup.
QLabel *AccountFormPage::addHeading(const QString &ar, const QString &en) {
    auto *l = new QLabel(this);
    Live::setText(l, ar, en);
    l->setTextFormat(Qt::PlainText);
    l->setObjectName(QStringLiteral("heading"));
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignCenter);
    Kit::styleLabel(l, Kit::TextStyle::Headline);
    m_column->addWidget(l);
    return l;
}

QLabel *AccountFormPage::addLine(const QString &ar, const QString &en) {
    auto *l = new QLabel(this);
    Live::setText(l, ar, en);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignCenter);
    Kit::styleLabel(l, Kit::TextStyle::Body, Kit::Role::Muted);
    m_column->addWidget(l);
    return l;
}

FormField *AccountFormPage::addField(const QString &name, const QString &labelAr, const QString &labelEn,
                                     char16_t glyph, bool password, const QString &helperAr,
                                     const QString &helperEn) {
    auto *field = new FormField(name, labelAr, labelEn, glyph, password, this);
    if (!helperAr.isEmpty() || !helperEn.isEmpty())
        field->setHelper(helperAr, helperEn);
    m_column->addWidget(field);
    return field;
}

QWidget *AccountFormPage::addErrorBox(bool bordered) {
    const ColorScheme &s = schemeOf(this);
    // The scheme has no error container: a card tinted with the error colour.
    Q_UNUSED(bordered);
    auto *box = new Card(this);
    box->setTint(s.error);
    box->setRadius(12);
    m_errorBox = box;
    m_errorBox->setObjectName(QStringLiteral("errorBox"));
    auto *row = new QHBoxLayout(m_errorBox);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    row->addWidget(Fa::label(Fa::ExclamationCircle, s.error, 22, m_errorBox), 0, Qt::AlignTop);
    m_errorLabel = new QLabel(m_errorBox);
    m_errorLabel->setTextFormat(Qt::PlainText); // the server's message
    m_errorLabel->setObjectName(QStringLiteral("errorText"));
    m_errorLabel->setWordWrap(true);
    Kit::styleLabel(m_errorLabel, Kit::TextStyle::Body);
    row->addWidget(m_errorLabel, 1);
    m_errorBox->hide();
    m_column->addWidget(m_errorBox);
    return m_errorBox;
}

QPushButton *AccountFormPage::addMainButton(const QString &ar, const QString &en) {
    m_main = new QPushButton(l10n::tr(ar, en), this);
    m_main->setObjectName(QStringLiteral("mainButton"));
    m_main->setProperty("variant", QStringLiteral("filled"));
    m_main->setFixedHeight(52);
    m_main->setCursor(Qt::PointingHandCursor);
    Kit::setTextStyle(m_main, Kit::TextStyle::Subtitle);
    m_mainAr = ar;
    m_mainEn = en;
    auto *row = new QHBoxLayout(m_main);
    row->setContentsMargins(0, 0, 0, 0);
    m_ring = new BusyIndicator(m_main);
    m_ring->setTone(Kit::Role::OnPrimary);
    m_ring->hide();
    row->addWidget(m_ring, 0, Qt::AlignCenter);
    m_column->addWidget(m_main);
    disableWhileBusy(m_main);
    return m_main;
}

void AccountFormPage::setMainText(const QString &ar, const QString &en) {
    m_mainAr = ar;
    m_mainEn = en;
    if (!m_busy)
        m_main->setText(l10n::tr(ar, en));
}

void AccountFormPage::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::LanguageChange && m_main && !m_busy)
        m_main->setText(l10n::tr(m_mainAr, m_mainEn));
}

QPushButton *AccountFormPage::addTextButton(const QString &name, const QString &ar, const QString &en) {
    auto *b = new QPushButton(this);
    Live::setText(b, ar, en);
    b->setObjectName(name);
    b->setProperty("variant", QStringLiteral("text"));
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(40);
    Kit::setTextStyle(b, Kit::TextStyle::BodyStrong);
    m_column->addWidget(b);
    disableWhileBusy(b);
    return b;
}

QString AccountFormPage::errorText() const {
    return m_errorBox && !m_errorBox->isHidden() ? m_errorLabel->text() : QString();
}

void AccountFormPage::setErrorText(const QString &text) {
    if (!m_errorBox)
        return;
    m_errorLabel->setText(text);
    m_errorBox->setVisible(!text.isEmpty());
}

void AccountFormPage::setBusy(bool busy) {
    m_busy = busy;
    for (const auto &b : std::as_const(m_busyDisabled))
        if (b)
            b->setEnabled(!busy);
    if (m_main) {
        m_main->setText(busy ? QString() : l10n::tr(m_mainAr, m_mainEn));
        m_ring->setVisible(busy);
    }
}

void AccountFormPage::closeWith(bool result) {
    if (m_closed)
        return;
    m_closed = true;
    if (RootNavigator *nav = RootNavigator::of(this); nav && nav->indexOf(this) >= 0) {
        if (nav->top() == this) {
            nav->pop();
        } else {
            nav->removeWidget(this);
            deleteLater();
        }
    }
    emit finished(result);
}

void AccountFormPage::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape || (e->key() == Qt::Key_Left && e->modifiers() == Qt::AltModifier)) {
        closeWith(false);
        return;
    }
    QWidget::keyPressEvent(e);
}

QCoro::Task<> AccountFormPage::runRequest(std::function<QCoro::Task<bool>()> request,
                                          std::optional<QString> otherFailure) {
    setBusy(true);
    setErrorText({});
    QPointer<AccountFormPage> self = this;
    try {
        auto step = request();
        if (co_await std::move(step))
            co_return;
    } catch (const ApiException &e) {
        if (self)
            self->setErrorText(e.shownText());
    } catch (...) {
        if (!otherFailure) {
            if (self)
                self->setBusy(false);
            throw;
        }
        if (self)
            self->setErrorText(*otherFailure);
    }
    if (self)
        self->setBusy(false);
}

#include "account_form.moc"
