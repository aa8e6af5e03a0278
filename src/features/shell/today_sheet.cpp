#include "features/shell/today_sheet.h"

#include "core/l10n/l10n.h"
#include "widgets/kit_fonts.h"
#include "widgets/kit_helpers.h"
#include "widgets/kit_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>

namespace {
constexpr double kMin = 0.30;
constexpr double kMax = 0.92;
constexpr int kMaxPanelWidth = 760;

// A thin line in the brand gold.
class GoldRule : public QWidget {
  public:
    GoldRule(QWidget *parent, double opacity) : QWidget(parent), m_opacity(opacity) { setFixedHeight(1); }

  protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), Kit::alpha(Kit::color(Kit::Role::BrandGold, this), m_opacity));
    }

  private:
    double m_opacity;
};

QWidget *goldRule(QWidget *parent, double opacity) {
    return new GoldRule(parent, opacity);
}

QLabel *ornament(QWidget *parent, int px) {
    auto *l = new QLabel(QStringLiteral("۞"), parent);
    QFont f = l->font();
    f.setPixelSize(px);
    l->setFont(f);
    Kit::setTone(l, Kit::Role::BrandGold);
    return l;
}

// A rule, the ornament, the title (when given), the ornament, a rule.
QWidget *ornamentRow(QWidget *parent, const QString &title, int ornamentPx, double ruleOpacity) {
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    h->addWidget(goldRule(row, ruleOpacity), 1);
    h->addSpacing(10);
    h->addWidget(ornament(row, ornamentPx));
    h->addSpacing(10);
    if (!title.isEmpty()) {
        auto *t = new QLabel(title, row);
        t->setObjectName(QStringLiteral("todayTitle"));
        Kit::setTextStyle(t, Kit::TextStyle::Subtitle);
        Kit::setTone(t, Kit::Role::BrandGold);
        h->addWidget(t);
        h->addSpacing(10);
        h->addWidget(ornament(row, ornamentPx));
        h->addSpacing(10);
    }
    h->addWidget(goldRule(row, ruleOpacity), 1);
    return row;
}

// The double gold frame with its soft gradient.
class GoldFrame : public QWidget {
  public:
    explicit GoldFrame(QWidget *parent) : QWidget(parent) {}

  protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF outer = QRectF(rect()).adjusted(0.7, 0.7, -0.7, -0.7);
        const QColor gold = Kit::color(Kit::Role::BrandGold, this);
        p.setPen(QPen(Kit::alpha(gold, 0.55), 1.4));
        p.drawRoundedRect(outer, 22, 22);
        const QRectF inner = outer.adjusted(5.5, 5.5, -5.5, -5.5);
        QLinearGradient g(inner.topLeft(), inner.bottomLeft());
        g.setColorAt(0, Kit::alpha(Kit::color(Kit::Role::Primary, this), 0.06));
        g.setColorAt(1, Kit::alpha(gold, 0.04));
        QPainterPath path;
        path.addRoundedRect(inner, 16, 16);
        p.fillPath(path, g);
        p.setPen(QPen(Kit::alpha(gold, 0.30), 1));
        p.drawPath(path);
    }
};
} // namespace

