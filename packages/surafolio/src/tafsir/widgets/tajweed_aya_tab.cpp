#include "tafsir/widgets/tajweed_aya_tab.h"

#include "core/utils/host_language.h"
#include "core/widgets/package_fonts.h"
#include "core/widgets/small_widgets.h"
#include "core/widgets/styled_spans.h"
#include "kashida/kashida_layout.h"
#include "tafsir/tajweed_aya.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcTajweedTab, "TafsirUi")

namespace surafolio {

namespace {
QFont fontOf(const TextLook &look) {
    return look.family.isEmpty() ? QFont() : PackageFonts::font(look.family, look.size, look.weight);
}

QLabel *messageLabel(const QString &text, const TextLook &look, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("tajweed_message"));
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignCenter);
    l->setLayoutDirection(HostLanguage::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    l->setFont(fontOf(look));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, look.color);
    l->setPalette(pal);
    l->setContentsMargins(16, 16, 16, 16);
    return l;
}

// The style holds the Arabic texts; the English interface reads its own.
QString surahNotFound(const TafsirStyle &s) {
    return HostLanguage::pick(s.surahNotFoundText, QStringLiteral("Could not tell the surah number"));
}
QString notDownloaded(const TafsirStyle &s) {
    return HostLanguage::pick(s.tajweedNotDownloadedText,
                              QStringLiteral("Tajweed rules are not downloaded."));
}
QString unavailableText() {
    return HostLanguage::pick(QStringLiteral("أحكام التجويد غير متاحة في هذا الإصدار."),
                              QStringLiteral("Tajweed notes are not available in this build."));
}
QString downloadLabel(const TafsirStyle &s, bool downloading) {
    return downloading ? HostLanguage::pick(s.downloadingText, QStringLiteral("Downloading…"))
                       : HostLanguage::pick(s.downloadText, QStringLiteral("Download"));
}
QString loadError(const TafsirStyle &s) {
    return HostLanguage::pick(s.tajweedLoadErrorText, QStringLiteral("Could not load the tajweed rules."));
}
QString emptyText(const TafsirStyle &s) {
    return HostLanguage::pick(s.tajweedEmptyText, QStringLiteral("No tajweed notes for this ayah."));
}
} // namespace

TajweedAyaTab::TajweedAyaTab(TajweedAyaCtrl &ctrl, MenuAyah ayah, bool isDark, TafsirStyle style,
                             QWidget *parent)
    : QWidget(parent), m_ctrl(ctrl), m_ayah(std::move(ayah)), m_dark(isDark), m_style(std::move(style)) {
    setObjectName(QStringLiteral("tajweed_tab"));
    setLayoutDirection(Qt::RightToLeft);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (m_ayah.surah <= 0) {
        outer->addWidget(messageLabel(surahNotFound(m_style), m_style.tajweedMessageStyle, this));
        m_text = surahNotFound(m_style);
        m_state = State::surahNotFound;
        return;
    }
    if (m_ctrl.isAvailable()) {
        // Reads the surah ahead of the lookup so moving between its ayahs reads no file again.
        [](TajweedAyaCtrl *ctrl, int surah) -> QCoro::Task<void> {
            try {
                co_await ctrl->prewarmSurah(surah);
            } catch (const std::exception &e) {
                qCDebug(lcTajweedTab) << "tajweed prewarm failed:" << e.what();
            }
        }(&m_ctrl, m_ayah.surah);
    }
    m_card = new QFrame(this);
    m_card->setObjectName(QStringLiteral("tajweed_card"));
    m_card->setStyleSheet(
        QStringLiteral("#tajweed_card{background:%1;border-top:1px solid %2;border-bottom:1px "
                       "solid %2;}")
            .arg(m_style.cardColor.name(QColor::HexArgb), m_style.borderColor.name(QColor::HexArgb)));
    m_content = new QVBoxLayout(m_card);
    m_content->setContentsMargins(0, 0, 0, 0);
    outer->setContentsMargins(int(m_style.horizontalMargin), int(m_style.verticalMargin),
                              int(m_style.horizontalMargin), int(m_style.verticalMargin));
    outer->addWidget(m_card, 1);
    connect(&m_ctrl, &TajweedAyaCtrl::updated, this, [this](const QString &channel) {
        if (channel == QLatin1String("tajweed_download")) {
            if (!m_ctrl.isAvailable())
                showNotDownloaded();
        } else if (channel == QLatin1String("tajweed_data")) {
            // Notes became readable or a surah was loaded: ask again.
            if (m_ctrl.isAvailable() && m_state != State::note && m_state != State::loadError)
                lookUp();
        }
    });
    rebuild();
}

QString TajweedAyaTab::shownText() const {
    return m_text;
}

QString TajweedAyaTab::failureText() const {
    return m_failure && !m_failure->isHidden() ? m_failure->text() : QString();
}

