#include "features/settings/design_screen.h"

#include "core/l10n/l10n.h"
#include "core/settings/app_settings.h"
#include "features/settings/swatch_rows.h"
#include "widgets/app_scope.h"
#include "widgets/card.h"
#include "widgets/feature_screens.h"
#include "widgets/glyph_icons.h"
#include "widgets/key_press.h"
#include "widgets/kit_helpers.h"
#include "widgets/root_navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {
constexpr quint32 kDefaultPrimary = AppTheme::kDefaultSeed;
constexpr quint32 kDefaultAccent = AppTheme::kDefaultAccent;

// A default colour is never stored: choosing it removes the preference.
std::optional<quint32> storedForm(quint32 value, quint32 fallback) {
    return value == fallback ? std::nullopt : std::optional<quint32>(value);
}

using Kit::Role;
using Kit::TextStyle;

// An 18-pixel dot of a palette's colour.
class Dot : public QWidget {
  public:
    Dot(quint32 color, QWidget *parent) : QWidget(parent), m_color(QColor::fromRgba(color)) {
        setFixedSize(18, 18);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

  private:
    QColor m_color;
};
} // namespace

DesignScreen::DesignScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("designScreen"));
    setAutoFillBackground(true); // the theme's surface
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    QWidget *bar = makeTitleBar(
        l10n::tr("صمّم تطبيقك", "Design your app"),
        [this] {
            if (RootNavigator *nav = RootNavigator::of(this))
                nav->pop();
        },
        this);
    m_resetSlot = new QWidget(bar);
    auto *slot = new QHBoxLayout(m_resetSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    bar->layout()->addWidget(m_resetSlot);
    col->addWidget(bar);
    m_scroll = Kit::plainScroll(this);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    col->addWidget(m_scroll, 1);
    if (AppScope *scope = AppScope::of(this)) {
        if (scope->settings())
            connect(scope->settings(), &AppSettings::changed, this, &DesignScreen::scheduleRebuild);
        connect(scope, &AppScope::appearanceChanged, this, &DesignScreen::scheduleRebuild);
    }
    rebuild();
}

QString DesignScreen::scaleText(double scale) {
    return l10n::percent(std::lround(scale * 100));
}

void DesignScreen::scheduleRebuild() {
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, [this] {
        m_pending = false;
        // The slider being dragged stays; the page follows when it is let go.
        if (m_slider && m_slider->isSliderDown())
            return;
        rebuild();
    });
}

