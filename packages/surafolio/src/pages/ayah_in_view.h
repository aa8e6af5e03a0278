#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <functional>

class QWidget;

namespace surafolio {

class MushafState;

// Brings the ayah a jump asked for into sight in a mushaf screen: every
// scroll view around the places the ayah is drawn (a line of a page, the
// card of a tafsir view) moves until they show it, and the controller hears
// once they do, so the jump's highlight runs while it can be seen. While the
// highlight runs the ayah is kept in sight through page areas built again
// and cards that grow as their texts load, until the reader scrolls, clicks
// or types in the screen.
class AyahInView : public QObject {
    Q_OBJECT
  public:
    // clearArea: the part of the screen that nothing lies over (the
    // recitation bar covers its foot), in the screen's coordinates.
    AyahInView(QWidget *screen, MushafState *session, std::function<QWidget *()> pageArea,
               std::function<QRect()> clearArea);
    ~AyahInView() override;

    // The ayah being brought into sight or kept there; 0 when none.
    int target() const { return _uq; }
    // The screen was shown or its page area built again.
    void resume();

    // The part of the screen through which `w` is seen: the clear area
    // within every parent between (a scroll view's viewport among them),
    // in the screen's coordinates; empty while `w` is not shown.
    static QRect sightOf(const QWidget *w, const QWidget *screen, const QRect &clear);
    // What the screen shows of a place drawn in `w`, in the screen's coordinates.
    static QRect shownPart(const QWidget *w, const QRect &place, const QWidget *screen, const QRect &clear);
    // The part of a place that must show: all of it, or as much of its top
    // as the sight can hold.
    static QRect neededPart(const QRect &place, const QRect &sight);
    // Moves every scroll view between `w` and the screen so that the needed part shows.
    static void bringIntoSight(QWidget *w, const QRect &place, const QWidget *screen, const QRect &clear);

    // How long the places may take to come into sight before the highlight
    // is let run anyway (a page whose font never loads).
    static constexpr int kGiveUpMs = 20000;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void start(int uq);
    void stop();
    void step();
    void confirm();

    QPointer<QWidget> _screen;
    QPointer<MushafState> _session;
    std::function<QWidget *()> _pageArea;
    std::function<QRect()> _clearArea;
    QTimer _timer;
    QElapsedTimer _since;
    int _uq = 0;
    bool _shown = false; // in sight once: now only kept there
};

} // namespace surafolio
