#include "quran/presentation/widgets/ayah_menu_dialog.h"

#include "audio/audio_ctrl.h"

#include "core/theme/icons.h"
#include "core/theme/surafolio_theme.h"
#include "core/utils/host_language.h"
#include "core/widgets/key_tap.h"
#include "quran/presentation/widgets/quran_page.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

Q_LOGGING_CATEGORY(lcAyahMenu, "AyahMenu")

namespace surafolio {

AyahMenuHooks &AyahMenuHooks::instance() {
    static AyahMenuHooks hooks = [] {
        AyahMenuHooks h;
        // Play: this ayah alone; Play from here: its surah from this ayah on.
        h.playAyah = [](const MenuAyah &ayah, bool singleAyah, bool isDark) {
            AudioCtrl::instance().playAyah(nullptr, ayah.uq, singleAyah, isDark);
        };
        return h;
    }();
    return hooks;
}

namespace {
constexpr qreal kDividerWidth = 2, kDividerMargin = 8, kDividerHeight = 30;
} // namespace

AyahMenuDialog::AyahMenuDialog(const MenuAyah &ayah, const AyahMenuStyle &style, MushafState *session,
                               bool isDark, int pageIndex, std::function<void()> dismiss, QWidget *parent)
    : QWidget(parent), _ayah(ayah), _style(style), _session(session), _dark(isDark), _pageIndex(pageIndex),
      _dismiss(std::move(dismiss)) {
    setCursor(Qt::PointingHandCursor);
    installKeyTap(this, [this] {
        if (_focused >= 0 && _focused < _slots.size())
            trigger(_slots[_focused]);
    });
    // Play is its first button: libmpv opens while the user picks.
    MpvPlayer::preloadLibrary();
    layoutSlots();
    resize(sizeHint());
}

QPointF AyahMenuDialog::placement(QSizeF screen, QMarginsF safe, QPointF press, const AyahMenuStyle &s,
                                  qreal *widthOut) {
    const int n = 4 + s.enabledHostActions();
    const qreal w =
        std::min((n + 3) * s.itemWidth + 28, screen.width() - safe.left() - safe.right() - 2 * s.edgeMargin);
    qreal x = press.x() - w / 2;
    if (x < safe.left() + s.edgeMargin)
        x = safe.left() + s.edgeMargin;
    else if (x + w > screen.width() - safe.right() - s.edgeMargin)
        x = screen.width() - safe.right() - w - s.edgeMargin;
    qreal y = press.y() - s.menuHeight + s.edgeMargin;
    if (y < safe.top() + s.edgeMargin)
        y = press.y() + s.edgeMargin;
    if (y + s.menuHeight > screen.height() - safe.bottom() - s.edgeMargin)
        y = screen.height() - safe.bottom() - s.menuHeight - s.edgeMargin;
    if (widthOut)
        *widthOut = w;
    return {x, y};
}

QPointF AyahMenuDialog::placeBeside(QPointF at, QSizeF bar, const QRectF &selection, QSizeF screen,
                                    QMarginsF safe, const AyahMenuStyle &s) {
    if (selection.isEmpty() || !QRectF(at, bar).intersects(selection))
        return at;
    const qreal above = selection.top() - s.edgeMargin - bar.height();
    if (above >= safe.top() + s.edgeMargin)
        return {at.x(), above};
    const qreal below = selection.bottom() + s.edgeMargin;
    if (below + bar.height() <= screen.height() - safe.bottom() - s.edgeMargin)
        return {at.x(), below};
    return at; // the selection fills the window: keep the press placement
}

void AyahMenuDialog::fitWidth(qreal width) {
    _maxWidth = std::max<qreal>(0, width);
    layoutSlots();
    if (_maxWidth > 0 && _content.width() > _maxWidth) {
        // The gaps scale down together; the icons keep their size.
        const qreal natural = _content.width();
        layoutSlots(0);
        const qreal bare = _content.width();
        layoutSlots(natural > bare ? std::clamp((_maxWidth - bare) / (natural - bare), 0.0, 1.0) : 0.0);
    }
    resize(sizeHint());
    update();
}

void AyahMenuDialog::layoutSlots(qreal gaps) {
    _gaps = gaps;
    _slots.clear();
    _dividers.clear();
    const qreal icon = _style.iconSize;
    const qreal left0 = _style.margin.left() + _style.borderWidth + _style.innerPadding.left();
    const qreal top = _style.margin.top() + _style.borderWidth + _style.innerPadding.top() + 8;
    qreal x = left0;
    auto add = [&](Item it, Icon ic, QColor c, qreal pad, int bm = -1) {
        x += pad;
        _slots.push_back({it, QRectF(x - pad, top - 8, icon + 2 * pad, icon + 16), ic, c, bm});
        x += icon + pad;
    };
    auto divider = [&] {
        x += kDividerMargin * gaps;
        _dividers.push_back(x);
        x += kDividerWidth + kDividerMargin * gaps;
    };
    // Play first, where the interface's lines start: built left to right,
    // mirrored below for a right-to-left interface.
    add(Item::play, _style.playIcon, _style.playIconColor, 0);
    divider();
    add(Item::playFromHere, _style.playFromHereIcon, _style.playFromHereIconColor, 0);
    divider();
    add(Item::tafsir, _style.tafsirIcon, _style.tafsirIconColor, 0);
    divider();
    add(Item::copy, _style.copyIcon, _style.copyIconColor, 0);
    const std::pair<Item, const AyahMenuStyle::HostAction *> hosts[] = {
        {Item::share, &_style.share},
        {Item::saveRecitation, &_style.saveRecitation},
        {Item::markDifficult, &_style.markDifficult}};
    const Icon fallback[] = {Icon::Share, Icon::School, Icon::Psychology};
    for (int i = 0; i < 3; ++i) {
        const auto *h = hosts[i].second;
        if (!h->enabled())
            continue;
        divider();
        add(hosts[i].first, h->icon.value_or(fallback[i]), h->color.value_or(_style.copyIconColor), 0);
    }
    for (int i = 0; i < _style.bookmarkColors.size(); ++i)
        add(Item::bookmark, _style.bookmarkIcon, QColor::fromRgba(_style.bookmarkColors[i]),
            _style.bookmarkSpacing * gaps, i);
    x += _style.innerPadding.right() + _style.borderWidth + _style.margin.right();
    _content = QSizeF(x, top + icon + 8 + _style.innerPadding.bottom() + _style.borderWidth +
                             _style.margin.bottom());
    if (!isRightToLeft())
        return;
    for (auto &s : _slots)
        s.rect.moveLeft(_content.width() - s.rect.right());
    for (auto &d : _dividers)
        d = _content.width() - d - kDividerWidth;
}

QSize AyahMenuDialog::sizeHint() const {
    return _content.toSize() + QSize(1, 1);
}

QString AyahMenuDialog::label(Item item) {
    using HostLanguage::pick;
    switch (item) {
    case Item::play:
        return pick(QStringLiteral("تشغيل الآية"), QStringLiteral("Play the ayah"));
    case Item::playFromHere:
        return pick(QStringLiteral("التشغيل من هذه الآية"), QStringLiteral("Play from this ayah"));
    case Item::tafsir:
        return pick(QStringLiteral("التفسير"), QStringLiteral("Tafsir"));
    case Item::copy:
        return pick(QStringLiteral("نسخ الآية"), QStringLiteral("Copy the ayah"));
    case Item::share:
        return pick(QStringLiteral("مشاركة"), QStringLiteral("Share"));
    case Item::saveRecitation:
        return pick(QStringLiteral("حفظ التلاوة"), QStringLiteral("Save the recitation"));
    case Item::markDifficult:
        return pick(QStringLiteral("إضافة إلى الآيات الصعبة"), QStringLiteral("Add to difficult ayahs"));
    case Item::bookmark:
        return pick(QStringLiteral("علامة مرجعية بهذا اللون"), QStringLiteral("Bookmark in this colour"));
    }
    return {};
}

bool AyahMenuDialog::event(QEvent *e) {
    if (e->type() == QEvent::LayoutDirectionChange) {
        layoutSlots(_gaps);
        update();
    }
    // The icons carry no words: a mouse that rests on one is told what it does.
    if (e->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(e);
        for (const Slot &s : _slots)
            if (s.rect.contains(help->pos())) {
                QToolTip::showText(help->globalPos(), label(s.item), this, s.rect.toAlignedRect());
                return true;
            }
        QToolTip::hideText();
        e->ignore();
        return true;
    }
    return QWidget::event(e);
}

void AyahMenuDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outer(QPointF(0, 0), _content);
    p.setPen(Qt::NoPen);
    p.setBrush(_style.shadowColor);
    p.drawRoundedRect(outer.adjusted(1, 3, -1, 0), _style.outerRadius, _style.outerRadius);
    p.setBrush(_style.backgroundColor);
    p.drawRoundedRect(outer.adjusted(0, 0, 0, -3), _style.outerRadius, _style.outerRadius);
    const QRectF inner = outer.adjusted(_style.margin.left(), _style.margin.top(), -_style.margin.right(),
                                        -_style.margin.bottom() - 3);
    p.setPen(QPen(_style.borderColor, _style.borderWidth));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(inner, _style.innerRadius, _style.innerRadius);
    p.setPen(Qt::NoPen);
    p.setBrush(_style.dividerColor);
    for (qreal d : _dividers)
        p.drawRect(QRectF(d, inner.center().y() - kDividerHeight / 2, kDividerWidth, kDividerHeight));
    for (const auto &s : _slots) {
        const QRectF icon(s.rect.center().x() - _style.iconSize / 2,
                          s.rect.center().y() - _style.iconSize / 2, _style.iconSize, _style.iconSize);
        paintIcon(p, s.icon, icon, s.color);
    }
    if (hasFocus() && _focused >= 0 && _focused < _slots.size()) {
        p.setPen(QPen(_style.tafsirIconColor, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(_slots[_focused].rect.adjusted(1, 1, -1, -1), _style.innerRadius,
                          _style.innerRadius);
    }
}

// Tab and the arrows walk the buttons in reading order (play first, at the
// edge where the interface's lines start) and stay inside the bar; Return or
// Space presses the one ringed, Up and Down move to the ayah before or
// after. The ring shows only once a key has moved it: a tap shows none.
void AyahMenuDialog::moveFocus(int step) {
    if (_slots.isEmpty())
        return;
    const int n = int(_slots.size());
    _focused = _focused < 0 ? (step > 0 ? 0 : n - 1) : ((_focused + step) % n + n) % n;
    setAccessibleName(label(_slots[_focused].item));
    update();
}

bool AyahMenuDialog::focusNextPrevChild(bool next) {
    moveFocus(next ? 1 : -1);
    return true;
}

void AyahMenuDialog::keyPressEvent(QKeyEvent *e) {
    switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        // The arrow towards the end of the line goes on, the other back.
        moveFocus((e->key() == Qt::Key_Left) == isRightToLeft() ? 1 : -1);
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // The menu of the ayah before or after, on the same page.
        if (QPointer<PageCanvasBase> canvas = qobject_cast<PageCanvasBase *>(_origin.data())) {
            const QList<int> here = canvas->ayahsHere();
            const int i = int(here.indexOf(_ayah.uq)) + (e->key() == Qt::Key_Down ? 1 : -1);
            if (i >= 0 && i < here.size()) {
                parentWidget()->close(); // the barrier, and this bar with it
                canvas->openAyahMenu(here[i]);
            }
        }
        return;
    default:
        break;
    }
    QWidget::keyPressEvent(e); // Escape goes on to the barrier, which closes
}

void AyahMenuDialog::mousePressEvent(QMouseEvent *e) {
    // A press on the bar is not one outside it: passed on, it closed the
    // menu, and the button released a moment later was gone.
    e->accept();
}

void AyahMenuDialog::mouseReleaseEvent(QMouseEvent *e) {
    for (const auto &s : _slots)
        if (s.rect.contains(e->position())) {
            trigger(s);
            return;
        }
}

void AyahMenuDialog::trigger(const Slot &slot) {
    auto close = [this] {
        _session->setShowMenu(false);
        if (_dismiss)
            _dismiss();
    };
    const MenuAyah ayah = _ayah;
    const bool dark = _dark;
    const int pageIndex = _pageIndex;
    auto &hooks = AyahMenuHooks::instance();
    switch (slot.item) {
    case Item::play:
    case Item::playFromHere: {
        const bool single = slot.item == Item::play;
        close();
        qCDebug(lcAyahMenu) << "Second Menu Child Tapped: " << ayah.uq;
        if (hooks.playAyah)
            hooks.playAyah(ayah, single, dark);
        break;
    }
    case Item::tafsir: {
        // Closing may delete the menu: its page is taken first.
        const QPointer<QWidget> context = _origin;
        close();
        if (hooks.showTafsir)
            hooks.showTafsir(ayah, pageIndex, dark, context.data());
        break;
    }
    case Item::copy:
        QGuiApplication::clipboard()->setText(ayah.text);
        close();
        break;
    case Item::share:
    case Item::saveRecitation:
    case Item::markDifficult: {
        const auto &h = slot.item == Item::share            ? _style.share
                        : slot.item == Item::saveRecitation ? _style.saveRecitation
                                                            : _style.markDifficult;
        auto cb = h.callback;
        close();
        if (cb)
            cb(ayah);
        break;
    }
    case Item::bookmark:
        _session->saveBookmark(ayah.uq, QColor::fromRgba(_style.bookmarkColors.value(slot.bookmarkIndex)));
        close();
        break;
    }
}

namespace {

// The dismissible layer over the window; a press outside the bar closes it.
class MenuBarrier : public QWidget {
  public:
    MenuBarrier(QWidget *window, MushafState *session)
        : QWidget(window), _session(session), _returnFocus(QApplication::focusWidget()) {
        setObjectName(QStringLiteral("ayahMenuBarrier"));
        setGeometry(window->rect());
        setAttribute(Qt::WA_DeleteOnClose);
        setFocusPolicy(Qt::StrongFocus);
    }
    void keyPressEvent(QKeyEvent *e) override {
        if (e->key() == Qt::Key_Escape)
            close();
        else
            QWidget::keyPressEvent(e);
    }
    void closeEvent(QCloseEvent *e) override {
        if (_returnFocus)
            _returnFocus->setFocus(Qt::OtherFocusReason);
        // Now, not when deleted: the menu of the next ayah may open at once.
        if (_session && !_closed)
            _session->setShowMenu(false);
        _closed = true;
        QWidget::closeEvent(e);
    }
    ~MenuBarrier() override {
        if (_session && !_closed)
            _session->setShowMenu(false);
    }
    void mousePressEvent(QMouseEvent *) override { close(); }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), withAlpha(Qt::black, 0.06));
    }

  private:
    QPointer<MushafState> _session;
    QPointer<QWidget> _returnFocus;
    bool _closed = false;
};

} // namespace