void DesignScreen::rebuild() {
    AppScope *scope = AppScope::of(this);
    AppSettings *s = scope ? scope->settings() : nullptr;
    if (!s)
        return;
    // A value changed from the keyboard (a palette, a colour, an arrow on the
    // font size): the keyboard stays on the control of the same name.
    const KeyPress::KeepFocus keep(this);
    const quint32 primary = s->designPrimaryValue().value_or(kDefaultPrimary);
    const quint32 accent = s->designAccentValue().value_or(kDefaultAccent);

    // Reset only when something differs from the defaults.
    for (QWidget *old : m_resetSlot->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();
    }
    if (s->designPrimaryValue() || s->designAccentValue() || s->designFontScale() != 1.0) {
        auto *reset = new QPushButton(l10n::tr("إعادة", "Reset"), m_resetSlot);
        reset->setObjectName(QStringLiteral("designReset"));
        reset->setProperty("variant", "text");
        reset->setCursor(Qt::PointingHandCursor);
        connect(reset, &QPushButton::clicked, s, [s] { s->resetDesign(); });
        m_resetSlot->layout()->addWidget(reset);
        reset->show();
    }

    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("designBody"));
    QVBoxLayout *v = Kit::centredLayout(body, QMargins(16, 16, 16, 24), 10);
    QWidget *column = v->parentWidget();
    auto heading = [&](const QString &text) {
        v->addSpacing(10);
        v->addWidget(Kit::textLabel(text, TextStyle::Subtitle, Role::OnSurface, column));
    };

    // The preview.
    auto *preview = new Card(column);
    preview->setObjectName(QStringLiteral("designPreview"));
    auto *pv = new QVBoxLayout(preview);
    pv->setContentsMargins(16, 14, 16, 14);
    auto *top = new QHBoxLayout;
    top->addWidget(new GlyphLabel(Fa::Book, QColor::fromRgba(primary), 20, preview));
    top->addWidget(
        Kit::textLabel(l10n::tr("معاينة", "Preview"), TextStyle::Subtitle, Role::OnSurface, preview), 1);
    top->addWidget(new GlyphLabel(Fa::Star, QColor::fromRgba(accent), 20, preview));
    pv->addLayout(top);
    pv->addWidget(
        Kit::textLabel(l10n::tr("بسم الله الرحمن الرحيم", "In the name of Allah, the Most Gracious"),
                       TextStyle::Title, Role::OnSurface, preview));
    auto *actions = new QHBoxLayout;
    auto *button = new QPushButton(l10n::tr("زر", "Button"), preview);
    button->setProperty("variant", "filled");
    // Samples of the look, not controls.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAttribute(Qt::WA_TransparentForMouseEvents);
    actions->addWidget(button);
    auto *chip = new Chip(l10n::tr("وسم", "Chip"), 0, preview);
    chip->setCheckable(true);
    chip->setChecked(true); // the accent's fill
    chip->setColor(QColor::fromRgba(accent));
    chip->setAttribute(Qt::WA_TransparentForMouseEvents);
    chip->setFocusPolicy(Qt::NoFocus);
    chip->unsetCursor(); // no hand over a sample
    actions->addWidget(chip);
    actions->addStretch(1);
    pv->addLayout(actions);
    v->addWidget(preview);

    // Ready palettes.
    heading(l10n::tr("أطقم جاهزة", "Ready palettes"));
    auto *strip = new QHBoxLayout;
    strip->setSpacing(10);
    auto *stripBox = new QWidget(column);
    stripBox->setLayout(strip);
    for (const Palette &p : palettes()) {
        const bool marked = p.primary == primary && p.accent == accent;
        const quint32 pp = p.primary, pa = p.accent;
        auto *card = new Card(stripBox);
        card->setTappable(true);
        connect(card, &Card::clicked, s, [s, pp, pa] {
            s->setDesignPrimary(storedForm(pp, kDefaultPrimary));
            s->setDesignAccent(storedForm(pa, kDefaultAccent));
        });
        card->setObjectName(QStringLiteral("palette_") +
                            QString::fromLatin1(p.en).toLower().replace(' ', '_'));
        card->setProperty("selected", marked);
        card->setFixedSize(96, 64);
        card->setRadius(12);
        card->setSelected(marked);
        auto *cv = new QVBoxLayout(card);
        cv->setContentsMargins(6, 8, 6, 6);
        auto *dots = new QHBoxLayout;
        dots->addStretch(1);
        dots->addWidget(new Dot(p.primary, card));
        dots->addWidget(new Dot(p.accent, card));
        dots->addStretch(1);
        cv->addLayout(dots);
        auto *name = new QLabel(card);
        name->setAlignment(Qt::AlignCenter);
        Kit::setTextStyle(name, TextStyle::Caption);
        Kit::setTone(name, Role::OnSurface);
        name->setFont(Kit::font(TextStyle::Caption, this)); // for the elision below
        const QString text = l10n::tr(QString::fromUtf8(p.ar), QString::fromUtf8(p.en));
        name->setText(name->fontMetrics().elidedText(text, Qt::ElideRight, 84));
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        cv->addWidget(name);
        strip->addWidget(card);
    }
    strip->addStretch(1);
    auto *stripScroll = new QScrollArea(column);
    stripScroll->setFrameShape(QFrame::NoFrame);
    stripScroll->setWidget(stripBox);
    stripScroll->setFixedHeight(84);
    // The strip scrolls sideways; it must not widen the page.
    stripScroll->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    stripScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stripScroll->viewport()->setAutoFillBackground(false);
    stripBox->setAutoFillBackground(false);
    v->addWidget(stripScroll);

    auto swatchGrid = [&](const QString &name, const QList<quint32> &colors, quint32 current,
                          std::function<void(quint32)> pick) {
        QWidget *grid = swatchRows(colors, current, 6, 12, ColorSwatch::Size::Large, std::move(pick), column);
        grid->setObjectName(name);
        // Named, so that the keyboard finds its swatch again in the page built anew.
        const QList<ColorSwatch *> swatches = grid->findChildren<ColorSwatch *>();
        for (int i = 0; i < swatches.size(); ++i)
            swatches.at(i)->setObjectName(QStringLiteral("%1_%2").arg(name).arg(i));
        v->addWidget(grid);
    };
    heading(l10n::tr("اللون الأساسي", "Primary color"));
    swatchGrid(QStringLiteral("primarySwatches"), primarySwatches(), primary,
               [s](quint32 c) { s->setDesignPrimary(storedForm(c, kDefaultPrimary)); });
    heading(l10n::tr("لون التمييز", "Accent color"));
    swatchGrid(QStringLiteral("accentSwatches"), accentSwatches(), accent,
               [s](quint32 c) { s->setDesignAccent(storedForm(c, kDefaultAccent)); });

    // Font size: every step of a drag applies at once.
    heading(l10n::tr("حجم الخطّ", "Font size"));
    auto *fontRow = new QHBoxLayout;
    auto *small = Kit::textLabel(QStringLiteral("A"), TextStyle::Body, Role::OnSurface, column);
    auto *large = Kit::textLabel(QStringLiteral("A"), TextStyle::Display, Role::OnSurface, column);
    // Size samples: the same letter in both languages.
    Kit::markData(small);
    Kit::markData(large);
    auto *slider = new QSlider(Qt::Horizontal, column);
    m_slider = slider;
    connect(slider, &QSlider::sliderReleased, this, &DesignScreen::scheduleRebuild);
    slider->setObjectName(QStringLiteral("fontScaleSlider"));
    slider->setRange(0, 9);
    slider->setPageStep(1);
    slider->setValue(int(std::lround((s->designFontScale() - 0.85) / 0.05)));
    auto *value = new QLabel(scaleText(s->designFontScale()), column);
    value->setObjectName(QStringLiteral("fontScaleValue"));
    Kit::styleLabel(value, TextStyle::BodyStrong, Role::OnSurface);
    value->setWordWrap(false);
    connect(slider, &QSlider::valueChanged, s, [s, value](int position) {
        const double scale = 0.85 + 0.05 * position;
        value->setText(scaleText(scale));
        s->setDesignFontScale(scale);
    });
    fontRow->addWidget(small);
    fontRow->addWidget(slider, 1);
    fontRow->addWidget(large);
    fontRow->addWidget(value);
    v->addLayout(fontRow);
    auto *note = new QLabel(
        l10n::tr("الألوان للواجهة فقط؛ نصّ المصحف وألوان التجويد تُضبط من إعدادات القارئ ولا تتأثّر.",
                 "Colors affect the app UI only; the Quran text & Tajweed colors are set in the reader "
                 "and are unaffected."),
        column);
    Kit::styleLabel(note, TextStyle::Caption, Role::Muted);
    v->addWidget(note);

    QWidget *old = m_scroll->takeWidget();
    m_scroll->setWidget(body);
    body->setAutoFillBackground(false);
    if (old) {
        old->hide();
        old->deleteLater();
    }
}
