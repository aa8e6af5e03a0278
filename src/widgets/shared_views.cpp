/*
 * Holds views and flows that several screens use: a scrollable offline notice with a retry action,
 * a blurred backdrop, and confirmation dialogs written as coroutines. The offline notice redraws
 * its icon on a palette change, while the backdrop keeps its blurred image until the size or the
 * brightness changes. Pressing the report button starts a detached flow that asks, builds a sender
 * through a replaceable factory, awaits it and shows the outcome in a snack bar. Widgets can die
 * while a coroutine waits, so that flow holds its context through a QPointer.
 */
#include "widgets/shared_views.h"

#include "core/api/api_exception.h"
#include "core/app/startup_runner.h"
#include "core/l10n/l10n.h"
#include "widgets/action_button.h"
#include "widgets/app_icon.h"
#include "widgets/app_scope.h"
#include "widgets/kit_style.h"
#include "widgets/modal_overlay.h"
#include "widgets/state_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>
#include <stdexcept>

namespace {
const ThemeData &themeOf(const QWidget *w) {
    // A widget outside any AppScope gets this light theme; it is static so that the returned
    // reference stays valid.
    static const ThemeData fallback = AppTheme::light();
    const AppScope *scope = AppScope::of(w);
    return scope ? scope->theme() : fallback;
}
} // namespace

OfflineView::OfflineView(std::function<void()> onRetry, const QString &message, QWidget *parent)
    : QWidget(parent), m_onRetry(std::move(onRetry)), m_message(message) {
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // See-through, so a screen's background art shows behind the notice.
    scroll->viewport()->setAutoFillBackground(false);
    m_state = StateView::offline([this] {
        if (m_onRetry)
            m_onRetry();
    });
    m_state->setGlyph(0);
    m_state->action()->setObjectName(QStringLiteral("offlineRetry"));
    // The label is found by its object name, so StateView has to keep calling it stateMessage;
    // after this it is found as offlineMessage.
    m_state->findChild<QLabel *>(QStringLiteral("stateMessage"))
        ->setObjectName(QStringLiteral("offlineMessage"));
    // An empty message keeps the text StateView::offline() came with, whereas setMessage() passes
    // on whatever it is given.
    if (!message.isEmpty())
        m_state->setMessageText(message);
    // The crossed-out signal is a drawn icon: redrawn in the outline colour
    // of each theme.
    m_icon = new QLabel;
    m_icon->setAlignment(Qt::AlignCenter);
    // The cast needs StateView's layout to be a QVBoxLayout; the icon goes in at index 1.
    static_cast<QVBoxLayout *>(m_state->layout())->insertWidget(1, m_icon);
    scroll->setWidget(m_state);
    m_state->setAutoFillBackground(false); // setWidget turned it on
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    refresh();
}

QString OfflineView::messageText() const {
    return m_state->messageText();
}

void OfflineView::setMessage(const QString &message) {
    m_message = message;
    m_state->setMessageText(message);
}

void OfflineView::refresh() {
    // The colour is baked into the pixmap, so a palette change needs a new one; the constructor
    // calls this for the first.
    m_icon->setPixmap(iconPixmap(AppIcon::WifiOff, Kit::color(Kit::Role::Outline, this), 48));
}

void OfflineView::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::PaletteChange)
        refresh();
}

FlowingArt::FlowingArt(double intensity, QWidget *parent) : QWidget(parent), m_intensity(intensity) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // The scope is looked up once, through the parent given to the constructor; with none found,
    // no appearance change triggers a repaint here.
    if (auto *scope = AppScope::of(this))
        connect(scope, &AppScope::appearanceChanged, this, [this] {
            // The cached image depends on brightness and size alone, so other appearance changes
            // repaint from the same image.
            if (isDark() != m_cacheDark)
                m_cache = {};
            update();
        });
}

bool FlowingArt::isDark() const {
    return themeOf(this).scheme.dark;
}

void FlowingArt::resizeEvent(QResizeEvent *) {
    m_cache = {};
}

