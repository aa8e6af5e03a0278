#include "features/reader/sheets/share_card_sheet.h"

#include "core/l10n/l10n.h"
#include "core/reading/surah_table.h"
#include "features/recordings/recording_actions.h"
#include "whole_file_writer.h"
#include "widgets/app_scope.h"
#include "widgets/card.h"
#include "widgets/glyph_icons.h"
#include "widgets/kit_helpers.h"
#include "widgets/modal_overlay.h"
#include "widgets/swatch.h"

#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTemporaryDir>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <qcoro/qcorotimer.h>

namespace {
constexpr double kInset = 28;

QFont pixelFont(double px, int weight) {
    QFont f;
    f.setPixelSize(int(std::lround(px)));
    f.setWeight(QFont::Weight(weight));
    return f;
}

const QString kProduct = QStringLiteral("نُورافو");

std::unique_ptr<QTextDocument> ayahDocument(const ShareCardOptions &o, const ShareCardContent &c,
                                            double width, const QColor &color) {
    auto doc = std::make_unique<QTextDocument>();
    doc->setDocumentMargin(0);
    doc->setDefaultFont(pixelFont(std::clamp(o.fontSize, 18.0, 40.0), 600));
    QTextOption option(Qt::AlignHCenter);
    option.setTextDirection(Qt::RightToLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    doc->setDefaultTextOption(option);
    doc->setPlainText(c.text);
    QTextCursor cursor(doc.get());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat block;
    block.setAlignment(Qt::AlignHCenter);
    block.setLayoutDirection(Qt::RightToLeft);
    // Line height 1.9 times the font size, whatever the font's own spacing.
    block.setLineHeight(1.9 * std::clamp(o.fontSize, 18.0, 40.0), QTextBlockFormat::FixedHeight);
    cursor.mergeBlockFormat(block);
    QTextCharFormat chars;
    chars.setForeground(color);
    cursor.mergeCharFormat(chars);
    doc->setTextWidth(width);
    return doc;
}

double signatureHeight() {
    return std::max(18.0, QFontMetricsF(pixelFont(18, 700)).height());
}
} // namespace

// ------------------------------------------------------------------ card

namespace ShareCard {

QColor onAccent(const QColor &accent) {
    const auto lin = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const double l =
        0.2126 * lin(accent.redF()) + 0.7152 * lin(accent.greenF()) + 0.0722 * lin(accent.blueF());
    return l > 0.5 ? darkInk() : lightInk();
}

// The card's words are Arabic: so are its digits.
QString arabicNumber(int n) {
    return l10n::number(QLocale(QLocale::Arabic, QLocale::Egypt), n);
}

QString badgeText(const ShareCardContent &c) {
    if (c.surahName.isEmpty())
        return QStringLiteral("آية ") + arabicNumber(c.ayahNumber);
    return c.surahName + QStringLiteral(" • ") + arabicNumber(c.ayahNumber);
}

QList<Item> layout(const ShareCardOptions &o, const ShareCardContent &c, double width) {
    QList<Item> items;
    const double inner = width - 2 * kInset;
    double y = kInset;
    const bool signature = o.showSignature;
    const bool minimal = o.layout == 1;
    if (signature && o.signatureOnTop) {
        items.append({Part::signature, QRectF(kInset, y, inner, signatureHeight())});
        y += signatureHeight();
    }
    if (o.showBadge && !minimal) {
        if (!items.isEmpty())
            y += 20;
        const QFontMetricsF fm(pixelFont(15, 700));
        const double w = std::min(inner, fm.horizontalAdvance(badgeText(c)) + 32);
        const double h = fm.height() + 12;
        items.append({Part::badge, QRectF((width - w) / 2, y, w, h)});
        y += h;
    }
    if (!items.isEmpty())
        y += 24;
    const auto doc = ayahDocument(o, c, inner, lightInk());
    items.append({Part::text, QRectF(kInset, y, inner, doc->size().height())});
    y += doc->size().height();
    if (!minimal) {
        y += 18;
        items.append({Part::divider, QRectF(kInset, y, inner, 1)});
        y += 1;
    }
    if (signature && !o.signatureOnTop) {
        y += 8;
        items.append({Part::signature, QRectF(kInset, y, inner, signatureHeight())});
    }
    return items;
}

double height(const ShareCardOptions &o, const ShareCardContent &c, double width) {
    const QList<Item> items = layout(o, c, width);
    return items.last().rect.bottom() + kInset;
}

void paint(QPainter &p, const ShareCardOptions &o, const ShareCardContent &c, double width) {
    const QRectF r(0, 0, width, height(o, c, width));
    const QColor accent = accentColors().value(std::clamp(o.accentIndex, 0, 4));
    const QColor text = textColors().value(std::clamp(o.textColorIndex, 0, 5));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath frame;
    frame.addRoundedRect(r, 24, 24);
    p.setClipPath(frame);
    QImage image;
    if (o.imagePath && o.gradientIndex < 0) {
        QImageReader reader(*o.imagePath);
        reader.setAutoTransform(true);
        image = reader.read();
    }
    if (!image.isNull()) {
        const QSizeF cover = QSizeF(image.size()).scaled(r.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF((r.width() - cover.width()) / 2, (r.height() - cover.height()) / 2, cover.width(),
                           cover.height()),
                    image);
        QColor shade = veil(o.darkOverlay);
        shade.setAlphaF(std::clamp(o.overlayOpacity, 0.0, 0.8));
        p.fillRect(r, shade);
    } else {
        const auto g = gradients().value(std::clamp(o.gradientIndex, 0, 7));
        QLinearGradient fill(r.topRight(), r.bottomLeft());
        fill.setColorAt(0, g.first);
        fill.setColorAt(1, g.second);
        p.fillRect(r, fill);
    }
    for (const Item &item : layout(o, c, width)) {
        switch (item.part) {
        case Part::signature: {
            const QFont f = pixelFont(18, 700);
            const double tw = QFontMetricsF(f).horizontalAdvance(kProduct);
            const double rowW = 18 + 8 + tw;
            const double x0 = item.rect.center().x() - rowW / 2;
            // Right to left: the icon stands first, at the right.
            p.drawPixmap(QRectF(x0 + tw + 8, item.rect.center().y() - 9, 18, 18).toRect(),
                         Fa::pixmap(Fa::Book, accent, 18, 3));
            p.setFont(f);
            p.setPen(accent);
            p.drawText(QRectF(x0, item.rect.top(), tw + 1, item.rect.height()), Qt::AlignCenter, kProduct);
            break;
        }
        case Part::badge:
            p.setPen(Qt::NoPen);
            p.setBrush(accent);
            p.drawRoundedRect(item.rect, 40, 40);
            p.setFont(pixelFont(15, 700));
            p.setPen(onAccent(accent));
            p.drawText(item.rect, Qt::AlignCenter, badgeText(c));
            break;
        case Part::text: {
            const auto doc = ayahDocument(o, c, item.rect.width(), text);
            if (!image.isNull()) {
                // A soft shadow keeps the text readable over a picture.
                QImage shadow(item.rect.size().toSize() + QSize(24, 24), QImage::Format_ARGB32_Premultiplied);
                shadow.fill(Qt::transparent);
                {
                    QPainter sp(&shadow);
                    sp.translate(12, 14);
                    auto dark = ayahDocument(o, c, item.rect.width(), textShadow());
                    dark->drawContents(&sp);
                }
                p.drawImage(item.rect.topLeft() - QPointF(12, 12), shadow);
            }
            p.save();
            p.translate(item.rect.topLeft());
            doc->drawContents(&p);
            p.restore();
            break;
        }
        case Part::divider: {
            QColor line = accent;
            line.setAlphaF(0.4);
            p.fillRect(item.rect, line);
            break;
        }
        }
    }
    p.setClipping(false);
    QColor border = accent;
    const bool framed = o.layout == 2;
    border.setAlphaF(framed ? 0.9 : 0.55);
    const double bw = framed ? 3 : 1;
    p.setPen(QPen(border, bw));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), 24, 24);
    p.restore();
}

