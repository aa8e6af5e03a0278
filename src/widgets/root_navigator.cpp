#include "widgets/root_navigator.h"

#include "core/l10n/l10n.h"
#include "widgets/app_scope.h"
#include "widgets/display_fence.h"
#include "widgets/glyph_icons.h"
#include "widgets/live_text.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVariantAnimation>

#include <algorithm>
#include <utility>

namespace {
QPointer<RootNavigator> g_root;

constexpr int kBackSize = 40;
constexpr int kBackMargin = 8;
const char *const kNavigatorBack = "navigatorBack";

// What a new screen fades in through: the background it appears from, laid
// over the screen and thinning out. The screen itself is drawn as always,
// straight to the window; an opacity effect on it would draw the whole
// screen into an off-screen copy first, in the very frame it appears.
class FadeVeil : public QWidget {
  public:
    // leaving: the screen it replaces, deleted once the fade is over.
    FadeVeil(QWidget *over, QColor colour, int fadeMs, QWidget *leaving)
        : QWidget(over->parentWidget()), m_over(over), m_leaving(leaving) {
        setObjectName(QStringLiteral("fadeVeil"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        m_colour = colour;
        setGeometry(over->geometry());
        over->installEventFilter(this);
        auto *anim = new QVariantAnimation(this);
        anim->setDuration(fadeMs);
        // The first frame already shows the screen, one frame into the fade.
        anim->setStartValue(1.0 - std::min(1.0, 16.7 / fadeMs));
        anim->setEndValue(0.0);
        m_veil = anim->startValue().toDouble();
        connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_veil = v.toDouble();
            update();
        });
        connect(anim, &QVariantAnimation::finished, this, &QObject::deleteLater);
        // Each frame of the fade waits for the display server to take the
        // last one without stopping the UI thread: painted at once, it would
        // wait inside the paint for the whole first frame to be copied.
        if (window()->isVisible())
            m_pacer = new FramePacer(window());
        show();
        raise();
        anim->start();
    }
    ~FadeVeil() override {
        delete m_pacer;
        // The old screen goes once the fade is over: freed at once, its
        // large images held up the fade's first frame.
        if (m_leaving)
            m_leaving->deleteLater();
    }

  protected:
    void paintEvent(QPaintEvent *e) override {
        QPainter p(this);
        QColor c = m_colour;
        c.setAlphaF(std::clamp(m_veil, 0.0, 1.0));
        p.fillRect(e->rect(), c);
    }
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == m_over && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
            setGeometry(m_over->geometry());
        if (watched == m_over && (event->type() == QEvent::Hide || event->type() == QEvent::DeferredDelete))
            deleteLater();
        return false;
    }

  private:
    QPointer<QWidget> m_over;
    QPointer<QWidget> m_leaving;
    QPointer<FramePacer> m_pacer;
    QColor m_colour;
    qreal m_veil = 1;
};

// The back button in the top corner of a page that has none of its own.
class OverlayBackButton : public QAbstractButton {
  public:
    explicit OverlayBackButton(QWidget *page) : QAbstractButton(page) {
        setObjectName(QStringLiteral("backButton"));
        setProperty(kNavigatorBack, true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setFixedSize(kBackSize, kBackSize);
        Live::setAccessibleName(this, QStringLiteral("رجوع"), QStringLiteral("Back"));
        Live::setToolTip(this, QStringLiteral("رجوع"), QStringLiteral("Back"));
        page->installEventFilter(this);
        // A band of its own at the top of the page, so that it covers
        // nothing of the page's header.
        const QMargins m = page->contentsMargins();
        page->setContentsMargins(m.left(), m.top() + kBackSize + 2 * kBackMargin, m.right(), m.bottom());
        connect(this, &QAbstractButton::clicked, this, [this] {
            if (RootNavigator *nav = RootNavigator::of(this))
                nav->goBack();
        });
        place();
    }

  protected:
    void paintEvent(QPaintEvent *) override {
        const AppScope *scope = AppScope::of(this);
        const ColorScheme scheme = scope ? scope->theme().scheme : ThemeData{}.scheme;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = scheme.surfaceContainerHigh;
        fill.setAlphaF(underMouse() || hasFocus() ? 1.0 : 0.88);
        p.setPen(hasFocus() ? QPen(scheme.primary, 2) : QPen(scheme.outlineVariant, 1));
        p.setBrush(fill);
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        // The arrow points to the start side of the reading direction.
        const QPixmap arrow = GlyphIcons::pixmap(isRightToLeft() ? Fa::ChevronRight : Fa::ChevronLeft,
                                                 scheme.onSurface, 18, devicePixelRatioF());
        p.drawPixmap(QPointF((width() - 18) / 2.0, (height() - 18) / 2.0), arrow);
    }
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == parentWidget()) {
            const QEvent::Type t = event->type();
            if (t == QEvent::Resize || t == QEvent::Show || t == QEvent::LayoutDirectionChange)
                place();
            else if (t == QEvent::ChildAdded)
                raise(); // content built later must not cover it
        }
        return QAbstractButton::eventFilter(watched, event);
    }

  private:
    void place() {
        const QWidget *page = parentWidget();
        const int x = page->isRightToLeft() ? page->width() - kBackSize - kBackMargin : kBackMargin;
        move(x, kBackMargin);
        raise();
    }
};