void FlowingArt::paintEvent(QPaintEvent *) {
    const double w = width(), h = height();
    if (w <= 0 || h <= 0)
        return;
    const bool dark = isDark();
    if (m_cache.isNull() || m_cacheDark != dark) {
        // The blots are blurred once per size and mode, then only blitted.
        const double scale = 0.25; // blur at quarter size: the result is soft anyway
        // The blur follows the width. A widget of 400 by 800 has a sigma of 10 and a pad of 30, so
        // an inner image of 100 by 200 is painted inside one of 160 by 260.
        const double sigma = 0.1 * w * scale;
        // The blots reach past the edges; blur them whole, then keep the visible part.
        const int pad = int(std::ceil(3 * sigma));
        // A side under 4 pixels would come to 0 at quarter size, and a null image would never fill
        // the cache.
        const QSize inner(std::max(1, int(w * scale)), std::max(1, int(h * scale)));
        QImage img(inner + QSize(2 * pad, 2 * pad), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        // Translating before scaling keeps the pad in image pixels. At 400 by 800 the first blot's
        // centre (368, 32) lands on (122, 38).
        p.translate(pad, pad);
        p.scale(scale, scale);
        p.setPen(Qt::NoPen);
        struct Blot {
            QColor color;
            double darkOpacity, lightOpacity, cx, cy, r;
        } blots[] = {{QColor::fromRgba(AppTheme::kBrandViolet), 0.45, 0.16, 0.92, 0.04, 0.42},
                     {QColor::fromRgba(AppTheme::kBrandGold), 0.30, 0.14, 0.05, 0.16, 0.30},
                     {QColor::fromRgba(AppTheme::kBrandViolet), 0.30, 0.10, 0.15, 0.88, 0.38}};
        for (const auto &b : blots) {
            QColor c = b.color;
            c.setAlphaF(dark ? b.darkOpacity : b.lightOpacity);
            p.setBrush(c);
            // Both radii come from the width, so the blots stay circles whatever the height; only
            // the centres follow it.
            p.drawEllipse(QPointF(b.cx * w, b.cy * h), b.r * w, b.r * w);
        }
        p.end();
        m_cache = blurredImage(img, sigma).copy(QRect(QPoint(pad, pad), inner));
        m_cacheDark = dark;
    }
    QPainter p(this);
    // This multiplies each blot's own opacity: at intensity 1 the first one ends near 0.225 in
    // dark mode and at 0.16 in light.
    p.setOpacity(m_intensity * (dark ? 0.5 : 1.0));
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The quarter-size image is stretched back over the whole widget, hence the smooth transform.
    p.drawImage(rect(), m_cache);
}

// Takes the message before the title, while makeConfirm() takes the title first. Both references
// are read before the first suspension, so the caller's strings need not outlive the call.
QCoro::Task<bool> showFeatureConfirmDialog(QWidget *context, const QString &message, const QString &title) {
    auto *overlay =
        makeConfirm(context, title, message, l10n::tr(QStringLiteral("تفعيل"), QStringLiteral("Enable")));
    co_return co_await overlay->exec();
}

namespace {
class BackendReportSender : public ReportSender {
  public:
    ~BackendReportSender() override { m_service.dispose(); }
    QCoro::Task<> report(int contentId, ReportContentType type) override {
        QCoro::Task<> sending = m_service.report(contentId, type);
        co_await std::move(sending);
    }

  private:
    // The service is used by the running report, so the sender has to live until that task is
    // done; showReportDialog() keeps it in its own frame.
    ReportService m_service;
};
} // namespace

// Called once per confirmed report. Replacing it swaps the sender; an empty function counts as
// having no sender.
std::function<std::unique_ptr<ReportSender>()> ReportSender::factory = [] {
    return std::make_unique<BackendReportSender>();
};

QCoro::Task<> showReportDialog(QWidget *context, int contentId, ReportContentType type) {
    QPointer<QWidget> view(context);
    auto *overlay = makeConfirm(
        context, l10n::tr(QStringLiteral("الإبلاغ عن محتوى"), QStringLiteral("Report content")),
        l10n::tr(QStringLiteral("هل تريد الإبلاغ عن هذا المحتوى كغير لائق؟ سيُراجعه المشرف."),
                 QStringLiteral("Report this content as inappropriate? An admin will review it.")),
        l10n::tr(QStringLiteral("إبلاغ"), QStringLiteral("Report")));
    const bool confirmed = co_await overlay->exec();
    // The wait for an answer can outlast the widget or its screen, and then nothing is sent even
    // if the user confirmed.
    if (!confirmed || !view || !view->isVisible())
        co_return;
    std::unique_ptr<ReportSender> sender = ReportSender::factory ? ReportSender::factory() : nullptr;
    bool ok = false;
    std::exception_ptr failure;
    try {
        // Thrown inside the try, a bad id or a missing sender takes the same way to the user as a
        // failed request. An id of 0 sends nothing.
        if (contentId < 1)
            throw std::invalid_argument("contentId: must be positive");
        if (!sender)
            throw std::runtime_error("no report sender");
        co_await sender->report(contentId, type);
        ok = true;
    } catch (...) {
        failure = std::current_exception();
    }
    // Sending suspended the coroutine again, so the widget is checked once more before the message
    // is shown on it.
    if (view)
        showSnackBar(view, ok ? l10n::tr(QStringLiteral("تم استلام بلاغك، شكراً لك."),
                                         QStringLiteral("Thank you, your report was received."))
                              : ApiException::connectionText(failure));
}

ReportButton::ReportButton(ReportContentType type, int contentId, bool onDark, QWidget *parent)
    : QWidget(parent), m_type(type), m_contentId(contentId), m_onDark(onDark) {
    const ColorScheme &c = themeOf(this).scheme;
    // On a dark background the text is white at 191 of 255, which alphaF() writes into the style
    // sheet as about 0.75.
    QColor color = onDark ? QColor(255, 255, 255, 191) : c.onSurfaceVariant;
    m_button = new QPushButton(l10n::tr(QStringLiteral("إبلاغ"), QStringLiteral("Report")), this);
    m_button->setObjectName(QStringLiteral("reportButton"));
    m_button->setIcon(appIcon(AppIcon::Flag, color, 16));
    m_button->setIconSize(QSize(16, 16));
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setStyleSheet(
        QStringLiteral("QPushButton{color:rgba(%1,%2,%3,%4);background:transparent;border:none;"
                       "padding:2px 4px;%5}")
            .arg(color.red())
            .arg(color.green())
            .arg(color.blue())
            .arg(color.alphaF())
            .arg(fontCss(this, 12, 600)));
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_button);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A slot cannot await the task, so it is detached. The id and type are copied into the
    // coroutine, which can therefore outlive this button.
    connect(m_button, &QPushButton::clicked, this,
            [this] { StartupRunner::detach(showReportDialog(this, m_contentId, m_type)); });
}
