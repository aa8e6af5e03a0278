#include "features/onboarding/splash_screen.h"

#include "features/onboarding/splash_palette.h"

#include "widgets/app_icon.h"
#include "widgets/kit_fonts.h"
#include "widgets/root_navigator.h"

#include <QCoreApplication>
#include <QEasingCurve>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRandomGenerator>
#include <QTextLayout>
#include <QThreadPool>
#include <cmath>

namespace {
// A curved sub-interval of the controller's run.
double interval(double t, double begin, double end, QEasingCurve::Type curve) {
    const double local = std::clamp((t - begin) / (end - begin), 0.0, 1.0);
    return QEasingCurve(curve).valueForProgress(local);
}

// Converts a glow's blur radius to a Gaussian sigma.
double sigmaFor(double blurRadius) {
    return blurRadius * 0.57735 + 0.5;
}

struct Glow {
    QColor color;
    double blur;
};

// Text drawn as an image so it can glow and take a gradient fill.
struct GlowText {
    QString text;
    QFont font;
    double lineHeight = 0; // factor of the pixel size, 0 for the font's own
    QBrush fill;
    QList<Glow> glows;

    QSizeF size(double width) const {
        const QFontMetricsF fm(font);
        const QStringList lines = text.split(QLatin1Char('\n'));
        const double lh = lineHeight > 0 ? lineHeight * font.pixelSize() : fm.height();
        double w = 0;
        for (const QString &l : lines)
            w = std::max(w, fm.horizontalAdvance(l));
        return {std::min(width, w + 40), lh * lines.size() + 40};
    }

