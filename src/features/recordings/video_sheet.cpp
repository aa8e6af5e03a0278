#include "features/recordings/video_sheet.h"

#include "widgets/kit_fonts.h"

#include "widgets/kit_helpers.h"

#include "core/l10n/l10n.h"
#include "core/speech/recitation_feedback.h"
#include "features/recordings/recording_actions.h"
#include "features/recordings/recordings_common.h"
#include "features/recordings/recordings_palette.h"
#include "widgets/app_scope.h"
#include "widgets/card.h"
#include "widgets/glyph_icons.h"
#include "widgets/kit_style.h"
#include "widgets/modal_overlay.h"

#include <QAbstractTextDocumentLayout>
#include <QCoroTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QString failedText() {
    return l10n::tr(QStringLiteral("تعذّر إنشاء الفيديو."), QStringLiteral("Could not create video."));
}

// A round button of the sheet: a background swatch (its gradient is data)
// or an icon, inside a ring in a colour role.
class RoundButton : public QPushButton {
  public:
    explicit RoundButton(QWidget *parent) : QPushButton(parent) {
        setFixedSize(36, 36);
        setCursor(Qt::PointingHandCursor);
    }
    void setGradient(const QColor &from, const QColor &to) {
        m_from = from;
        m_to = to;
        update();
    }
    void setRing(Kit::Role role, int width, bool tinted = false) {
        m_ring = role;
        m_width = width;
        m_tinted = tinted;
        update();
    }

  protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double inset = m_width / 2.0 + 0.5;
        const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        if (m_from.isValid()) {
            QLinearGradient g(r.topLeft(), r.bottomRight());
            g.setColorAt(0, m_from);
            g.setColorAt(1, m_to);
            p.setBrush(g);
        } else {
            p.setBrush(m_tinted ? Kit::alpha(Kit::color(Kit::Role::Muted, this), 0.24) : QBrush(Qt::NoBrush));
        }
        p.setPen(QPen(Kit::color(m_ring, this), m_width));
        p.drawEllipse(r);
        if (!icon().isNull()) {
            const QSize s = iconSize();
            icon().paint(&p, QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s));
        }
    }

  private:
    QColor m_from, m_to;
    Kit::Role m_ring = Kit::Role::OutlineVariant;
    int m_width = 1;
    bool m_tinted = false;
};
} // namespace

VideoCard::VideoCard(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("videoCard"));
}

void VideoCard::setData(const VideoCardData &data, const QSize &previewSize) {
    m_data = data;
    m_preview = previewSize;
    update();
}

void VideoCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double scale = double(width()) / double(m_preview.width());
    p.scale(scale, scale);
    paintCard(p, m_preview, m_data);
}

QByteArray VideoCard::capturePng(double scale) const {
    const QSize out(int(std::lround(m_preview.width() * scale)),
                    int(std::lround(m_preview.height() * scale)));
    QImage image(out, QImage::Format_ARGB32_Premultiplied);
    image.fill(RecordingsPalette::backing);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.scale(scale, scale);
        paintCard(p, m_preview, m_data);
    }
    return Kit::pngBytes(image);
}

