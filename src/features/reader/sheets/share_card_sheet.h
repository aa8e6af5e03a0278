#pragma once

#include "features/reader/sheets/share_card_palette.h"
#include "widgets/recording_sheet.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <optional>

// What the ayah card shows and how.
struct ShareCardOptions {
    int gradientIndex = 0; // -1 while a picked image is the background
    std::optional<QString> imagePath;
    double overlayOpacity = 0.35;
    bool darkOverlay = true;
    int textColorIndex = 0;
    int accentIndex = 0;
    double fontSize = 26;
    int layout = 0; // 0 Classic, 1 Minimal, 2 Framed
    bool showBadge = true;
    bool showSignature = true;
    bool signatureOnTop = false;
};

struct ShareCardContent {
    QString text;      // the ayah, trimmed
    QString surahName; // may be empty
    int ayahNumber = 0;
};

// The card's drawing: its parts from top to bottom, measured for a width.
namespace ShareCard {
inline constexpr double kWidth = 360;
QColor onAccent(const QColor &accent);
QString badgeText(const ShareCardContent &content);

enum class Part { signature, badge, text, divider };
struct Item {
    Part part;
    QRectF rect;
};
QList<Item> layout(const ShareCardOptions &o, const ShareCardContent &c, double width = kWidth);
double height(const ShareCardOptions &o, const ShareCardContent &c, double width = kWidth);
void paint(QPainter &p, const ShareCardOptions &o, const ShareCardContent &c, double width = kWidth);
// The card as PNG at the given pixel ratio; empty on failure.
QByteArray capturePng(const ShareCardOptions &o, const ShareCardContent &c, double width, double ratio = 3);
} // namespace ShareCard

// The live preview of the card.
class AyahCardView : public QWidget {
    Q_OBJECT
  public:
    explicit AyahCardView(QWidget *parent = nullptr);
    void set(const ShareCardOptions &o, const ShareCardContent &c);
    double cardWidth() const;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;

  protected:
    void paintEvent(QPaintEvent *) override;

  private:
    ShareCardOptions m_options;
    ShareCardContent m_content;
};

// The ayah share card sheet: options above a live preview; "Share as image"
// renders the card and hands it on. This desktop build has no share sheet:
// the picture goes on the clipboard with its caption and a save dialog
// follows, as for recordings.
class AyahShareSheet : public RecordingSheet {
    Q_OBJECT
  public:
    struct Ayah {
        int uq = 0;
        int surah = 0;
        int number = 0;
        QString text;
        QString imlaei;
    };

    AyahShareSheet(QWidget *context, const Ayah &ayah);

    const ShareCardOptions &options() const { return m_o; }
    ShareCardContent content() const;
    bool sharing() const { return m_sharing; }
    QString caption() const;

    void setOptions(const ShareCardOptions &o);
    void selectGradient(int index);
    // Takes a picked file (empty: cancelled).
    void usePickedImage(const QString &path);
    QCoro::Task<> _pickImage();
    QCoro::Task<> _share();

    // Where the share pictures go: a folder of this run only.
    static QString shareFolder();

  signals:
    void snack(const QString &text);
    // The picture that was handed on, for tests.
    void shared(const QString &path, const QString &caption);

  private:
    void refresh();
    void toast(const QString &text);

    Ayah m_ayah;
    QString m_surahAr, m_surahEn;
    ShareCardOptions m_o;
    bool m_sharing = false;
    AyahCardView *m_card = nullptr;
    QWidget *m_overlayRow = nullptr;
    class QLabel *m_overlayLabel = nullptr;
    QList<class QAbstractButton *> m_backgrounds, m_textSwatches, m_accentSwatches, m_layouts, m_flags;
    class QSlider *m_overlay = nullptr;
    class QSlider *m_font = nullptr;
    class ActionButton *m_overlayColour = nullptr;
    class SheetButton *m_share = nullptr;
    bool m_refreshing = false;
};

QCoro::Task<> showAyahShareCard(QWidget *context, AyahShareSheet::Ayah ayah);