QByteArray capturePng(const ShareCardOptions &o, const ShareCardContent &c, double width, double ratio) {
    const double h = height(o, c, width);
    const QSize px(int(std::lround(width * ratio)), int(std::lround(h * ratio)));
    if (px.isEmpty())
        return {};
    QImage image(px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.scale(ratio, ratio);
        paint(p, o, c, width);
    }
    return Kit::pngBytes(image);
}

} // namespace ShareCard

AyahCardView::AyahCardView(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ayahCard"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void AyahCardView::set(const ShareCardOptions &o, const ShareCardContent &c) {
    m_options = o;
    m_content = c;
    updateGeometry();
    update();
}

double AyahCardView::cardWidth() const {
    return std::min(ShareCard::kWidth, double(std::max(width(), 200)));
}

QSize AyahCardView::sizeHint() const {
    return {int(ShareCard::kWidth), heightForWidth(int(ShareCard::kWidth))};
}

int AyahCardView::heightForWidth(int w) const {
    const double cw = std::min(ShareCard::kWidth, double(std::max(w, 200)));
    return int(std::ceil(ShareCard::height(m_options, m_content, cw)));
}

void AyahCardView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const double cw = cardWidth();
    p.translate((width() - cw) / 2, 0);
    ShareCard::paint(p, m_options, m_content, cw);
}