void VideoCard::paintCard(QPainter &p, const QSizeF &size, const VideoCardData &d) {
    const QRectF r(QPointF(0, 0), size);
    p.save();
    p.setClipRect(r);
    if (d.hasVideo) {
        QLinearGradient veil(r.topLeft(), r.bottomLeft());
        veil.setColorAt(0, RecordingsPalette::veilTop);
        veil.setColorAt(0.5, RecordingsPalette::veilMiddle);
        veil.setColorAt(1, RecordingsPalette::veilBottom);
        p.fillRect(r, veil);
    } else {
        QImage image;
        if (d.imagePath && QFileInfo(*d.imagePath).isFile()) {
            QImageReader reader(*d.imagePath);
            reader.setAutoTransform(true);
            image = reader.read();
        }
        if (!image.isNull()) {
            const QSizeF cover = QSizeF(image.size()).scaled(size, Qt::KeepAspectRatioByExpanding);
            p.drawImage(QRectF((size.width() - cover.width()) / 2, (size.height() - cover.height()) / 2,
                               cover.width(), cover.height()),
                        image);
            p.fillRect(r, RecordingsPalette::photoVeil);
        } else {
            QLinearGradient g(r.topRight(), r.bottomLeft());
            g.setColorAt(0, d.from);
            g.setColorAt(1, d.to);
            p.fillRect(r, g);
        }
    }

    const double margin = 28;
    const double inner = size.width() - 2 * margin;
    // The ayah's text: centred, right to left, at most 300 wide.
    QTextDocument ayah;
    ayah.setDocumentMargin(0);
    // The picture's own size, not the interface's text scale.
    QFont ayahFont = KitFonts::quran(22, QFont::DemiBold);
    ayahFont.setPixelSize(22);
    ayah.setDefaultFont(ayahFont);
    ayah.setHtml(
        QStringLiteral("<div dir=\"rtl\" align=\"center\" style=\"color:white;line-height:190%;\">%1</div>")
            .arg(d.ayahText.toHtmlEscaped()));
    ayah.setTextWidth(std::min(300.0, inner));
    const QSizeF ayahSize = ayah.size();

    QFont pillFont;
    pillFont.setPixelSize(13);
    pillFont.setBold(true);
    QFont dedicationFont;
    dedicationFont.setPixelSize(12);
    dedicationFont.setWeight(QFont::DemiBold);
    QFont nameFont;
    nameFont.setPixelSize(15);
    nameFont.setBold(true);
    const QFontMetricsF pillMetrics(pillFont);
    const double pillH = d.surahName.isEmpty() ? 0 : pillMetrics.height() + 10;
    QRectF dedicationRect;
    if (!d.dedication.isEmpty())
        dedicationRect =
            QFontMetricsF(dedicationFont)
                .boundingRect(QRectF(0, 0, inner, 1000), Qt::AlignHCenter | Qt::TextWordWrap, d.dedication);
    const double footerH = QFontMetricsF(nameFont).height();
    const double fixed = pillH + (pillH > 0 ? 18 : 0) + 16 +
                         (d.dedication.isEmpty() ? 0 : dedicationRect.height() + 10) + footerH;
    const double room = size.height() - 2 * margin - fixed;
    const double ayahScale = ayahSize.height() > room && room > 0 ? room / ayahSize.height() : 1.0;
    const double total = fixed + ayahSize.height() * ayahScale;
    double y = (size.height() - total) / 2;

    if (pillH > 0) {
        const double w = pillMetrics.horizontalAdvance(d.surahName) + 28;
        const QRectF pill((size.width() - w) / 2, y, w, pillH);
        p.setPen(Qt::NoPen);
        p.setBrush(RecordingsPalette::gold);
        p.drawRoundedRect(pill, pillH / 2, pillH / 2);
        p.setPen(RecordingsPalette::pillInk);
        p.setFont(pillFont);
        p.drawText(pill, Qt::AlignCenter, d.surahName);
        y += pillH + 18;
    }
    p.save();
    p.translate((size.width() - ayahSize.width() * ayahScale) / 2, y);
    p.scale(ayahScale, ayahScale);
    ayah.drawContents(&p);
    p.restore();
    y += ayahSize.height() * ayahScale + 16;
    if (!d.dedication.isEmpty()) {
        p.setPen(RecordingsPalette::gold);
        p.setFont(dedicationFont);
        p.drawText(QRectF(margin, y, inner, dedicationRect.height()), Qt::AlignHCenter | Qt::TextWordWrap,
                   d.dedication);
        y += dedicationRect.height() + 10;
    }
    const QString app = QStringLiteral("نُورافو");
    const QFontMetricsF nameMetrics(nameFont);
    const double iconW = 18;
    const double rowW = nameMetrics.horizontalAdvance(app) + 6 + iconW;
    const double x0 = (size.width() - rowW) / 2;
    p.drawPixmap(QRectF(x0 + rowW - iconW, y + (footerH - iconW) / 2, iconW, iconW).toRect(),
                 Fa::pixmap(Fa::Book, RecordingsPalette::gold, 18, 3));
    p.setPen(RecordingsPalette::gold);
    p.setFont(nameFont);
    p.drawText(QRectF(x0, y, rowW - iconW - 6, footerH), Qt::AlignCenter, app);
    p.restore();
}