bool isTextInput(const QWidget *w) {
    if (!w)
        return false;
    if (auto *line = qobject_cast<const QLineEdit *>(w))
        return !line->isReadOnly();
    if (auto *text = qobject_cast<const QTextEdit *>(w))
        return !text->isReadOnly();
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(w))
        return !plain->isReadOnly();
    if (auto *combo = qobject_cast<const QComboBox *>(w))
        return combo->isEditable();
    return qobject_cast<const QAbstractSpinBox *>(w) != nullptr;
}
} // namespace

RootNavigator::RootNavigator(QWidget *parent) : QStackedWidget(parent) {
    if (!g_root)
        g_root = this;
    qApp->installEventFilter(this);
}

RootNavigator::~RootNavigator() = default;

RootNavigator *RootNavigator::root() {
    return g_root;
}

RootNavigator *RootNavigator::of(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (auto *nav = qobject_cast<const RootNavigator *>(w))
            return const_cast<RootNavigator *>(nav);
    return g_root;
}

void RootNavigator::markNavigatorBack(QAbstractButton *button) {
    button->setObjectName(QStringLiteral("backButton"));
    button->setProperty(kNavigatorBack, true);
    QObject::connect(button, &QAbstractButton::clicked, button, [button] {
        if (RootNavigator *nav = RootNavigator::of(button))
            nav->goBack();
    });
}

void RootNavigator::push(QWidget *screen) {
    // Where the keyboard was, to give it back when this page closes.
    QWidget *focused = QApplication::focusWidget();
    if (focused && focused->window() == window())
        m_focusBefore.append({screen, focused, focused->objectName()});
    addWidget(screen);
    setCurrentWidget(screen);
    // A page whose keyboard home is a field (a search) takes the keyboard at
    // once: keys typed right after the one that opened it go there, not to
    // whatever the hidden page's focus fell on.
    if (screen->focusProxy())
        screen->setFocus(Qt::OtherFocusReason);
    if (count() > 1)
        ensureBackControl(screen);
    emit screenChanged(screen);
}

void RootNavigator::ensureBackControl(QWidget *page) {
    const QList<QAbstractButton *> buttons =
        page->findChildren<QAbstractButton *>(QStringLiteral("backButton"));
    if (buttons.isEmpty()) {
        (new OverlayBackButton(page))->show();
        return;
    }
    // A page frame's own back wins over the back controls of a screen inside it.
    const bool framed = std::any_of(buttons.cbegin(), buttons.cend(), [](const QAbstractButton *b) {
        return !b->property(kNavigatorBack).toBool();
    });
    if (!framed)
        for (QAbstractButton *button : buttons)
            button->show();
}

void RootNavigator::replace(QWidget *screen, int fadeMs) {
    QWidget *old = currentWidget();
    addWidget(screen);
    setCurrentWidget(screen);
    if (old) {
        if (FocusBefore before = takeFocusBefore(old); before.focus || !before.name.isEmpty()) {
            before.page = screen;
            m_focusBefore.append(before);
        }
        removeWidget(old);
    }
    if (fadeMs > 0) {
        // It appears from the window's background, which the old screen left.
        new FadeVeil(screen, window()->palette().color(QPalette::Window), fadeMs, old);
    } else if (old) {
        old->deleteLater();
    }
    emit screenChanged(screen);
}

