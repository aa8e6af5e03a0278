/*
 * Builds the home in one of two layouts chosen from its own width: a desktop shell when wide, or a
 * stack of tabs with a title bar and a floating pill when narrow. A tap travels from a button
 * through the pill to the home, which selects the tab and builds its page on the first visit. The
 * reader is the exception: it opens as a pushed page, or inside the shell when wide. Buttons,
 * slots and the record of visited tabs share one index into the key list. The selected and visited
 * tabs outlive the widgets, so a rebuilt narrow layout comes back to the same place.
 */
#include "features/shell/home_screen.h"

#include "core/l10n/l10n.h"
#include "core/reminders/reminders.h"
#include "core/ui/responsive.h"
#include "core/ui/screen_awake.h"
#include "features/reader/quran_reader_screen.h"
#include "features/recordings/recordings_screen.h"
#include "features/settings/settings_screen.h"
#include "features/shell/home_dashboard.h"
#include "features/shell/more_screen.h"
#include "features/shell/shell_palette.h"
#include "features/shell/wide_shell.h"
#include "widgets/app_scope.h"
#include "widgets/feature_screens.h"
#include "widgets/glyph_icons.h"
#include "widgets/root_navigator.h"
#include "widgets/shared_views.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Becomes null by itself when the home it points to is destroyed, so callers only need a null
// check. With several homes, the one constructed last wins.
QPointer<HomeScreen> g_current;

constexpr int kPillHeight = 62;
} // namespace

std::function<QWidget *(std::optional<int>, std::optional<int>)> HomeScreen::readerPageBuilder =
    [](std::optional<int> surah, std::optional<int> ayah) {
        ReaderTarget target;
        target.surah = surah;
        // An ayah counts only together with a surah: (2, none) targets 2:1, while (none, 5) leaves
        // both empty.
        target.ayah = surah ? std::optional<int>(ayah.value_or(1)) : std::nullopt;
        return QuranReaderScreen::factory(target);
    };

namespace ShellScreens {
void install() {
    FeatureScreens::add({
        {.key = "home",
         .icon = Fa::Home,
         .title = {"الرئيسية", "Home"},
         .build = [](bool) -> QWidget * { return new HomeDashboard; }},
        {.key = "more",
         .icon = Fa::ThLarge,
         .title = {"المزيد", "More"},
         .build = [](bool) -> QWidget * { return new MoreScreen; },
         .sidebar = {.label = {"كل الميزات", "All features"}, .title = {"كل الميزات", "All features"}},
         .followsLanguage = true},
    });
}
} // namespace ShellScreens

// ---------------------------------------------------------------- tab bar

NavButton::NavButton(char16_t icon, QWidget *parent) : NavItem(icon, parent) {
    setMinimumHeight(48);
}

QSize NavButton::sizeHint() const {
    return {56, 50};
}

void NavButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &s = Kit::theme(this).scheme;
    const QColor accent = s.primary;
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    // The selected tab stacks icon and label and centres them as one block. With a font height of
    // 16 the block is 20 + 2 + 16 = 38 high, so it starts 19 above the centre.
    if (isSelected()) {
        QColor bg = accent;
        bg.setAlphaF(0.14);
        QPainterPath path;
        path.addRoundedRect(r, 20, 20);
        p.fillPath(path, bg);
        const QFont f = scaledFont(this, 11, 800);
        const QFontMetrics fm(f);
        const int iconPx = 20;
        const double total = iconPx + 2 + fm.height();
        const double top = r.center().y() - total / 2;
        p.drawPixmap(QRectF(r.center().x() - iconPx / 2.0, top, iconPx, iconPx).toRect(),
                     Fa::pixmap(icon(), accent, iconPx));
        p.setFont(f);
        p.setPen(accent);
        p.drawText(QRectF(r.left(), top + iconPx + 2, r.width(), fm.height()), Qt::AlignCenter,
                   fm.elidedText(label(), Qt::ElideRight, int(r.width()) - 4));
    } else {
        const int iconPx = 22;
        p.drawPixmap(
            QRectF(r.center().x() - iconPx / 2.0, r.center().y() - iconPx / 2.0, iconPx, iconPx).toRect(),
            Fa::pixmap(icon(), s.onSurfaceVariant, iconPx));
    }
}