const QList<VideoSheet::Format> &VideoSheet::formats() {
    static const QList<Format> list{
        {"ريلز/ستوري", "Reels/Story", "9:16", {360, 640}, {1080, 1920}},
        {"مربّع", "Square", "1:1", {360, 360}, {1080, 1080}},
        {"يوتيوب", "YouTube", "16:9", {640, 360}, {1920, 1080}},
    };
    return list;
}

VideoSheet::VideoSheet(QWidget *context, const Recording &recording)
    : RecordingSheet(context), m_recording(recording) {
    setObjectName(QStringLiteral("videoSheet"));
    installRecordingServices(); // the reader may open it without the list
    _ayahText = lookupAyahText();
    const QColor fg = textColor();
    addTitle(Fa::Film, l10n::tr(QStringLiteral("إنشاء فيديو"), QStringLiteral("Create video")));

    m_box = new QWidget(panel());
    m_box->setObjectName(QStringLiteral("videoPreview"));
    m_card = new VideoCard(m_box);
    body()->addWidget(m_box, 0, Qt::AlignHCenter);

    auto section = [&](const QString &text) { addLabel(text, Kit::TextStyle::BodyStrong); };
    section(l10n::tr(QStringLiteral("المقاس"), QStringLiteral("Format")));
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    for (int i = 0; i < formats().size(); ++i) {
        const Format &f = formats().at(i);
        auto *chip = new Chip(l10n::tr(QString::fromUtf8(f.label), QString::fromLatin1(f.english)) + u' ' +
                                  QString::fromLatin1(f.ratio),
                              0, panel());
        chip->setObjectName(QStringLiteral("formatChip%1").arg(i));
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        connect(chip, &QPushButton::clicked, this, [this, i] { selectFormat(i); });
        m_formatChips.append(chip);
        chips->addWidget(chip);
    }
    chips->addStretch();
    body()->addLayout(chips);

    section(l10n::tr(QStringLiteral("الخلفية"), QStringLiteral("Background")));
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    for (int i = 0; i < gradients().size(); ++i) {
        auto *swatch = new RoundButton(panel());
        swatch->setObjectName(QStringLiteral("gradientSwatch%1").arg(i));
        swatch->setGradient(gradients().at(i).first, gradients().at(i).second);
        connect(swatch, &QPushButton::clicked, this, [this, i] { selectGradient(i); });
        m_swatches.append(swatch);
        row->addWidget(swatch);
    }
    auto round = [&](char16_t glyph, const QString &name, const QString &accessible) {
        auto *b = new RoundButton(panel());
        b->setObjectName(name);
        b->setIcon(Fa::icon(glyph, fg, 16));
        b->setIconSize(QSize(16, 16));
        b->setAccessibleName(accessible);
        b->setToolTip(accessible);
        row->addWidget(b);
        return b;
    };
    m_imageButton =
        round(Fa::PictureOutline, QStringLiteral("imageButton"),
              l10n::tr(QStringLiteral("اختيار صورة كخلفية"), QStringLiteral("Pick a background image")));
    m_videoButton =
        round(Fa::VideoCamera, QStringLiteral("videoButton"),
              l10n::tr(QStringLiteral("اختيار فيديو كخلفية"), QStringLiteral("Pick a background video")));
    m_remove =
        round(Fa::Times, QStringLiteral("removeBackground"),
              l10n::tr(QStringLiteral("إزالة الخلفية المخصّصة"), QStringLiteral("Remove custom background")));
    connect(m_imageButton, &QPushButton::clicked, this, [this] { _pickImage(); });
    connect(m_videoButton, &QPushButton::clicked, this, [this] { _pickVideo(); });
    connect(m_remove, &QPushButton::clicked, this, &VideoSheet::clearCustom);
    row->addStretch();
    body()->addLayout(row);

    m_caption = addLabel(QString(), Kit::TextStyle::Caption, Kit::Role::Muted);
    m_caption->setObjectName(QStringLiteral("backgroundCaption"));

    m_create = new SheetButton(l10n::tr(QStringLiteral("إنشاء ومشاركة"), QStringLiteral("Create & share")),
                               Fa::ShareAlt, panel());
    m_create->setObjectName(QStringLiteral("createShare"));
    connect(m_create, &QPushButton::clicked, this, [this] { _generate(); });
    body()->addWidget(m_create);
    refresh();
}

