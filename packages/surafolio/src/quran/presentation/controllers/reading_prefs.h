#pragma once

#include <QColor>
#include <QObject>

// The reading preferences the application owns: tajweed colouring, the text
// scale and the colours of the page. The package reads them from the first
// paint on and follows their change signals; it never stores them itself and
// is not handed them on a page turn. The one write back is the scale a zoom
// gesture ends at.
class ReadingPrefs : public QObject {
    Q_OBJECT
  public:
    struct PageColors {
        bool isDark = false;
        QColor background;
        QColor text;
        bool operator==(const PageColors &) const = default;
    };

    using QObject::QObject;
    virtual bool tajweedEnabled() const = 0;
    virtual qreal textScale() const = 0;
    virtual PageColors pageColors() const = 0;
    // A zoom gesture ended at this scale; the owner stores it (clamped to its
    // range) and announces a change through textScaleChanged.
    virtual void setTextScale(qreal scale) = 0;

    // The preferences the package follows (none: tajweed off, scale 1, the
    // host's colours); a running QuranCtrl follows the new ones at once.
    static void install(ReadingPrefs *prefs);
    static ReadingPrefs *installed();

  signals:
    void tajweedChanged();
    void textScaleChanged();
    void pageColorsChanged();
};