PillNav::PillNav(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pillNav"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(2);
    // Every key gets a button, even one that relabel() will hide, so the number sent with tapped()
    // is always the index in tabKeys().
    for (int i = 0; i < HomeScreen::tabKeys().size(); ++i) {
        auto *b = new NavButton(0, this);
        b->setObjectName(QStringLiteral("navTab%1").arg(i));
        connect(b, &NavButton::clicked, this, [this, i] { emit tapped(i); });
        m_buttons << b;
        row->addWidget(b, 1);
    }
    // Installed before relabel(), which finds the effect again through graphicsEffect() to give it
    // the theme's colour.
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 6);
    setGraphicsEffect(shadow);
    relabel();
}

void PillNav::relabel() {
    for (int i = 0; i < m_buttons.size(); ++i) {
        // A key with no face for the tab bar hides its button but keeps it in the list, so the
        // later buttons keep their numbers.
        const auto face = FeatureScreens::shown(QString::fromLatin1(HomeScreen::tabKeys().at(i)),
                                                FeatureScreens::Place::TabBar);
        m_buttons[i]->setVisible(face.has_value());
        m_buttons[i]->setIcon(face ? face->icon : 0);
        m_buttons[i]->setLabel(face ? face->label : QString());
    }
    if (auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(graphicsEffect()))
        shadow->setColor(
            Kit::alpha(QColor::fromRgba(AppTheme::kBrandViolet), Kit::isDark(this) ? 0.35 : 0.16));
    update();
}

void PillNav::setSelected(int tab) {
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setSelected(i == tab);
}

void PillNav::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 26, 26);
    p.fillPath(path, ShellPalette::pillNav(Kit::isDark(this)));
}

// ---------------------------------------------------------------- home

HomeScreen::HomeScreen(AppScope *scope, QWidget *parent) : QWidget(parent), m_scope(scope) {
    setObjectName(QStringLiteral("homeScreen"));
    // The shell hosts the settings and recordings pages.
    ShellScreens::install();
    SettingsScreens::install();
    RecordingsScreens::install();
    if (!m_scope)
        m_scope = AppScope::of(this);
    g_current = this;
    // Filtering the whole application lets eventFilter() see keys and mouse presses that go to
    // child widgets, not just those sent to the home itself.
    qApp->installEventFilter(this);
    // The narrow layout is built again in the new look and language (its
    // tabs anew); the shell relabels itself in place.
    if (m_scope)
        connect(m_scope, &AppScope::appearanceChanged, this, [this] {
            // A wide or not yet laid out home is left alone. The rebuild makes new page widgets
            // for the visited tabs, so pointers to the old ones must not be kept.
            if (m_laidOut && !m_wide) {
                clearLayout();
                buildNarrow();
            }
        });
}

HomeScreen::~HomeScreen() {
    qApp->removeEventFilter(this);
}

HomeScreen *HomeScreen::current() {
    return g_current;
}

bool HomeScreen::openAyahFromReminder(int surah, int ayah) {
    HomeScreen *home = g_current;
    if (!home)
        return false;
    home->openReader(surah, ayah);
    return true;
}

// The position here is the tab number used by the buttons, the slots and the visited set. HomeTab
// and MushafTab have to agree with this order.
const QList<const char *> &HomeScreen::tabKeys() {
    static const QList<const char *> keys{"home", "reader", "recordings", "janazah", "more", "settings"};
    return keys;
}

QString HomeScreen::tabTitle(int tab) {
    if (tab < 0 || tab >= tabKeys().size())
        return {};
    const auto face =
        FeatureScreens::shown(QString::fromLatin1(tabKeys().at(tab)), FeatureScreens::Place::TabBar);
    return face ? face->title : QString();
}

QString HomeScreen::titleText() const {
    return tabTitle(m_selected);
}

void HomeScreen::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    // The first layout waits for the size the window gives (one turn of the
    // event loop), so a wide start never builds the narrow tabs first.
    if (m_laidOut)
        applyLayout();
    // Runs after applyLayout() so it sizes whichever body is now in place; the wide shell gets its
    // new size here too.
    placePill();
}