    // The text's coverage mask, 20 pixels of margin for the glows.
    QImage mask(const QSizeF &sz, qreal dpr) const {
        QImage img((sz * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(font);
        p.setPen(splashPalette().mask);
        const QFontMetricsF fm(font);
        const QStringList lines = text.split(QLatin1Char('\n'));
        const double lh = lineHeight > 0 ? lineHeight * font.pixelSize() : fm.height();
        for (int i = 0; i < lines.size(); ++i) {
            const QRectF r(0, 20 + i * lh, sz.width(), lh);
            QTextOption opt(Qt::AlignCenter);
            opt.setTextDirection(Qt::RightToLeft);
            p.drawText(r, lines[i], opt);
        }
        return img;
    }

    QImage render(double width, qreal dpr) const {
        const QSizeF sz = size(width);
        const QImage m = mask(sz, dpr);
        QImage out(m.size(), QImage::Format_ARGB32_Premultiplied);
        out.setDevicePixelRatio(dpr);
        out.fill(Qt::transparent);
        QPainter p(&out);
        for (const Glow &g : glows) {
            QImage tinted = m;
            QPainter tp(&tinted);
            tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tp.fillRect(QRectF(QPointF(0, 0), sz), g.color);
            tp.end();
            QImage soft = blurredImage(tinted, sigmaFor(g.blur) * dpr);
            soft.setDevicePixelRatio(dpr);
            p.drawImage(QPointF(0, 0), soft);
        }
        QImage filled = m;
        QPainter fp(&filled);
        fp.setCompositionMode(QPainter::CompositionMode_SourceIn);
        fp.fillRect(QRectF(QPointF(0, 0), sz), fill);
        fp.end();
        p.drawImage(QPointF(0, 0), filled);
        return out;
    }
};

QFont displayFont(int px, int weight, double letterSpacing = 0) {
    QFont f = KitFonts::quran(px, weight);
    f.setPixelSize(px);
    if (letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}
struct ContentFonts {
    QFont name, verse, tagline, sign;
};

// The content column at a screen size, rendered once; frames only move and
// fade it. Runs on a worker: everything it touches is its own.
QImage renderContent(QSizeF sz, qreal dpr, const ContentFonts &fonts) {
    const double w = sz.width(), h = sz.height();
    const SplashPalette &pal = splashPalette();
    const GlowText name{QStringLiteral("نُورَافُو"),
                        fonts.name,
                        0,
                        pal.name,
                        {{pal.shadow, 4}, {pal.shadow, 12}, {pal.nameGlow, 24}}};
    QLinearGradient gold(0, 0, 0, 1);
    gold.setCoordinateMode(QGradient::ObjectMode);
    gold.setStops(pal.verse);
    const GlowText verse{QStringLiteral("اللَّهُ لَا إِلَٰهَ إِلَّا هُوَ\nالْحَيُّ الْقَيُّومُ"),
                         fonts.verse,
                         1.7,
                         QBrush(gold),
                         {{pal.shadow, 6}, {pal.shadow, 14}}};
    const GlowText tagline{QStringLiteral("رفيقُك إلى القرآن"),
                           fonts.tagline,
                           0,
                           pal.tagline,
                           {{pal.shadow, 4}, {pal.shadow, 10}, {pal.taglineGlow, 16}}};
    const QImage nameImg = name.render(w, dpr);
    const QImage verseImg = verse.render(w, dpr);
    const QImage tagImg = tagline.render(w, dpr);
    const double margin = 20; // glow room around each text image
    const double ornamentH = 22, emblemD = 84 + 2 * 18;
    const double fixed = (nameImg.height() / dpr - 2 * margin) + (verseImg.height() / dpr - 2 * margin) + 12 +
                         ornamentH + emblemD + 8 + (tagImg.height() / dpr - 2 * margin);
    const double unit = std::max(0.0, h - fixed) / 13.0;

    QImage content((sz * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    content.setDevicePixelRatio(dpr);
    content.fill(Qt::transparent);
    QPainter p(&content);
    p.setRenderHint(QPainter::Antialiasing);
    double y = 4 * unit;
    auto place = [&](const QImage &img) {
        const double iw = img.width() / dpr, ih = img.height() / dpr;
        p.drawImage(QPointF((w - iw) / 2, y - margin), img);
        y += ih - 2 * margin;
    };
    place(nameImg);
    y += 2 * unit;
    place(verseImg);
    y += 12;
    // Ornament: two fading lines around the sign.
    {
        const double cy = y + ornamentH / 2;
        const QFont &signFont = fonts.sign;
        const GlowText sign{QStringLiteral("۞"), signFont, 0, pal.sign, {{pal.signGlow, 8}}};
        const QImage signImg = sign.render(w, dpr);
        const double sw = QFontMetricsF(signFont).horizontalAdvance(QStringLiteral("۞"));
        const double rowW = 54 + 10 + sw + 10 + 54;
        const double x0 = (w - rowW) / 2;
        for (double lx : {x0, x0 + 54 + 10 + sw + 10}) {
            QLinearGradient line(lx, 0, lx + 54, 0);
            line.setColorAt(0, Qt::transparent);
            line.setColorAt(0.5, pal.ornamentLine);
            line.setColorAt(1, Qt::transparent);
            p.fillRect(QRectF(lx, cy - 0.5, 54, 1), line);
        }
        p.drawImage(QPointF((w - signImg.width() / dpr) / 2, cy - signImg.height() / dpr / 2), signImg);
        y += ornamentH;
    }
    y += 3 * unit;
    // Book emblem in its glowing disc.
    {
        const QPointF c(w / 2, y + emblemD / 2);
        QRadialGradient disc(c, emblemD / 2);
        QColor a = pal.discCore;
        a.setAlphaF(0.3);
        QColor b = pal.discMid;
        b.setAlphaF(0.1);
        disc.setColorAt(0, a);
        disc.setColorAt(0.45, b);
        disc.setColorAt(1, pal.discEdge);
        p.setPen(Qt::NoPen);
        p.setBrush(disc);
        p.drawEllipse(c, emblemD / 2, emblemD / 2);
        const QRectF iconRect(c.x() - 42, c.y() - 42, 84, 84);
        for (const Glow &g : {Glow{pal.iconGlowWide, 22}, Glow{pal.iconGlowNear, 10}}) {
            QImage glow(QSize(84 + 80, 84 + 80) * dpr, QImage::Format_ARGB32_Premultiplied);
            glow.setDevicePixelRatio(dpr);
            glow.fill(Qt::transparent);
            QPainter gp(&glow);
            paintIcon(gp, AppIcon::MenuBook, QRectF(40, 40, 84, 84), g.color);
            gp.end();
            QImage soft = blurredImage(glow, sigmaFor(g.blur) * dpr);
            soft.setDevicePixelRatio(dpr);
            p.drawImage(iconRect.topLeft() - QPointF(40, 40), soft);
        }
        paintIcon(p, AppIcon::MenuBook, iconRect, pal.icon);
        y += emblemD;
    }
    y += 8;
    place(tagImg);
    p.end();
    return content;
}
struct Content {
    QImage image;
    QRect bounds; // where it has ink, in logical pixels
};

// The rectangle of the image's pixels that are not fully transparent.
QRect inkBounds(const QImage &img) {
    int top = img.height(), bottom = -1, left = img.width(), right = -1;
    for (int y = 0; y < img.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        int x0 = 0;
        while (x0 < img.width() && qAlpha(line[x0]) == 0)
            ++x0;
        if (x0 == img.width())
            continue;
        int x1 = img.width() - 1;
        while (qAlpha(line[x1]) == 0)
            --x1;
        top = std::min(top, y);
        bottom = y;
        left = std::min(left, x0);
        right = std::max(right, x1);
    }
    if (bottom < 0)
        return {};
    const qreal dpr = img.devicePixelRatio();
    return QRectF(QPointF(left, top) / dpr, QPointF(right + 1, bottom + 1) / dpr).toAlignedRect();
}

// Particles reach this far around their centre; the loader's glow this far
// around its track.
constexpr double kParticleReach = 4 + 1;
constexpr double kLoaderReach = 4 + 1;
} // namespace

SplashScreen::SplashScreen(std::function<QWidget *()> next, QWidget *parent)
    : QWidget(parent), m_next(std::move(next)), _c(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("splash"));
    setLayoutDirection(Qt::RightToLeft);
    setAttribute(Qt::WA_OpaquePaintEvent); // until it fades out: every pixel is its own
    auto *rng = QRandomGenerator::global();
    for (int i = 0; i < 14; ++i)
        _particles.append({rng->generateDouble(), 2.5 + 4 * rng->generateDouble(), rng->generateDouble(),
                           0.7 + 0.7 * rng->generateDouble()});
    _c->setStartValue(0.0);
    _c->setEndValue(1.0);
    _c->setDuration(kDurationMs);
    connect(_c, &QVariantAnimation::valueChanged, this, [this] {
        // Held: the last full frame stays until the next screen can be built.
        if (m_held && value() >= kFadeOutFrom && _c->state() == QAbstractAnimation::Running)
            _c->pause();
        requestFrame();
    });
    connect(_c, &QVariantAnimation::finished, this, &SplashScreen::onCompleted);
    _c->start();
}

void SplashScreen::setHeld(bool held) {
    m_held = held;
    if (held)
        return;
    if (_c->state() == QAbstractAnimation::Paused)
        _c->resume();
    else if (_c->state() == QAbstractAnimation::Stopped)
        onCompleted(); // it ran to its end while held
}

double SplashScreen::value() const {
    return std::clamp(_c->currentValue().toDouble(), 0.0, 1.0);
}

SplashScreen::~SplashScreen() {
    delete m_pacer;
}

void SplashScreen::showEvent(QShowEvent *) {
    if (m_background.isNull())
        buildLayers();
    // While it plays, every frame of its window waits for the display
    // server to take the last one, without stopping the UI thread.
    if (!m_pacer)
        m_pacer = new FramePacer(window());
}

void SplashScreen::hideEvent(QHideEvent *) {
    // Gone from the window, it paces its frames no more: the next screen's
    // first frame is not held for a poll of the server. Later, not at once:
    // a window closing hides it on its way down.
    if (m_pacer)
        m_pacer->deleteLater();
}

void SplashScreen::resizeEvent(QResizeEvent *) {
    buildLayers();
}

void SplashScreen::onCompleted() {
    // A late frame on a busy machine can jump past the held frame to the
    // end: the next screen still waits for what it is built from.
    if (m_navigated || m_held)
        return;
    m_navigated = true;
    RootNavigator *nav = RootNavigator::of(this);
    if (!nav || !nav->isShown(this) || !m_next)
        return;
    nav->replace(m_next(), kFadeMs);
}

void SplashScreen::buildLayers() {
    const QSizeF sz = size();
    if (sz.isEmpty())
        return;
    const qreal dpr = devicePixelRatioF();
    const double w = sz.width(), h = sz.height();

    // Background: radial glow, vertical shading, black veil. Only smooth
    // gradients: drawn at a quarter of the size and scaled up in one pass,
    // where four passes over the whole window cost the first frame.
    QImage small((sz * dpr / 4).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    QPainter bg(&small);
    bg.scale(small.width() / w, small.height() / h);
    const SplashPalette &pal = splashPalette();
    bg.fillRect(QRectF(0, 0, w, h), pal.ground);
    const QPointF centre(w / 2, h / 2 - 0.2 * h / 2);
    QRadialGradient radial(centre, 1.1 * std::min(w, h));
    radial.setStops(pal.radial);
    bg.fillRect(QRectF(0, 0, w, h), radial);
    QLinearGradient vertical(0, 0, 0, h);
    vertical.setStops(pal.shading);
    bg.fillRect(QRectF(0, 0, w, h), vertical);
    bg.fillRect(QRectF(0, 0, w, h), pal.veil);
    bg.end();
    m_background = QImage((sz * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    QPainter up(&m_background);
    up.setRenderHint(QPainter::SmoothPixmapTransform);
    up.setCompositionMode(QPainter::CompositionMode_Source);
    up.drawImage(QRectF(QPointF(0, 0), QSizeF(m_background.size())), small);
    up.end();
    m_background.setDevicePixelRatio(dpr);

    // The content column is drawn on a worker: it costs tens of
    // milliseconds of blurs, and it only fades in from nothing meanwhile.
    const ContentFonts fonts{displayFont(50, 700, 1), displayFont(27, 700), displayFont(22, 700, 1),
                             displayFont(16, 400)};
    const int generation = ++m_generation;
    // Posted back once rather than continued: Qt 6.4 now and then ran a
    // continuation of a future a pool thread finished twice (a crash).
    QThreadPool::globalInstance()->start([self = QPointer<SplashScreen>(this), generation, sz, dpr, fonts] {
        Content c{renderContent(sz, dpr, fonts), {}};
        c.bounds = inkBounds(c.image);
        QMetaObject::invokeMethod(
            qApp,
            [self, generation, content = std::move(c)] {
                if (!self || generation != self->m_generation)
                    return; // gone, or resized meanwhile
                self->m_content = content.image;
                self->m_contentBounds = content.bounds;
                self->m_fullFrame = true;
                self->requestFrame();
            },
            Qt::QueuedConnection);
    });
    m_fullFrame = true;
}

QRect SplashScreen::particleRect(const _Particle &pt, double t) const {
    const double cyc = std::fmod(pt.speed * t + pt.phase, 1.0);
    const QPointF c(pt.x * width(), height() * (1 - cyc));
    const double reach = pt.radius + kParticleReach;
    return QRectF(c.x() - reach, c.y() - reach, 2 * reach, 2 * reach).toAlignedRect();
}

QRectF SplashScreen::loaderRect() const {
    return QRectF((width() - 120) / 2.0, height() - 56 - 1.5, 120, 3);
}

QRegion SplashScreen::changedRegion(double t) const {
    const double last = m_paintedAt;
    // The whole screen fades out; before the first frame nothing is known.
    if (m_fullFrame || last < 0 || t >= kFadeOutFrom || last >= kFadeOutFrom)
        return rect();
    QRegion region;
    for (const _Particle &pt : _particles)
        region += particleRect(pt, last).united(particleRect(pt, t));
    region += loaderRect().adjusted(-kLoaderReach, -kLoaderReach, kLoaderReach, kLoaderReach).toAlignedRect();
    // The content fades in and rises over the first half of the run.
    if (!m_contentBounds.isEmpty() && std::min(last, t) < 0.55)
        region += m_contentBounds.adjusted(-1, -1, 1, 19);
    return region;
}

void SplashScreen::requestFrame() {
    const double t = value();
    if (t == m_paintedAt && !m_fullFrame)
        return;
    // Opaque until it fades out: what lies beneath is not drawn first.
    setAttribute(Qt::WA_OpaquePaintEvent, t < kFadeOutFrom);
    update(changedRegion(t));
}

void SplashScreen::paintEvent(QPaintEvent *e) {
    if (m_background.isNull())
        buildLayers();
    const double t = value();
    const double fadeIn = interval(t, 0.0, 0.3, QEasingCurve::OutQuad);
    const double rise = interval(t, 0.05, 0.55, QEasingCurve::OutCubic);
    const double fadeOut = interval(t, kFadeOutFrom, 1.0, QEasingCurve::InQuad);
    const double w = width(), h = height();

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(1 - fadeOut);
    // Only the changed parts are drawn, rectangle by rectangle.
    const QRegion changed = e->region();
    const qreal dpr = m_background.devicePixelRatio();
    for (const QRect &r : changed)
        p.drawImage(r, m_background, QRectF(QPointF(r.topLeft()) * dpr, QSizeF(r.size()) * dpr));

    // Particles rise from the bottom, fading in and out at the ends of their cycle.
    p.setPen(Qt::NoPen);
    for (const _Particle &pt : _particles) {
        const double cyc = std::fmod(pt.speed * t + pt.phase, 1.0);
        const double brightness = cyc < 0.15 ? cyc / 0.15 : cyc > 0.85 ? (1 - cyc) / 0.15 : 1.0;
        const QPointF c(pt.x * w, h * (1 - cyc));
        const double soft = pt.radius + 4; // a blur of sigma 2 spreads about two sigma
        QRadialGradient g(c, soft);
        QColor col = splashPalette().particle;
        col.setAlphaF(std::clamp(brightness * 0.85, 0.0, 1.0));
        QColor edge = col;
        edge.setAlpha(0);
        g.setColorAt(0, col);
        g.setColorAt(std::max(0.0, (pt.radius - 2) / soft), col);
        g.setColorAt(1, edge);
        p.setBrush(g);
        p.drawEllipse(c, soft, soft);
    }

    p.save();
    p.setOpacity((1 - fadeOut) * fadeIn);
    const QPointF at(0, (1 - rise) * 18);
    const QRectF ink = QRectF(m_contentBounds).translated(at);
    for (const QRect &r : changed) {
        const QRectF target = QRectF(r).intersected(ink);
        if (!target.isEmpty())
            p.drawImage(target, m_content,
                        QRectF((target.topLeft() - at) * m_content.devicePixelRatio(),
                               target.size() * m_content.devicePixelRatio()));
    }
    p.restore();

    // Loader, filled from the start edge (right, in this right-to-left screen).
    const QRectF track = loaderRect();
    p.setBrush(splashPalette().track);
    p.drawRoundedRect(track, 3, 3);
    const double frac = std::clamp(t, 0.0, 1.0);
    if (frac > 0) {
        const QRectF fill(track.right() - 120 * frac, track.top(), 120 * frac, 3);
        QColor glow = splashPalette().loader;
        glow.setAlphaF(0.6 * 0.35);
        p.setBrush(glow);
        for (double spread : {4.0, 2.5, 1.2})
            p.drawRoundedRect(fill.adjusted(-spread, -spread, spread, spread), 3 + spread, 3 + spread);
        p.setBrush(splashPalette().loader);
        p.drawRoundedRect(fill, 3, 3);
    }
    m_paintedAt = t;
    m_fullFrame = false;
    if (!m_painted) {
        m_painted = true;
        emit firstFramePainted();
    }
}
