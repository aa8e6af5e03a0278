#include "account_form.h"

#include "app_scope.h"
#include "app_theme.h"
#include "feature_screens.h"
#include "l10n.h"
#include "root_navigator.h"
#include "shell_style.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QCoroSignal>

namespace {
constexpr char16_t kEye = 0xf06e, kEyeSlash = 0xf070, kError = 0xf06a;

const ColorScheme &schemeOf(const QWidget *w) {
    return ShellStyle::theme(w).scheme;
}

// Relays a page's result to its waiter; outlives the page, which may be
// deleted while the waiter is being resumed.
class ResultRelay : public QObject {
    Q_OBJECT
signals:
    void done(bool result);
};
} // namespace

void FormField::setError(const QString &error) const {
    const bool isError = !error.isEmpty();
    message->setText(isError ? error : helper);
    message->setProperty("isError", isError);
    const QColor c = isError ? schemeOf(message).error : ShellStyle::secondaryText(message);
    message->setStyleSheet(fontCss(message, 12) + QStringLiteral("color:%1;").arg(c.name()));
    message->setVisible(!message->text().isEmpty());
}

QString FormField::text() const {
    return edit->text();
}

BusyRing::BusyRing(QWidget *parent) : QWidget(parent) {
    setFixedSize(22, 22);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BusyRing::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::ButtonText), 2.5);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.drawArc(QRectF(2, 2, 18, 18), -m_angle * 16, 270 * 16);
}

void BusyRing::timerEvent(QTimerEvent *) {
    m_angle = (m_angle + 18) % 360;
    update();
}

void BusyRing::showEvent(QShowEvent *) {
    if (!m_timer)
        m_timer = startTimer(40);
}

void BusyRing::hideEvent(QHideEvent *) {
    if (m_timer)
        killTimer(m_timer);
    m_timer = 0;
}