VideoSheet::~VideoSheet() = default;

QString VideoSheet::lookupAyahText() const {
    if (m_recording.ayahNumber > 0 && RecitationFeedback::defaultTextLookup) {
        try {
            const QString text =
                RecitationFeedback::defaultTextLookup(m_recording.surahNumber, m_recording.ayahNumber);
            if (!text.trimmed().isEmpty())
                return text;
        } catch (...) {
        }
    }
    return m_recording.title;
}

void VideoSheet::selectFormat(int index) {
    _formatIndex = std::clamp(index, 0, int(formats().size()) - 1);
    refresh();
}

void VideoSheet::selectGradient(int index) {
    _gradientIndex = std::clamp(index, 0, int(gradients().size()) - 1);
    _imagePath.reset();
    refresh();
}

void VideoSheet::setImage(const QString &path) {
    _imagePath = path;
    refresh();
}

void VideoSheet::clearCustom() {
    _imagePath.reset();
    refresh();
}

void VideoSheet::refresh() {
    const Format &f = formats().at(_formatIndex);
    // At most 320 high, and no wider than the sheet allows.
    const double maxW = std::max(200, std::min(panel()->width() > 0 ? panel()->width() - 40 : 640, 640));
    const double scale = std::min({320.0 / f.preview.height(), maxW / f.preview.width(), 1.0});
    const QSize shown(int(std::lround(f.preview.width() * scale)),
                      int(std::lround(f.preview.height() * scale)));
    m_box->setFixedSize(shown);
    m_card->setGeometry(QRect(QPoint(0, 0), shown));
    const auto &[from, to] = gradients().at(_gradientIndex);
    m_card->setData(
        {_ayahText, m_recording.surahName, m_recording.dedication, from, to, _imagePath, hasVideo()},
        f.preview);

    for (int i = 0; i < m_formatChips.size(); ++i)
        m_formatChips.at(i)->setChecked(i == _formatIndex);
    const bool custom = _imagePath.has_value() || hasVideo();
    for (int i = 0; i < m_swatches.size(); ++i) {
        const bool chosen = i == _gradientIndex && !custom;
        static_cast<RoundButton *>(m_swatches.at(i))
            ->setRing(chosen ? Kit::Role::BrandGold : Kit::Role::Outline, chosen ? 3 : 1);
        m_swatches.at(i)->setProperty("chosen", chosen);
    }
    static_cast<RoundButton *>(m_imageButton)
        ->setRing(_imagePath ? Kit::Role::BrandGold : Kit::Role::BrandViolet, _imagePath ? 3 : 1);
    static_cast<RoundButton *>(m_videoButton)->setRing(Kit::Role::BrandViolet, 1);
    static_cast<RoundButton *>(m_remove)->setRing(Kit::Role::Outline, 1, true);
    m_remove->setVisible(custom);
    m_caption->setVisible(custom);
    m_caption->setText(l10n::tr(QStringLiteral("تم اختيار صورتك كخلفية"),
                                QStringLiteral("Your image is set as the background")));
    m_create->setBusy(_busy);
    m_create->setEnabled(!_busy);
}

QCoro::Task<> VideoSheet::_pickImage() {
    QPointer<VideoSheet> self(this);
    QString path;
    try {
        path = RecordingActions::dialogs().openFile(
            this, l10n::tr(QStringLiteral("اختيار صورة كخلفية"), QStringLiteral("Pick a background image")),
            QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.bmp)"));
    } catch (...) {
        co_return;
    }
    if (self && !path.isEmpty() && QFileInfo(path).isFile())
        setImage(path);
}

