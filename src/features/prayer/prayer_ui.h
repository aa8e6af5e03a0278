#pragma once

#include "core/location/location_disclosure.h"
#include "core/notifications/desktop_azan.h"
#include "widgets/busy_indicator.h"
#include "widgets/consent_prompt.h"
#include "widgets/modal_overlay.h"
#include "widgets/scroll_column.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

class AzanPlayer;
class QBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// Building blocks shared by the prayer screens and sheets.
namespace PrayerUi {

bool arabic();
Qt::LayoutDirection direction();

// Seams the tests replace: the azan preview player, the audio file dialog
// and opening a link outside the application.
extern std::function<std::unique_ptr<AzanPlayer>()> playerFactory;
extern std::function<QString(QWidget *)> pickAudioFile;
extern std::function<bool(const QUrl &)> openUrl;

// A rounded card; with a tint, a card tinted with that colour.
QWidget *card(QWidget *parent, const QColor &tint = {}, int radius = 16);
QPushButton *button(const QString &label, const QString &variant, QWidget *parent = nullptr);
// A row of a picker list: the label at the start, bold in the accent when selected.
QPushButton *rowButton(const QString &label, bool selected, QWidget *parent = nullptr);
QPushButton *iconButton(char16_t glyph, const QString &tooltip, const QColor &color,
                        QWidget *parent = nullptr);
// The loading and failure states of the screens: an endless bar, a line
// centred in the column, and a button that runs the screen's load again.
// The kit's turning ring, at the size of a screen's loading state.
BusyIndicator *busyRing(QWidget *parent);
QPushButton *retryButton(const QString &label, const QString &variant, QWidget *parent,
                         std::function<void()> retry);
QColor accent(const QWidget *w);
QColor muted(const QWidget *w);
QColor onSurface(const QWidget *w);
void clearLayout(QBoxLayout *layout);
// The shared flowing background behind a screen, kept at its size.
void addBackdrop(QWidget *host);

// A screen's scrolling column of the kit, centred and at most `maxWidth` wide.
class ScrollColumn : public ::ScrollColumn {
    Q_OBJECT
  public:
    explicit ScrollColumn(QWidget *parent = nullptr, int maxWidth = 760);
};
// Fills a screen with a ScrollColumn; its column.
QVBoxLayout *fillWithColumn(QWidget *screen, int maxWidth = 760);

// A sheet drawn in the window: a dimmed barrier and a scrolling card; it
// closes with a text result (empty when dismissed).
class Sheet : public ModalOverlay {
    Q_OBJECT
  public:
    explicit Sheet(QWidget *context, const QString &title);
    QVBoxLayout *body() const { return m_body; }
    void finish(const QString &result);
    QString result() const { return m_result; }
    // Shows the sheet; the text it closed with, empty when dismissed.
    QCoro::Task<QString> run();

  private:
    QVBoxLayout *m_body;
    QString m_result;
};

using ::WidgetConsentPrompt;

// The place the prayer tools use: a city chosen by hand, else the device
// position after the consent. Throws LocationException when there is none.
struct Place {
    double lat = 0;
    double lng = 0;
    QString name;        // empty for the device position
    QString englishName; // a searched city's Latin name
};
// A chosen place's name in the interface language: a built-in city by the
// table's names, a searched city by its Latin name in English.
QString placeLabel(const QString &name, const QString &englishName);
QCoro::Task<std::optional<Place>> resolvePlace(QWidget *screen, bool *consentRefused = nullptr);
// A built-in azan's name in the interface language and its digits (the
// table keeps the Arabic one).
QString azanLabel(const BuiltInAzan &azan);

} // namespace PrayerUi