TodaySheet::TodaySheet(QWidget *context, const QString &text, const std::optional<QString> &explanation,
                       const std::optional<QString> &reference, const QString &title,
                       const std::optional<QString> &source)
    : Sheet(context) {
    setObjectName(QStringLiteral("todaySheet"));
    panel()->setObjectName(QStringLiteral("todayPanel"));
    setMaxPanelWidth(kMaxPanelWidth);
    setClearBarrier(true);
    setHeightFraction(0.55);
    // Decided once, when the sheet opens.
    m_explanation = explanation && !explanation->trimmed().isEmpty();
    m_reference = reference.has_value() && !reference->isEmpty();
    m_source = !m_explanation && source.has_value() && !source->isEmpty();

    QWidget *body = panel();
    QVBoxLayout *col = Sheet::body();
    col->setContentsMargins(20, 4, 20, 32);
    col->setSpacing(0);
    col->addSpacing(16);
    col->addWidget(ornamentRow(context, title, 16, 0.55));
    col->addSpacing(18);

    auto *frame = new GoldFrame(body);
    frame->setObjectName(QStringLiteral("todayFrame"));
    auto *frameCol = new QVBoxLayout(frame);
    frameCol->setContentsMargins(18 + 6, 22 + 6, 18 + 6, 22 + 6);
    frameCol->setSpacing(0);
    auto *textLabel = new QLabel(text, frame);
    textLabel->setObjectName(QStringLiteral("todayText"));
    textLabel->setWordWrap(true);
    textLabel->setAlignment(Qt::AlignCenter);
    textLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const QFont f = KitFonts::quran(24, QFont::Bold, context);
    textLabel->setFont(f);
    Kit::setTone(textLabel, Kit::Role::OnSurface);
    frameCol->addWidget(textLabel);
    if (m_reference) {
        frameCol->addSpacing(14);
        auto *pill = new QLabel(*reference, frame);
        pill->setObjectName(QStringLiteral("todayReference"));
        Kit::setBadge(pill, Kit::Role::Primary);
        frameCol->addWidget(pill, 0, Qt::AlignHCenter);
    }
    col->addWidget(frame);

    auto heading = [&](const QString &t) {
        auto *h = new QLabel(t, body);
        h->setObjectName(QStringLiteral("todayHeading"));
        h->setAlignment(Qt::AlignCenter);
        Kit::setTextStyle(h, Kit::TextStyle::Subtitle);
        Kit::setTone(h, Kit::Role::BrandGold);
        return h;
    };
    if (m_explanation || m_source) {
        col->addSpacing(22);
        col->addWidget(ornamentRow(context, QString(), 14, 0.30));
        col->addSpacing(22);
    }
    if (m_explanation) {
        col->addWidget(heading(l10n::tr(QStringLiteral("الشرح"), QStringLiteral("Explanation"))));
        col->addSpacing(10);
        auto *e = new QLabel(*explanation, body);
        e->setObjectName(QStringLiteral("todayExplanation"));
        e->setWordWrap(true);
        e->setAlignment(Qt::AlignCenter);
        Kit::setTextStyle(e, Kit::TextStyle::Subtitle);
        Kit::setTone(e, Kit::Role::Muted);
        col->addWidget(e);
    } else if (m_source) {
        col->addWidget(heading(l10n::tr(QStringLiteral("التخريج"), QStringLiteral("Reference"))));
        col->addSpacing(12);
        auto *src = new QLabel(*source, body);
        src->setObjectName(QStringLiteral("todaySource"));
        src->setWordWrap(true);
        src->setAlignment(Qt::AlignCenter);
        Kit::setTextStyle(src, Kit::TextStyle::Subtitle);
        Kit::setTone(src, Kit::Role::Primary);
        col->addWidget(src);
    }
    col->addStretch();
}

void TodaySheet::setHeightFraction(double fraction) {
    setFillHeight(std::clamp(fraction, kMin, kMax));
}

// The band above the text drags the sheet between its lowest and highest places.
void TodaySheet::mousePressEvent(QMouseEvent *e) {
    const QRect band(panel()->geometry().topLeft(), QSize(panel()->width(), 28));
    if (!band.contains(e->position().toPoint())) {
        Sheet::mousePressEvent(e);
        return;
    }
    m_dragging = true;
    m_dragStartY = e->globalPosition().y();
    m_dragStartFraction = heightFraction();
}

void TodaySheet::mouseMoveEvent(QMouseEvent *e) {
    if (m_dragging && height() > 0)
        setHeightFraction(m_dragStartFraction + (m_dragStartY - e->globalPosition().y()) / height());
}

void TodaySheet::mouseReleaseEvent(QMouseEvent *e) {
    if (m_dragging && heightFraction() <= kMin + 0.005 &&
        e->globalPosition().y() - m_dragStartY > height() * 0.3)
        dismiss(); // dragged well below its lowest place
    m_dragging = false;
}

TodaySheet *showTodaySheet(QWidget *context, const QString &text, const std::optional<QString> &explanation,
                           const std::optional<QString> &reference, const QString &title,
                           const std::optional<QString> &source) {
    auto *sheet = new TodaySheet(context, text, explanation, reference, title, source);
    sheet->show();
    sheet->raise();
    sheet->setFocus();
    return sheet;
}