void TajweedAyaTab::clearContent() {
    m_button = nullptr;
    m_failure = nullptr;
    while (QLayoutItem *item = m_content->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

// A layout shows a widget added to a visible card only from the event loop;
// what the tab says it shows must be drawn by the next render.
void TajweedAyaTab::showInCard(QWidget *w) {
    m_content->addWidget(w, 1);
    w->show();
}

void TajweedAyaTab::rebuild() {
    if (m_ctrl.isAvailable())
        lookUp();
    else
        showNotDownloaded();
}

void TajweedAyaTab::showMessage(const QString &text, State state) {
    clearContent();
    showInCard(messageLabel(text, m_style.tajweedMessageStyle, m_card));
    m_text = text;
    m_state = state;
}

void TajweedAyaTab::showNotDownloaded() {
    if (!m_ctrl.hasSource()) {
        // Nothing to download from: no button that could only fail.
        if (m_state != State::unavailable)
            showMessage(unavailableText(), State::unavailable);
        return;
    }
    const bool busy = m_ctrl.isDownloading() || m_ctrl.isPreparing();
    if (m_button && (m_state == State::notDownloaded || m_state == State::downloading)) {
        // Same view, new numbers: keep the button so its fill animates.
    } else {
        clearContent();
        auto *box = new QWidget(m_card);
        auto *col = new QVBoxLayout(box);
        col->setContentsMargins(16, 16, 16, 16);
        col->setSpacing(12);
        auto *msg = messageLabel(notDownloaded(m_style), m_style.tajweedMessageStyle, box);
        msg->setContentsMargins(0, 0, 0, 0);
        col->addWidget(msg);
        m_button = new DownloadButtonWidget(box);
        m_button->setObjectName(QStringLiteral("tajweed_download"));
        m_button->setColors(withAlpha(kTeal, 0.1), kTeal, kTeal);
        m_button->onTap = [this] { pressDownload(); };
        col->addWidget(m_button);
        TextLook failed = m_style.tajweedMessageStyle;
        failed.color = m_style.errorColor;
        m_failure = messageLabel(QString(), failed, box);
        m_failure->setObjectName(QStringLiteral("tajweed_download_error"));
        m_failure->setContentsMargins(0, 0, 0, 0);
        col->addWidget(m_failure);
        col->addStretch();
        showInCard(box);
    }
    QString label = downloadLabel(m_style, m_ctrl.isDownloading());
    if (busy)
        label += QStringLiteral("   %1%").arg(qRound(m_ctrl.downloadProgress()));
    m_button->setDownloading(busy);
    m_button->setProgress(m_ctrl.downloadProgress());
    m_button->setContent(Icon::PlaylistPlay, label);
    const QString failure = busy ? QString() : m_ctrl.downloadFailure();
    m_failure->setText(failure);
    m_failure->setVisible(!failure.isEmpty());
    m_failure->setLayoutDirection(HostLanguage::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    m_text = notDownloaded(m_style) + QLatin1Char('\n') + label;
    m_state = busy ? State::downloading : State::notDownloaded;
}

void TajweedAyaTab::pressDownload() {
    if (m_ctrl.isDownloading() || m_ctrl.isAvailable() || !m_ctrl.hasSource())
        return;
    [](TajweedAyaCtrl *ctrl) -> QCoro::Task<void> {
        try {
            co_await ctrl->download();
        } catch (const std::exception &e) {
            // The tab shows the button again with the reason under it.
            qCWarning(lcTajweedTab) << "tajweed download failed:" << e.what();
        }
    }(&m_ctrl);
}

void TajweedAyaTab::lookUp() {
    const int token = ++m_lookup;
    if (m_state != State::note)
        showMessage(emptyText(m_style), State::waiting);
    QPointer<TajweedAyaTab> self(this);
    [](QPointer<TajweedAyaTab> self, TajweedAyaCtrl *ctrl, MenuAyah ayah, int token) -> QCoro::Task<void> {
        std::optional<TajweedAyahInfo> info;
        QString error;
        try {
            info = co_await ctrl->getAyahInfo(ayah.ayah, ayah.surah);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        if (!self || token != self->m_lookup)
            co_return;
        if (!error.isEmpty()) {
            self->showMessage(loadError(self->m_style) + QLatin1Char('\n') + error, State::loadError);
            co_return;
        }
        if (!info || info->content.trimmed().isEmpty()) {
            self->showMessage(emptyText(self->m_style), State::empty);
            co_return;
        }
        self->clearContent();
        auto *scroll = new QScrollArea(self->m_card);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        auto *body = new QWidget(scroll);
        auto *col = new QVBoxLayout(body);
        col->setContentsMargins(16, 12, 16, 16);
        auto *ayahLabel = new QLabel(ayah.text, body);
        ayahLabel->setObjectName(QStringLiteral("tajweed_ayah"));
        ayahLabel->setWordWrap(true);
        ayahLabel->setAlignment(Qt::AlignCenter);
        ayahLabel->setFont(PackageFonts::font(PackageFonts::kHafs, 24));
        QPalette pal = ayahLabel->palette();
        pal.setColor(QPalette::WindowText, self->m_style.textColor);
        ayahLabel->setPalette(pal);
        col->addWidget(ayahLabel);
        col->addSpacing(6);
        auto *line = new QFrame(body);
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background:%1;").arg(self->m_style.dividerColor.name()));
        col->addWidget(line);
        col->addSpacing(6);
        const TextLook &look = self->m_style.tajweedContentStyle;
        kashida::TextStyle base;
        base.color = look.color;
        base.family = PackageFonts::resolve(look.family);
        base.size = look.size;
        auto *note = new kashida::KashidaRichText(body);
        note->setObjectName(QStringLiteral("tajweed_note"));
        note->setTextDirection(Qt::RightToLeft);
        note->setTextAlign(Qt::AlignJustify);
        note->setText(buildMarkedContentSpan(base, info->content));
        col->addWidget(note);
        col->addStretch();
        scroll->setWidget(body);
        self->showInCard(scroll);
        self->m_text = info->content;
        self->m_state = State::note;
    }(self, &m_ctrl, m_ayah, token);
}

} // namespace surafolio