void HomeScreen::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // Several shows before the timer fires may queue this more than once; the repeats return early
    // in applyLayout() because the mode has not changed.
    if (!m_laidOut)
        QTimer::singleShot(0, this, &HomeScreen::applyLayout);
    if (!m_handedOver) {
        m_handedOver = true;
        // After the first frame: a short-ayah notification that launched the
        // application (or was tapped before a home existed) opens the reader.
        QTimer::singleShot(0, this, [] { ShortAyahReminders::instance().navigateToPending(); });
    }
}

void HomeScreen::applyLayout() {
    const bool wide = isWide(width());
    if (m_laidOut && wide == m_wide)
        return;
    m_laidOut = true;
    m_wide = wide;
    clearLayout();
    if (wide)
        buildWide();
    else
        buildNarrow();
    // Sent last, so listeners already find the new layout in place.
    emit layoutChanged(wide);
}

// Deletion is deferred because a rebuild can start from a signal raised inside one of these
// widgets; hiding takes the old body off the screen at once. The other pointers refer to its
// children and are cleared with it. The selected and visited tabs are kept on purpose.
void HomeScreen::clearLayout() {
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = nullptr;
    m_shell = nullptr;
    m_tabs = nullptr;
    m_tabSlots.clear();
    m_titleBar = nullptr;
    m_title = nullptr;
    m_pill = nullptr;
}

void HomeScreen::buildWide() {
    m_shell = new DesktopShell(this);
    m_body = m_shell;
    m_shell->setGeometry(rect());
    m_shell->show();
}

void HomeScreen::buildNarrow() {
    auto *body = new QWidget(this);
    body->setObjectName(QStringLiteral("narrowHome"));
    m_body = body;
    auto *art = new FlowingArt(1.0, body);
    art->setObjectName(QStringLiteral("homeArt"));
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_titleBar = makeTitleBar(titleText(), nullptr, body, &m_title);
    col->addWidget(m_titleBar);
    m_tabs = new QStackedWidget(body);
    m_tabs->setObjectName(QStringLiteral("homeTabs"));
    for (int i = 0; i < tabKeys().size(); ++i) {
        // Only visited tabs are built again; the rest get an empty placeholder that holds their
        // index. If tabs 0 and 4 were visited, pages go to 0 and 4 and blanks to the others. The
        // reader's slot stays blank because it never opens in the stack.
        QWidget *slot = m_built.contains(i) && i != MushafTab ? buildTab(i) : new QWidget;
        m_tabSlots << slot;
        m_tabs->addWidget(slot);
    }
    col->addWidget(m_tabs, 1);
    m_pill = new PillNav(body);
    connect(m_pill, &PillNav::tapped, this, &HomeScreen::tapTab);
    body->setGeometry(rect());
    // The art fills the whole area behind the tabs; it follows the body's size.
    art->setGeometry(body->rect());
    // Puts the art below its siblings, which would otherwise be painted under it or not depending
    // on creation order.
    art->lower();
    body->installEventFilter(this);
    // Needs the stack, title bar, title and pill, so it comes after all of them are made.
    showNarrowTab();
    body->show();
    placePill();
}

QWidget *HomeScreen::buildTab(int tab) {
    QWidget *w =
        tab == MushafTab ? new QWidget : FeatureScreens::build(QString::fromLatin1(tabKeys().at(tab)), true);
    w->setProperty("homeTab", tab);
    return w;
}

void HomeScreen::showNarrowTab() {
    if (!m_tabs)
        return;
    m_tabs->setCurrentIndex(m_selected);
    m_titleBar->setVisible(m_selected != HomeTab);
    m_title->setText(titleText());
    m_pill->setSelected(m_selected);
}

