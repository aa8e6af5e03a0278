#pragma once

#include "core/theme/styles.h"
#include "quran/presentation/widgets/mushaf_port.h"

#include <QPointer>
#include <QWidget>
#include <functional>

namespace surafolio {

// What the menu calls in the audio and tafsir parts; unset until those land.
struct AyahMenuHooks {
    std::function<void(const MenuAyah &, bool singleAyah, bool isDark)> playAyah;
    // `context` is the view the menu was opened over (null: the hook's own).
    std::function<void(const MenuAyah &, int pageIndex, bool isDark, QWidget *context)> showTafsir;
    static AyahMenuHooks &instance();
};

// The floating bar of ayah actions shown after a long press.
class AyahMenuDialog : public QWidget {
    Q_OBJECT
  public:
    enum class Item { play, playFromHere, tafsir, copy, share, saveRecitation, markDifficult, bookmark };
    struct Slot {
        Item item;
        QRectF rect;
        Icon icon;
        QColor color;
        int bookmarkIndex = -1;
    };

    AyahMenuDialog(const MenuAyah &ayah, const AyahMenuStyle &style, MushafState *session, bool isDark,
                   int pageIndex, std::function<void()> dismiss, QWidget *parent);

    // Where the bar's top-left goes (and the width used for placing), kept
    // inside the safe area.
    static QPointF placement(QSizeF screen, QMarginsF safe, QPointF press, const AyahMenuStyle &style,
                             qreal *widthOut = nullptr);
    // The placement above, moved off the selected words when it would cover
    // them: above the selection when there is room, else below it.
    static QPointF placeBeside(QPointF at, QSizeF bar, const QRectF &selection, QSizeF screen, QMarginsF safe,
                               const AyahMenuStyle &style);
    const QVector<Slot> &slots_() const { return _slots; }
    // The page the menu was opened over; the tafsir sheet opens over it.
    void setOrigin(QWidget *page) { _origin = page; }
    // Holds the bar to a width: the gaps between its buttons narrow first,
    // so every button stays whole in a narrow window.
    void fitWidth(qreal width);
    void trigger(const Slot &slot);
    QSize sizeHint() const override;
    // What an action is called, in the host's interface language (its tooltip).
    static QString label(Item item);

  protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool focusNextPrevChild(bool next) override;

  private:
    void layoutSlots(qreal gaps = 1.0);
    void moveFocus(int step);
    MenuAyah _ayah;
    AyahMenuStyle _style;
    MushafState *_session;
    bool _dark;
    int _pageIndex;
    std::function<void()> _dismiss;
    QPointer<QWidget> _origin;
    QVector<Slot> _slots;
    QVector<qreal> _dividers;
    QSizeF _content;
    qreal _maxWidth = 0; // 0: as wide as the buttons and their gaps ask
    qreal _gaps = 1.0;   // how much of their natural gaps the buttons keep
    int _focused = -1;   // the slot ringed by the keyboard; -1: none yet
};

// Opens the menu over the page's window; nothing happens while one is open.
// Returns the barrier that holds the bar (null when nothing opened).
QWidget *showAyahMenuDialog(const MenuAyah &ayah, QWidget *page, MushafState *session, bool isDark,
                            int pageIndex, QPointF globalPos);

} // namespace surafolio