QCoro::Task<> VideoSheet::_pickVideo() {
    QPointer<VideoSheet> self(this);
    QString path;
    try {
        path = RecordingActions::dialogs().openFile(
            this, l10n::tr(QStringLiteral("اختيار فيديو كخلفية"), QStringLiteral("Pick a background video")),
            QStringLiteral("Videos (*.mp4 *.mov *.mkv *.webm)"));
    } catch (...) {
        path.clear();
    }
    if (!self || path.isEmpty() || !QFileInfo(path).isFile())
        co_return;
    // This build has no video player for a moving background.
    showSnackBar(this, l10n::tr(QStringLiteral("تعذّر فتح هذا الفيديو."),
                                QStringLiteral("Could not open this video.")));
}

QString VideoSheet::clipsFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
        .filePath(QStringLiteral("clips"));
}

QString VideoSheet::outputPath(const QString &folder, qint64 nowMs) const {
    QString ratio = QString::fromLatin1(formats().at(_formatIndex).ratio);
    ratio.replace(u':', u'-');
    QString id;
    for (QChar c : m_recording.id)
        id.append(c.isLetterOrNumber() || c == u'-' || c == u'_' ? c : QChar(u'_'));
    return QDir(folder).filePath(QStringLiteral("clip_%1_%2_%3.mp4").arg(id, ratio).arg(nowMs));
}

void VideoSheet::_sweepOldClips(const QString &directory, const QDateTime &now) {
    const QDir dir(directory);
    if (!dir.exists())
        return;
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &file : files) {
        const QString name = file.fileName();
        if (!name.startsWith(QLatin1String("clip_")) || !name.endsWith(QLatin1String(".mp4")))
            continue;
        if (file.lastModified().secsTo(now) > 86'400)
            QFile::remove(file.absoluteFilePath());
    }
}

QCoro::Task<> VideoSheet::_generate() {
    if (_busy)
        co_return;
    if (!m_recording.filePath.toLower().endsWith(QLatin1String(".wav"))) {
        showSnackBar(this, l10n::tr(QStringLiteral("الفيديو متاح للتسجيلات الجديدة فقط (WAV)."),
                                    QStringLiteral("Video is available for new (WAV) recordings only.")));
        co_return;
    }
    _busy = true;
    refresh();
    QPointer<VideoSheet> self(this);
    showSnackBar(this,
                 hasVideo()
                     ? l10n::tr(QStringLiteral("جارٍ تركيب الفيديو… قد يستغرق دقيقة."),
                                QStringLiteral("Composing the video… this may take a minute."))
                     : l10n::tr(QStringLiteral("جارٍ إنشاء الفيديو…"), QStringLiteral("Creating the video…")),
                 60'000);
    try {
        QTimer wait;
        wait.setSingleShot(true);
        wait.start(60);
        co_await wait;
        if (!self)
            co_return;
        const Format f = formats().at(_formatIndex);
        const QByteArray png = m_card->capturePng(double(f.output.width()) / f.preview.width());
        if (png.isEmpty()) {
            showSnackBar(this, failedText());
        } else {
            const QString folder = clipsFolder();
            QDir().mkpath(folder);
            _sweepOldClips(folder);
            const QString out = outputPath(folder, QDateTime::currentMSecsSinceEpoch());
            const std::optional<QString> error = VideoMaker::make(f.output.height(), png, out, std::nullopt,
                                                                  m_recording.filePath, f.output.width());
            hideSnackBar(this);
            if (!error) {
                Recording clip = m_recording;
                clip.filePath = out;
                clip.dedication.clear(); // the card shows it; the caption does not
                co_await RecordingActions::share(this, clip);
            } else {
                showSnackBar(this, failedText() + u'\n' + *error, 6000);
            }
        }
    } catch (const std::exception &e) {
        if (self)
            showSnackBar(this, failedText() + u'\n' + QString::fromLocal8Bit(e.what()), 6000);
    }
    if (!self)
        co_return;
    _busy = false;
    refresh();
}

QCoro::Task<> showVideoSheet(QWidget *context, Recording recording) {
    auto *sheet = new VideoSheet(context, recording);
    co_await sheet->exec();
}