QWidget *showAyahMenuDialog(const MenuAyah &ayah, QWidget *page, MushafState *session, bool isDark,
                            int pageIndex, QPointF globalPos) {
    if (!page || session->isShowMenu())
        return nullptr;
    QWidget *window = page->window();
    session->setShowMenu(true);
    auto *barrier = new MenuBarrier(window, session);
    const AyahMenuStyle style = styleOf<AyahMenuStyle>(page, isDark);
    QPointer<MenuBarrier> guard(barrier);
    auto dismiss = [guard, session] {
        session->showControlToggle();
        if (guard)
            guard->close();
    };
    auto *bar = new AyahMenuDialog(ayah, style, session, isDark, pageIndex, dismiss, barrier);
    bar->setObjectName(QStringLiteral("ayahMenu"));
    bar->setOrigin(page);
    const QPointF local = window->mapFromGlobal(globalPos);
    qreal width = 0;
    QPointF at = AyahMenuDialog::placement(window->size(), QMarginsF(), local, style, &width);
    bar->fitWidth(width);
    // Beside the selected ayah, never over its words.
    if (auto *canvas = qobject_cast<PageCanvasBase *>(page)) {
        const QRectF sel = canvas->ayahGlobalRect(ayah.uq);
        if (!sel.isEmpty())
            at = AyahMenuDialog::placeBeside(at, bar->size(),
                                             sel.translated(window->mapFromGlobal(QPoint(0, 0))),
                                             window->size(), QMarginsF(), style);
    }
    bar->move(at.toPoint());
    barrier->show();
    barrier->raise();
    bar->setFocus(Qt::PopupFocusReason);
    return barrier;
}

} // namespace surafolio