AccountFormPage::AccountFormPage(const QString &objectName, const QString &title, QWidget *parent)
    : QWidget(parent) {
    setObjectName(objectName);
    setAttribute(Qt::WA_StyledBackground);
    setFocusPolicy(Qt::StrongFocus);
    setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    const ColorScheme &s = schemeOf(this);
    setStyleSheet(QStringLiteral("#%1{background:%2;}").arg(objectName, s.surface.name()));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(makeTitleBar(title, [this] { closeWith(false); }, this));
    const ShellStyle::CentredColumn page =
        ShellStyle::centredColumn(this, QStringLiteral("formBody"), QMargins(20, 16, 20, 24), 460);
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

QString AccountFormPage::editCss(double px, const QString &extra) const {
    const ColorScheme &s = schemeOf(this);
    return QStringLiteral("QLineEdit{%1color:%2;background:%3;border:1px solid %4;border-radius:12px;padding:0 6px;%5}"
                          "QLineEdit:focus{border:2px solid %6;}")
        .arg(fontCss(this, px), s.onSurface.name(), s.surfaceContainer.name(), s.outline.name(), extra,
             s.primary.name());
}

QLabel *AccountFormPage::addIcon(char16_t glyph, const QColor &color, int px) {
    auto *icon = Fa::label(glyph, color, px, this);
    m_column->addWidget(icon, 0, Qt::AlignHCenter);
    return icon;
}

// Headings and lines may carry the server's own message: never markup.
QLabel *AccountFormPage::addHeading(const QString &text) {
    auto *l = new QLabel(text, this);
    l->setTextFormat(Qt::PlainText);
    l->setObjectName(QStringLiteral("heading"));
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(fontCss(this, 20, 800) + QStringLiteral("color:%1;").arg(schemeOf(this).onSurface.name()));
    m_column->addWidget(l);
    return l;
}

QLabel *AccountFormPage::addLine(const QString &text) {
    auto *l = new QLabel(text, this);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(fontCss(this, 14) + QStringLiteral("color:%1;").arg(ShellStyle::secondaryText(this).name()));
    m_column->addWidget(l);
    return l;
}

FormField AccountFormPage::addField(const QString &name, const QString &label, char16_t glyph, bool password,
                                    const QString &helper) {
    const ColorScheme &s = schemeOf(this);
    auto *box = new QWidget(this);
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    auto *caption = new QLabel(label, box);
    caption->setStyleSheet(fontCss(this, 13, 600) + QStringLiteral("color:%1;").arg(s.onSurfaceVariant.name()));
    FormField f;
    f.box = box;
    f.edit = new QLineEdit(box);
    f.edit->setObjectName(name);
    f.edit->setAccessibleName(label);
    f.edit->setMinimumHeight(48);
    f.edit->setTextMargins(6, 0, 6, 0);
    f.edit->setStyleSheet(editCss(15));
    f.edit->addAction(Fa::icon(glyph, s.onSurfaceVariant, 16), QLineEdit::LeadingPosition);
    if (password) {
        f.edit->setEchoMode(QLineEdit::Password);
        auto *eye = f.edit->addAction(Fa::icon(kEye, s.onSurfaceVariant, 16), QLineEdit::TrailingPosition);
        eye->setObjectName(name + QStringLiteral("_eye"));
        eye->setToolTip(l10n::tr(QStringLiteral("إظهار"), QStringLiteral("Show")));
        QLineEdit *edit = f.edit;
        connect(eye, &QAction::triggered, edit, [edit, eye, c = s.onSurfaceVariant] {
            const bool hidden = edit->echoMode() == QLineEdit::Password;
            edit->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
            eye->setIcon(Fa::icon(hidden ? kEyeSlash : kEye, c, 16));
        });
    }
    f.message = new QLabel(box);
    f.message->setTextFormat(Qt::PlainText); // may be the server's check of the field
    f.message->setObjectName(name + QStringLiteral("_message"));
    f.message->setWordWrap(true);
    f.helper = helper;
    col->addWidget(caption);
    col->addWidget(f.edit);
    col->addWidget(f.message);
    f.setError({});
    m_column->addWidget(box);
    return f;
}

QWidget *AccountFormPage::addErrorBox(bool bordered) {
    const ColorScheme &s = schemeOf(this);
    m_errorBox = new QWidget(this);
    m_errorBox->setObjectName(QStringLiteral("errorBox"));
    m_errorBox->setAttribute(Qt::WA_StyledBackground);
    // The scheme has no error container: the error colour itself, faint.
    QColor fill = s.error;
    fill.setAlphaF(s.dark ? 0.30 : 0.12);
    QColor border = s.error;
    border.setAlphaF(0.5);
    m_errorBox->setStyleSheet(QStringLiteral("#errorBox{background:%1;border-radius:12px;%2}")
                                  .arg(ShellStyle::css(fill),
                                       bordered ? QStringLiteral("border:1px solid %1;").arg(ShellStyle::css(border))
                                                : QString()));
    auto *row = new QHBoxLayout(m_errorBox);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    row->addWidget(Fa::label(kError, s.error, 22, m_errorBox), 0, Qt::AlignTop);
    m_errorLabel = new QLabel(m_errorBox);
    m_errorLabel->setTextFormat(Qt::PlainText); // the server's message
    m_errorLabel->setObjectName(QStringLiteral("errorText"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setStyleSheet(fontCss(this, 14) + QStringLiteral("color:%1;").arg(s.onSurface.name()));
    row->addWidget(m_errorLabel, 1);
    m_errorBox->hide();
    m_column->addWidget(m_errorBox);
    return m_errorBox;
}

QPushButton *AccountFormPage::addMainButton(const QString &text) {
    m_main = new QPushButton(text, this);
    m_main->setObjectName(QStringLiteral("mainButton"));
    m_main->setProperty("variant", QStringLiteral("filled"));
    m_main->setFixedHeight(52);
    m_main->setCursor(Qt::PointingHandCursor);
    m_main->setStyleSheet(fontCss(this, 16, 700));
    m_mainText = text;
    auto *row = new QHBoxLayout(m_main);
    row->setContentsMargins(0, 0, 0, 0);
    m_ring = new BusyRing(m_main);
    QPalette pal = m_ring->palette();
    pal.setColor(QPalette::ButtonText, schemeOf(this).onPrimary);
    m_ring->setPalette(pal);
    m_ring->hide();
    row->addWidget(m_ring, 0, Qt::AlignCenter);
    m_column->addWidget(m_main);
    disableWhileBusy(m_main);
    return m_main;
}

void AccountFormPage::setMainText(const QString &text) {
    m_mainText = text;
    if (!m_busy)
        m_main->setText(text);
}

QPushButton *AccountFormPage::addTextButton(const QString &name, const QString &text) {
    auto *b = new QPushButton(text, this);
    b->setObjectName(name);
    b->setProperty("variant", QStringLiteral("text"));
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(40);
    b->setStyleSheet(fontCss(this, 14, 600));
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
        m_main->setText(busy ? QString() : m_mainText);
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

#include "account_form.moc"