// ------------------------------------------------------------------ sheet

AyahShareSheet::AyahShareSheet(QWidget *context, const Ayah &ayah) : RecordingSheet(context), m_ayah(ayah) {
    setObjectName(QStringLiteral("shareCardSheet"));
    if (ayah.surah >= 1 && ayah.surah <= 114) {
        m_surahAr = surahTable[ayah.surah - 1].arabicName.toString();
        m_surahEn = surahTable[ayah.surah - 1].englishName.toString();
    }
    const QColor fg = textColor();
    m_card = new AyahCardView;
    body()->addWidget(m_card);
    body()->addSpacing(4);

    const auto label = [&](const QString &text) { addLabel(text, Kit::TextStyle::BodyStrong); };
    const auto hrow = [&](const QList<QAbstractButton *> &buttons) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        for (QAbstractButton *b : buttons)
            row->addWidget(b);
        row->addStretch();
        body()->addLayout(row);
    };

    label(l10n::tr("الخلفية", "Background"));
    auto *image = new Swatch(Qt::NoBrush);
    image->setObjectName(QStringLiteral("shareImageSwatch"));
    image->setIcon(Fa::icon(Fa::PictureOutline, fg, 16));
    connect(image, &QAbstractButton::clicked, this, [this] { _pickImage(); });
    m_backgrounds << image;
    for (int i = 0; i < ShareCard::gradients().size(); ++i) {
        const auto g = ShareCard::gradients()[i];
        auto *b = new Swatch(Swatch::diagonal(g.first, g.second));
        b->setObjectName(QStringLiteral("shareGradient%1").arg(i));
        connect(b, &QAbstractButton::clicked, this, [this, i] { selectGradient(i); });
        m_backgrounds << b;
    }
    {
        auto *grid = new QGridLayout;
        grid->setSpacing(8);
        for (int i = 0; i < m_backgrounds.size(); ++i)
            grid->addWidget(m_backgrounds[i], i / 5, i % 5);
        grid->setColumnStretch(5, 1);
        body()->addLayout(grid);
    }

    m_overlayRow = new QWidget;
    auto *overlay = new QHBoxLayout(m_overlayRow);
    overlay->setContentsMargins(0, 0, 0, 0);
    m_overlayLabel = Kit::textLabel(l10n::tr("شفافية الطبقة", "Overlay"), Kit::TextStyle::BodyStrong);
    m_overlay = new QSlider(Qt::Horizontal);
    m_overlay->setObjectName(QStringLiteral("shareOverlay"));
    m_overlay->setRange(0, 800);
    connect(m_overlay, &QSlider::valueChanged, this, [this](int v) {
        if (m_refreshing)
            return;
        m_o.overlayOpacity = v / 1000.0;
        refresh();
    });
    m_overlayColour = new ActionButton(QString(), 0, ActionButton::Variant::Text);
    m_overlayColour->setObjectName(QStringLiteral("shareOverlayColour"));
    m_overlayColour->setCompact(true);
    m_overlayColour->setTone(Kit::Role::Accent);
    connect(m_overlayColour, &QAbstractButton::clicked, this, [this] {
        m_o.darkOverlay = !m_o.darkOverlay;
        refresh();
    });
    overlay->addWidget(m_overlayLabel);
    overlay->addWidget(m_overlay, 1);
    overlay->addWidget(m_overlayColour);
    body()->addWidget(m_overlayRow);

    label(l10n::tr("لون النص", "Text colour"));
    for (int i = 0; i < ShareCard::textColors().size(); ++i) {
        auto *b = new Swatch(ShareCard::textColors()[i], 34);
        connect(b, &QAbstractButton::clicked, this, [this, i] {
            m_o.textColorIndex = i;
            refresh();
        });
        m_textSwatches << b;
    }
    hrow(m_textSwatches);

    {
        auto *row = new QHBoxLayout;
        auto *l = Kit::textLabel(l10n::tr("حجم الخط", "Font size"), Kit::TextStyle::BodyStrong);
        m_font = new QSlider(Qt::Horizontal);
        m_font->setObjectName(QStringLiteral("shareFontSize"));
        m_font->setRange(1800, 4000);
        connect(m_font, &QSlider::valueChanged, this, [this](int v) {
            if (m_refreshing)
                return;
            m_o.fontSize = v / 100.0;
            refresh();
        });
        row->addWidget(l);
        row->addWidget(m_font, 1);
        body()->addLayout(row);
    }

    label(l10n::tr("لون الإطار والشارة", "Accent / frame"));
    for (int i = 0; i < ShareCard::accentColors().size(); ++i) {
        auto *b = new Swatch(ShareCard::accentColors()[i], 34);
        connect(b, &QAbstractButton::clicked, this, [this, i] {
            m_o.accentIndex = i;
            refresh();
        });
        m_accentSwatches << b;
    }
    hrow(m_accentSwatches);

    label(l10n::tr("التخطيط", "Layout"));
    const char *layouts[3][2] = {{"كلاسيكي", "Classic"}, {"بسيط", "Minimal"}, {"إطار", "Framed"}};
    for (int i = 0; i < 3; ++i) {
        auto *b = new Chip(l10n::tr(layouts[i][0], layouts[i][1]));
        b->setObjectName(QStringLiteral("shareLayout%1").arg(i));
        b->setCheckable(true);
        connect(b, &QAbstractButton::clicked, this, [this, i] {
            m_o.layout = i;
            refresh();
        });
        m_layouts << b;
    }
    hrow(m_layouts);

    const char *flags[3][2] = {
        {"شارة السورة", "Surah badge"}, {"التوقيع", "Signature"}, {"التوقيع بالأعلى", "Signature on top"}};
    for (int i = 0; i < 3; ++i) {
        auto *b = new Chip(l10n::tr(flags[i][0], flags[i][1]));
        b->setCheckable(true);
        connect(b, &QAbstractButton::clicked, this, [this, i](bool on) {
            (i == 0 ? m_o.showBadge : i == 1 ? m_o.showSignature : m_o.signatureOnTop) = on;
            refresh();
        });
        m_flags << b;
    }
    {
        auto *grid = new QGridLayout;
        grid->setSpacing(8);
        grid->addWidget(m_flags[0], 0, 0);
        grid->addWidget(m_flags[1], 0, 1);
        grid->addWidget(m_flags[2], 1, 0, 1, 2, Qt::AlignRight | Qt::AlignAbsolute);
        grid->setColumnStretch(2, 1);
        body()->addLayout(grid);
    }

    m_share = new SheetButton(l10n::tr("مشاركة كصورة", "Share as image"), Fa::ShareAlt);
    m_share->setObjectName(QStringLiteral("shareButton"));
    connect(m_share, &QAbstractButton::clicked, this, [this] { _share(); });
    body()->addWidget(m_share);
    refresh();
    setProperty("ready", true);
}