// Also called from the body's own resize event. Setting a geometry the body already has sends no
// new resize, so this does not loop.
void HomeScreen::placePill() {
    if (m_body)
        m_body->setGeometry(rect());
    if (!m_pill || !m_body)
        return;
    if (auto *art = m_body->findChild<QWidget *>(QStringLiteral("homeArt")))
        art->setGeometry(m_body->rect());
    const int w = m_body->width() - 32;
    // In a body of 400 by 800 the pill is 368 wide at x 16 and y 800 - 12 - 62 = 726. The lower
    // bound of 0 covers bodies narrower than the two margins.
    m_pill->setGeometry(16, m_body->height() - 12 - kPillHeight, qMax(0, w), kPillHeight);
    m_pill->raise();
}

// Gives null in the wide layout, for a tab not visited yet and for the reader. A page wrapped in a
// ScreenHost is unwrapped to the screen inside.
QWidget *HomeScreen::tabContent(int tab) const {
    if (m_wide || tab < 0 || tab >= m_tabSlots.size() || !m_built.contains(tab) || tab == MushafTab)
        return nullptr;
    QWidget *slot = m_tabSlots.at(tab);
    if (auto *host = qobject_cast<ScreenHost *>(slot))
        return host->screen();
    return slot;
}

void HomeScreen::tapTab(int tab) {
    if (tab < 0 || tab >= tabKeys().size())
        return;
    // Returns before the selection changes, so the tab that was open is still there under the
    // reader.
    if (tab == MushafTab) {
        openReader();
        return;
    }
    ScreenAwake::_apply();
    if (tab == m_selected)
        return;
    m_selected = tab;
    if (!m_built.contains(tab)) {
        m_built.insert(tab);
        // Without a stack the tab is only marked as visited, and the next buildNarrow() creates
        // its page.
        if (m_tabs) {
            QWidget *content = buildTab(tab);
            QWidget *old = m_tabSlots[tab];
            // Inserting at 2 pushes the placeholder to 3, and removing it moves the later tabs
            // back to their own numbers. removeWidget() does not delete, so the placeholder is
            // disposed of separately.
            m_tabs->insertWidget(tab, content);
            m_tabs->removeWidget(old);
            old->deleteLater();
            m_tabSlots[tab] = content;
        }
    }
    showNarrowTab();
}

// False means nothing was done, which lets eventFilter() pass the key or click on.
bool HomeScreen::back() {
    if (m_wide || m_selected == HomeTab)
        return false;
    m_selected = HomeTab;
    showNarrowTab();
    return true;
}

QWidget *HomeScreen::openReader(std::optional<int> surah, std::optional<int> ayah) {
    // In the shell the reader is selected first and moved only when a surah is given; otherwise it
    // stays at its position.
    if (m_wide && m_shell) {
        m_shell->select(m_shell->indexOf(QStringLiteral("reader")));
        if (auto *reader = qobject_cast<QuranReaderScreen *>(m_shell->reader()); reader && surah)
            reader->openAt(*surah, ayah.value_or(1));
        return m_shell->reader();
    }
    QWidget *reader = readerPageBuilder(surah, ayah);
    auto *frame = new PageFrame(FeatureScreens::title(QStringLiteral("reader")), reader);
    frame->setObjectName(QStringLiteral("readerPage"));
    FeatureScreens::push(this, frame);
    return frame;
}

bool HomeScreen::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_body && event->type() == QEvent::Resize) {
        placePill();
        return false;
    }
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress)
        return false;
    // The application filter also sees objects that are not widgets, such as windows. Skipping
    // them keeps the cast below valid and stops one key press from going back twice.
    if (m_wide || m_selected == HomeTab || !watched->isWidgetType())
        return false;
    auto *target = static_cast<QWidget *>(watched);
    if (!isAncestorOf(target) && target != this)
        return false;
    // While another page covers the home, the back key is left for that page.
    if (RootNavigator *nav = RootNavigator::of(this); nav && !nav->isShown(this))
        return false;
    bool isBack = false;
    if (type == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The modifiers must be exactly Alt, so Ctrl+Alt+Left does not go back.
        isBack = key->key() == Qt::Key_Escape ||
                 (key->key() == Qt::Key_Left && key->modifiers() == Qt::AltModifier);
    } else {
        isBack = static_cast<QMouseEvent *>(event)->button() == Qt::BackButton;
    }
    if (isBack && back())
        return true;
    return false;
}
