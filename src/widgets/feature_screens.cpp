#include "widgets/feature_screens.h"

#include "core/l10n/l10n.h"
#include "widgets/app_scope.h"
#include "widgets/glyph_icons.h"
#include "widgets/kit_helpers.h"
#include "widgets/kit_style.h"
#include "widgets/live_text.h"
#include "widgets/root_navigator.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QHash<QString, FeatureScreens::Screen> &registry() {
    static QHash<QString, FeatureScreens::Screen> table;
    return table;
}
} // namespace

namespace FeatureScreens {

QString Text::shown() const {
    return isEmpty() ? QString() : l10n::tr(ar, en);
}

void add(const QList<Screen> &screens) {
    for (const Screen &screen : screens)
        registry().insert(QString::fromLatin1(screen.key), screen);
}

void remove(const QString &key) {
    registry().remove(key);
}

const Screen *find(const QString &key) {
    const auto it = registry().constFind(key);
    return it == registry().constEnd() ? nullptr : &*it;
}

QStringList keys() {
    QStringList out = registry().keys();
    out.sort();
    return out;
}

std::optional<Shown> shown(const QString &key, Place place) {
    const Screen *screen = find(key);
    if (!screen)
        return std::nullopt;
    const Face &face = place == Place::Sidebar     ? screen->sidebar
                       : place == Place::Catalogue ? screen->catalogue
                       : place == Place::Tile      ? screen->tile
                       : place == Place::Tracker   ? screen->tracker
                       : place == Place::Greeting  ? screen->greeting
                                                   : screen->tab;
    const QString title = face.title.isEmpty() ? screen->title.shown() : face.title.shown();
    return Shown{key,
                 face.icon ? face.icon : screen->icon,
                 face.label.isEmpty() ? screen->title.shown() : face.label.shown(),
                 face.subtitle.shown(),
                 face.color,
                 title};
}

QList<Shown> shownAll(const QList<const char *> &keys, Place place) {
    QList<Shown> out;
    for (const char *key : keys)
        if (auto face = shown(QString::fromLatin1(key), place))
            out.append(*face);
    return out;
}

QString title(const QString &key) {
    const Screen *screen = find(key);
    return screen ? screen->title.shown() : QString();
}

QString keyOfTitle(const QString &shown) {
    for (auto it = registry().constBegin(); it != registry().constEnd(); ++it)
        if (!it->title.isEmpty() &&
            (shown == QString::fromUtf8(it->title.ar) || shown == QString::fromUtf8(it->title.en)))
            return it.key();
    return {};
}

QWidget *build(const QString &key, bool embedded) {
    if (const Screen *screen = find(key); screen && screen->build)
        if (QWidget *w = screen->build(embedded)) {
            if (!screen->followsLanguage)
                w = new ScreenHost(key, embedded, w);
            return screen->ownBar || embedded ? w : new PageFrame(title(key), w);
        }
    auto *page = new UnavailablePage(title(key));
    page->setObjectName(QStringLiteral("unavailable_") + key);
    return page;
}

void push(QWidget *context, QWidget *page) {
    RootNavigator *nav = RootNavigator::of(context);
    if (!nav) {
        delete page;
        return;
    }
    nav->push(page);
    page->setFocus();
}

QWidget *hosted(PageMaker make) {
    QWidget *page = make();
    return page ? new ScreenHost(std::move(make), page) : nullptr;
}

QWidget *push(QWidget *context, PageMaker make) {
    QWidget *page = hosted(std::move(make));
    if (page)
        push(context, page);
    return page;
}

QWidget *open(QWidget *context, const QString &key) {
    QWidget *screen = build(key, false);
    // Screens of their own bring their title bar; the stand-in page gets one.
    QWidget *page = qobject_cast<UnavailablePage *>(screen) ? new PageFrame(title(key), screen) : screen;
    push(context, page);
    return page;
}

} // namespace FeatureScreens

void setBackIcon(QAbstractButton *back, int px) {
    // The arrow points to the start side of the button's direction.
    Kit::setGlyphIcon(back, Fa::ChevronLeft, Kit::Role::OnSurface, px, true);
}

QWidget *makeTitleBar(const QString &title, std::function<void()> onBack, QWidget *parent,
                      QLabel **titleLabel) {
    auto *bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("titleBar"));
    bar->setFixedHeight(56);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 16, 0);
    row->setSpacing(8);
    auto *back = new QPushButton(bar);
    back->setObjectName(QStringLiteral("backButton"));
    back->setFlat(true);
    back->setCursor(Qt::PointingHandCursor);
    Live::setAccessibleName(back, QStringLiteral("رجوع"), QStringLiteral("Back"));
    Live::setToolTip(back, QStringLiteral("رجوع"), QStringLiteral("Back"));
    setBackIcon(back);
    back->setIconSize(QSize(18, 18));
    back->setFixedSize(40, 40);
    back->setProperty("variant", QStringLiteral("icon"));
    row->addWidget(back);
    if (onBack) {
        QObject::connect(back, &QPushButton::clicked, bar, [onBack] { onBack(); });
    } else {
        // A destination has nothing to go back to; the same screen pushed as a page does.
        RootNavigator::markNavigatorBack(back);
        back->hide();
        row->addSpacing(8);
    }
    auto *label = new QLabel(title, bar);
    label->setObjectName(QStringLiteral("titleLabel"));
    Kit::setTextStyle(label, Kit::TextStyle::Title);
    Kit::setTone(label, Kit::Role::OnSurface);
    row->addWidget(label, 1);
    if (titleLabel)
        *titleLabel = label;
    return bar;
}

