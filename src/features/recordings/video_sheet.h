#pragma once

#include "core/recording/recording.h"
#include "widgets/recording_sheet.h"

#include <QDateTime>
#include <optional>

class QPushButton;
class QLabel;

// What the share video's title card shows.
struct VideoCardData {
    QString ayahText;
    QString surahName;
    QString dedication;
    QColor from, to;
    std::optional<QString> imagePath;
    bool hasVideo = false;
};

// The title card; drawn at the format's preview size and scaled to the box.
class VideoCard : public QWidget {
    Q_OBJECT
  public:
    explicit VideoCard(QWidget *parent = nullptr);
    void setData(const VideoCardData &data, const QSize &previewSize);
    const VideoCardData &data() const { return m_data; }
    QSize previewSize() const { return m_preview; }
    // The card at preview size scaled by `scale`, as PNG bytes.
    QByteArray capturePng(double scale) const;
    static void paintCard(QPainter &p, const QSizeF &size, const VideoCardData &data);

  protected:
    void paintEvent(QPaintEvent *) override;

  private:
    VideoCardData m_data;
    QSize m_preview{360, 640};
};

// Turns a WAV recording into a share video: format, background and a live
// preview of the card.
class VideoSheet : public RecordingSheet {
    Q_OBJECT
  public:
    struct Format {
        const char *label; // Arabic
        const char *english;
        const char *ratio;
        QSize preview;
        QSize output;
    };
    static const QList<Format> &formats();
    static const QList<std::pair<QColor, QColor>> &gradients();

    explicit VideoSheet(QWidget *context, const Recording &recording);
    ~VideoSheet() override;

    int formatIndex() const { return _formatIndex; }
    int gradientIndex() const { return _gradientIndex; }
    const std::optional<QString> &imagePath() const { return _imagePath; }
    bool hasVideo() const { return false; }
    QString ayahText() const { return _ayahText; }
    VideoCard *card() const { return m_card; }
    QWidget *previewBox() const { return m_box; }
    QPushButton *createButton() const { return m_create; }
    QPushButton *formatChip(int i) const { return m_formatChips.value(i); }
    QPushButton *swatch(int i) const { return m_swatches.value(i); }
    QPushButton *removeButton() const { return m_remove; }
    QLabel *caption() const { return m_caption; }
    bool isBusy() const { return _busy; }

    void selectFormat(int index);
    void selectGradient(int index);
    void setImage(const QString &path);
    void clearCustom();
    QCoro::Task<> _pickImage();
    QCoro::Task<> _pickVideo();
    QCoro::Task<> _generate();

    // Where clips are written, and the output path of one generation.
    static QString clipsFolder();
    QString outputPath(const QString &folder, qint64 nowMs) const;
    // Deletes "clip_*.mp4" files older than a day; never fails.
    static void _sweepOldClips(const QString &directory,
                               const QDateTime &now = QDateTime::currentDateTimeUtc());

  private:
    void refresh();
    QString lookupAyahText() const;

    Recording m_recording;
    int _formatIndex = 0;
    int _gradientIndex = 0;
    std::optional<QString> _imagePath;
    bool _busy = false;
    QString _ayahText;
    QWidget *m_box;
    VideoCard *m_card;
    QList<QPushButton *> m_formatChips;
    QList<QPushButton *> m_swatches;
    QPushButton *m_imageButton;
    QPushButton *m_videoButton;
    QPushButton *m_remove;
    QLabel *m_caption;
    SheetButton *m_create;
};

QCoro::Task<> showVideoSheet(QWidget *context, Recording recording);