bool RootNavigator::pop() {
    if (count() < 2)
        return false;
    QWidget *old = currentWidget();
    const FocusBefore before = takeFocusBefore(old);
    removeWidget(old);
    old->deleteLater();
    QWidget *now = currentWidget();
    QWidget *focus = before.focus && before.focus->isVisible() && isAncestorOf(before.focus)
                         ? before.focus.data()
                         : nullptr;
    if (!focus && now && !before.name.isEmpty())
        for (QWidget *w : now->findChildren<QWidget *>(before.name))
            if (w->isVisible() && w->focusPolicy() != Qt::NoFocus) {
                focus = w;
                break;
            }
    if (focus)
        focus->setFocus(Qt::OtherFocusReason);
    else if (now)
        now->setFocus(Qt::OtherFocusReason);
    emit screenChanged(now);
    return true;
}

RootNavigator::FocusBefore RootNavigator::takeFocusBefore(const QWidget *page) {
    FocusBefore found;
    for (auto it = m_focusBefore.begin(); it != m_focusBefore.end();) {
        if (it->page == page)
            found = *it;
        if (!it->page || it->page == page)
            it = m_focusBefore.erase(it);
        else
            ++it;
    }
    return found;
}

bool RootNavigator::goBack() {
    return pop();
}

bool RootNavigator::isShown(const QWidget *screen) const {
    const QWidget *top = currentWidget();
    for (const QWidget *w = screen; w; w = w->parentWidget())
        if (w == top)
            return true;
    return false;
}

QWidget *RootNavigator::coveringOverlay() const {
    QWidget *win = window();
    if (win == this)
        return nullptr;
    const QWidget *holder = this;
    while (holder->parentWidget() != win)
        holder = holder->parentWidget();
    const QRect pages = holder->geometry();
    // Children in stacking order: only those above the pages count.
    const QObjectList &kids = win->children();
    for (auto it = kids.crbegin(); it != kids.crend(); ++it) {
        auto *w = qobject_cast<QWidget *>(*it);
        if (w == holder)
            break;
        if (w && !w->isWindow() && w->isVisible() && !w->testAttribute(Qt::WA_TransparentForMouseEvents) &&
            w->geometry().contains(pages))
            return w;
    }
    return nullptr;
}

bool RootNavigator::isBackKey(const QKeyEvent *key) const {
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    switch (key->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Back:
        return mods == Qt::NoModifier;
    case Qt::Key_Left:
        return mods == Qt::AltModifier;
    case Qt::Key_Backspace:
        // Backspace deletes in a text field; elsewhere it is "back" as in a browser.
        return mods == Qt::NoModifier && !isTextInput(QApplication::focusWidget());
    default:
        return false;
    }
}

bool RootNavigator::handleBack() {
    if (QWidget *overlay = coveringOverlay()) {
        // A sheet over the page closes first, as Escape closes it.
        if (m_sendingToOverlay)
            return false;
        m_sendingToOverlay = true;
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QWidget *target =
            overlay->isAncestorOf(QApplication::focusWidget()) ? QApplication::focusWidget() : overlay;
        QCoreApplication::sendEvent(target, &esc);
        m_sendingToOverlay = false;
        return true;
    }
    return goBack();
}

bool RootNavigator::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick)
        return QStackedWidget::eventFilter(watched, event);
    if (!watched->isWidgetType())
        return false;
    auto *target = static_cast<QWidget *>(watched);
    if (target->window() != window() || !window()->isVisible())
        return false;

    if (type == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (m_sendingToOverlay || count() < 2 || !isBackKey(key))
            return false;
        // Alt+Left and the back key mean nothing else anywhere (a button would move the
        // focus with the arrow); Escape and Backspace count once nothing on the page
        // used them and they reach the window itself.
        const bool onlyBack = key->key() == Qt::Key_Back || key->key() == Qt::Key_Left;
        if (!onlyBack && target != window())
            return false;
        QWidget *focused = QApplication::focusWidget();
        if (focused && focused != window() && !isAncestorOf(focused) && !coveringOverlay())
            return false; // the keyboard is in something of the window's own, not a page
        return handleBack();
    }

    // The mouse's back button means back wherever it is pressed in the window.
    if (static_cast<QMouseEvent *>(event)->button() != Qt::BackButton)
        return false;
    if (type == QEvent::MouseButtonRelease)
        return std::exchange(m_backPressed, false);
    if (count() < 2 && !coveringOverlay())
        return false;
    m_backPressed = handleBack();
    return m_backPressed;
}
