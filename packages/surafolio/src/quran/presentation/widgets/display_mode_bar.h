#pragma once

#include "core/theme/styles.h"
#include "quran/presentation/controllers/quran_display_mode.h"
#include "quran/presentation/widgets/mushaf_port.h"

#include <QAbstractButton>
#include <QWidget>

namespace surafolio {

// One set of modes: the controller's, which also stores them.
using QuranDisplayMode = ::QuranDisplayMode;

namespace QuranDisplayModeExtension {
// Portrait: the page and the ayah cards; landscape: every mode.
QVector<QuranDisplayMode> availableModes(QSizeF window);
QString tooltip(QuranDisplayMode m);
Icon icon(QuranDisplayMode m);
} // namespace QuranDisplayModeExtension

class DisplayModeButton : public QAbstractButton {
    Q_OBJECT
  public:
    DisplayModeButton(QuranDisplayMode mode, QWidget *parent);
    QuranDisplayMode mode() const { return _mode; }
    bool isCurrent = false;
    DisplayModeBarStyle style;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *) override;
    void changeEvent(QEvent *e) override;

  private:
    QuranDisplayMode _mode;
};

// A small vertical bar of the modes that suit the window, the current one highlighted.
class DisplayModeBar : public QWidget {
    Q_OBJECT
  public:
    DisplayModeBar(MushafState *session, bool isDark, QWidget *parent = nullptr);
    void rebuild();
    // The screen's look changed: the bar's defaults follow its dark flag.
    void setDark(bool isDark);
    QVector<DisplayModeButton *> buttons() const { return _buttons; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *) override;

  private:
    MushafState *_session;
    bool _dark;
    DisplayModeBarStyle _style;
    QVector<DisplayModeButton *> _buttons;
    QVector<QuranDisplayMode> _offered;
};

} // namespace surafolio