ShareCardContent AyahShareSheet::content() const {
    const QString plain = m_ayah.imlaei.trimmed();
    return {plain.isEmpty() ? m_ayah.text.trimmed() : plain, m_surahAr, m_ayah.number};
}

QString AyahShareSheet::caption() const {
    return l10n::tr(m_surahAr + QStringLiteral(" • آية ") + ShareCard::arabicNumber(m_ayah.number) +
                        QStringLiteral("\nمن تطبيق نُورافو"),
                    m_surahEn + QStringLiteral(" • Ayah ") + QString::number(m_ayah.number) +
                        QStringLiteral("\nvia Nuravo"));
}

void AyahShareSheet::setOptions(const ShareCardOptions &o) {
    m_o = o;
    refresh();
}

void AyahShareSheet::selectGradient(int index) {
    m_o.gradientIndex = std::clamp(index, 0, 7);
    m_o.imagePath.reset();
    refresh();
}

void AyahShareSheet::usePickedImage(const QString &path) {
    if (path.isEmpty())
        return;
    m_o.imagePath = path;
    m_o.gradientIndex = -1;
    if (m_o.overlayOpacity < 0.25)
        m_o.overlayOpacity = 0.4;
    refresh();
}

QCoro::Task<> AyahShareSheet::_pickImage() {
    QPointer<AyahShareSheet> self(this);
    QString path;
    try {
        path =
            RecordingActions::dialogs().openFile(this, l10n::tr("اختر صورة", "Choose an image"),
                                                 QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.bmp)"));
    } catch (...) {
        toast(l10n::tr("تعذّر اختيار الصورة", "Could not pick the image"));
        co_return;
    }
    if (!self || isClosed())
        co_return;
    if (!path.isEmpty() && QImageReader(path).canRead())
        usePickedImage(path);
    else if (!path.isEmpty())
        toast(l10n::tr("تعذّر اختيار الصورة", "Could not pick the image"));
}