PageFrame::PageFrame(const QString &title, QWidget *content, bool withBack, QWidget *parent)
    : QWidget(parent), m_content(content), m_withBack(withBack) {
    setObjectName(QStringLiteral("pageFrame"));
    // It takes the keyboard when pushed (Escape goes back) but is no Tab
    // stop of its own: a stop the size of the window shows no ring.
    setFocusPolicy(Qt::ClickFocus);
    setAutoFillBackground(true); // the theme's surface
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(makeTitleBar(title, withBack ? std::function<void()>([this] { goBack(); }) : nullptr, this,
                                &m_title));
    // A feature's own title follows a language change.
    m_key = FeatureScreens::keyOfTitle(title);
    content->setParent(this);
    col->addWidget(content, 1);
    // Pushed and focused, the frame passes the keyboard to the screen's own
    // home (a search's field) at once.
    if (content->focusProxy())
        setFocusProxy(content);
}

PageFrame::PageFrame(const QString &titleAr, const QString &titleEn, QWidget *content, bool withBack,
                     QWidget *parent)
    : PageFrame(l10n::tr(titleAr, titleEn), content, withBack, parent) {
    m_key.clear();
    Live::setText(m_title, titleAr, titleEn);
}

QString PageFrame::title() const {
    return m_title->text();
}

void PageFrame::setTitle(const QString &titleAr, const QString &titleEn) {
    m_key.clear();
    Live::setText(m_title, titleAr, titleEn);
}

void PageFrame::goBack() {
    if (!m_withBack)
        return;
    if (RootNavigator *nav = RootNavigator::of(this))
        nav->pop();
}

void PageFrame::hideBack() {
    m_withBack = false;
    if (auto *back = findChild<QPushButton *>(QStringLiteral("backButton")))
        back->hide();
}

void PageFrame::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::LanguageChange && !m_key.isEmpty())
        m_title->setText(FeatureScreens::title(m_key));
}

ScreenHost::ScreenHost(FeatureScreens::PageMaker make, QWidget *screen, QWidget *parent)
    : QWidget(parent), m_make(std::move(make)), m_screen(screen) {
    setObjectName(QStringLiteral("screenHost"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(screen);
    if (screen->focusProxy())
        setFocusProxy(screen);
}

ScreenHost::ScreenHost(const QString &key, bool embedded, QWidget *screen, QWidget *parent)
    : ScreenHost(
          [key, embedded]() -> QWidget * {
              const FeatureScreens::Screen *entry = FeatureScreens::find(key);
              return entry && entry->build ? entry->build(embedded) : nullptr;
          },
          screen, parent) {
    setObjectName(QStringLiteral("screenHost_") + key);
}

void ScreenHost::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    if (e->type() != QEvent::LanguageChange)
        return;
    QWidget *fresh = m_screen ? m_make() : nullptr;
    if (!fresh)
        return;
    const bool hadFocus = m_screen->isAncestorOf(QApplication::focusWidget());
    layout()->replaceWidget(m_screen, fresh);
    // The event is still on its way down to the old screen's children: it
    // goes once that is done.
    m_screen->hide();
    m_screen->deleteLater();
    m_screen = fresh;
    setFocusProxy(fresh->focusProxy() ? fresh : nullptr);
    if (hadFocus)
        fresh->setFocus();
    // A back button the navigator shows on a pushed page is hidden again in the new screen.
    for (QWidget *page = this; page->parentWidget(); page = page->parentWidget())
        if (auto *nav = qobject_cast<RootNavigator *>(page->parentWidget())) {
            if (nav->indexOf(page) > 0)
                nav->ensureBackControl(page);
            break;
        }
}

QString UnavailablePage::arabicText() {
    return QStringLiteral("هذه الميزة غير متاحة في هذا الإصدار.");
}

QString UnavailablePage::englishText() {
    return QStringLiteral("This feature is not available in this version.");
}

UnavailablePage::UnavailablePage(const QString &featureTitle, QWidget *parent) : QWidget(parent) {
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(32, 32, 32, 32);
    col->setSpacing(10);
    col->addStretch();
    auto *icon =
        GlyphIcons::label(Fa::Clock, Kit::alpha(Kit::color(Kit::Role::Primary, this), 0.55), 48, this);
    col->addWidget(icon, 0, Qt::AlignHCenter);
    col->addSpacing(6);
    auto *name = new QLabel(featureTitle, this);
    name->setObjectName(QStringLiteral("unavailableTitle"));
    name->setAlignment(Qt::AlignCenter);
    name->setWordWrap(true);
    Kit::setTextStyle(name, Kit::TextStyle::Headline);
    Kit::setTone(name, Kit::Role::OnSurface);
    col->addWidget(name);
    // Both languages, whatever the interface language is.
    for (const QString &text : {arabicText(), englishText()}) {
        auto *line = new QLabel(text, this);
        line->setObjectName(QStringLiteral("unavailableText"));
        line->setAlignment(Qt::AlignCenter);
        line->setWordWrap(true);
        Kit::setTextStyle(line, Kit::TextStyle::Subtitle);
        Kit::setTone(line, Kit::Role::Muted);
        col->addWidget(line);
    }
    col->addStretch();
}