QString AyahShareSheet::shareFolder() {
    // A private folder: nothing of other programs in the system's temporary
    // folder is ever looked at or removed.
    static QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("nuravo-share-XXXXXX")));
    return dir.isValid() ? dir.path() : QString();
}

QCoro::Task<> AyahShareSheet::_share() {
    if (m_sharing)
        co_return;
    const QString text = caption();
    const QString couldNotCreate = l10n::tr("تعذّر إنشاء الصورة", "Could not create the image");
    const QString failed = l10n::tr("تعذّرت المشاركة", "Sharing failed");
    QPointer<AyahShareSheet> self(this);
    m_sharing = true;
    refresh();
    co_await QCoro::sleepFor(std::chrono::milliseconds(60));
    if (!self)
        co_return;
    const double width = std::min(ShareCard::kWidth, double(std::max(m_card->width(), 200)));
    const QByteArray png = ShareCard::capturePng(m_o, content(), width, 3);
    if (png.isEmpty()) {
        toast(couldNotCreate);
        m_sharing = false;
        refresh();
        co_return;
    }
    const QString folder = shareFolder();
    QString path;
    bool ok = !folder.isEmpty();
    if (ok) {
        static const QRegularExpression pattern(QStringLiteral("ayah_\\d+\\.png$"));
        QDirIterator it(folder, QDir::Files);
        while (it.hasNext()) {
            const QString file = it.next();
            if (pattern.match(QFileInfo(file).fileName()).hasMatch())
                QFile::remove(file);
        }
        path = QDir(folder).filePath(QStringLiteral("ayah_%1.png").arg(m_ayah.uq));
        ok = WholeFileWriter::write(path, png);
    }
    if (ok) {
        // No share sheet here: the picture and caption go on the clipboard,
        // then the user may keep a copy where they like.
        auto *mime = new QMimeData;
        mime->setUrls({QUrl::fromLocalFile(path)});
        mime->setImageData(QImage::fromData(png, "PNG"));
        mime->setText(text);
        QGuiApplication::clipboard()->setMimeData(mime);
        emit shared(path, text);
        const QString chosen = RecordingActions::dialogs().saveFile(
            this, l10n::tr("حفظ الصورة", "Save the image"), QFileInfo(path).fileName());
        if (!self)
            co_return;
        if (!chosen.isEmpty()) {
            const QString target = RecordingActions::withExtension(chosen, QStringLiteral("png"));
            const bool replace = co_await RecordingActions::confirmReplace(this, target);
            if (!self)
                co_return;
            // Written beside the old file and renamed over it: a failure
            // leaves the old file as it was.
            if (replace)
                ok = WholeFileWriter::copy(path, target);
        }
    }
    if (!ok)
        toast(failed);
    if (!isClosed()) {
        m_sharing = false;
        refresh();
    }
}

void AyahShareSheet::toast(const QString &text) {
    if (isClosed())
        return;
    emit snack(text);
    showSnackBar(this, text);
}

void AyahShareSheet::refresh() {
    m_refreshing = true;
    m_card->set(m_o, content());
    for (int i = 0; i < m_backgrounds.size(); ++i)
        m_backgrounds[i]->setChecked(i == 0 ? m_o.gradientIndex == -1 : m_o.gradientIndex == i - 1);
    for (int i = 0; i < m_textSwatches.size(); ++i)
        m_textSwatches[i]->setChecked(i == m_o.textColorIndex);
    for (int i = 0; i < m_accentSwatches.size(); ++i)
        m_accentSwatches[i]->setChecked(i == m_o.accentIndex);
    for (int i = 0; i < m_layouts.size(); ++i)
        m_layouts[i]->setChecked(i == m_o.layout);
    m_flags[0]->setChecked(m_o.showBadge);
    m_flags[1]->setChecked(m_o.showSignature);
    m_flags[2]->setChecked(m_o.signatureOnTop);
    m_overlayRow->setVisible(m_o.imagePath.has_value());
    m_overlay->setValue(int(std::lround(std::clamp(m_o.overlayOpacity, 0.0, 0.8) * 1000)));
    m_overlayColour->setText(m_o.darkOverlay ? l10n::tr("داكنة", "Dark") : l10n::tr("فاتحة", "Light"));
    m_font->setValue(int(std::lround(std::clamp(m_o.fontSize, 18.0, 40.0) * 100)));
    m_share->setBusy(m_sharing);
    m_share->setEnabled(!m_sharing);
    m_refreshing = false;
}

QCoro::Task<> showAyahShareCard(QWidget *context, AyahShareSheet::Ayah ayah) {
    auto *sheet = new AyahShareSheet(context, ayah);
    co_await sheet->exec();
}
