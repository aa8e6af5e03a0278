#include "words/widgets/word_info_sheet.h"

#include "core/theme/icons.h"
#include "core/utils/host_language.h"
#include "core/widgets/package_fonts.h"
#include "core/widgets/small_widgets.h"
#include "core/widgets/styled_spans.h"
#include "words/word_audio_service.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoroSignal>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QVBoxLayout>

namespace surafolio {

namespace {

const QColor kKhilafRed = QColor::fromRgba(0xFFF44336);

QString tabLabel(WordInfoKind kind) {
    switch (kind) {
    case WordInfoKind::recitations:
        return HostLanguage::pick(QStringLiteral("القراءات"), QStringLiteral("Readings"));
    case WordInfoKind::tasreef:
        return HostLanguage::pick(QStringLiteral("التصريف"), QStringLiteral("Morphology"));
    case WordInfoKind::eerab:
        break;
    }
    return HostLanguage::pick(QStringLiteral("الإعراب"), QStringLiteral("Grammar"));
}

// Word data is downloaded: shown as text, never as markup.
QLabel *makeLabel(QWidget *parent, const QFont &font, const QColor &color) {
    auto *l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignCenter);
    l->setLayoutDirection(Qt::RightToLeft);
    return l;
}

// The word and ayah buttons: their icon, a stop icon while active, a ring while busy.
class AudioButton : public QAbstractButton {
  public:
    AudioButton(bool ayah, QColor accent, QWidget *parent)
        : QAbstractButton(parent), _ayah(ayah), _accent(accent) {
        setFixedSize(44, 44);
        setCursor(Qt::PointingHandCursor);
        setToolTip(ayah ? QStringLiteral("تشغيل كلمات الآية") : QStringLiteral("تشغيل الكلمة"));
        _spin.setInterval(50);
        connect(&_spin, &QTimer::timeout, this, [this] {
            _angle = (_angle + 30) % 360;
            update();
        });
    }
    void setLook(bool active, bool busy) {
        _active = active;
        _busy = busy;
        setEnabled(!busy);
        busy ? _spin.start() : _spin.stop();
        update();
    }
    bool active() const { return _active; }
    bool busy() const { return _busy; }

  protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
        const QColor teal = QColor::fromRgba(0xFF009688);
        if (_busy) {
            p.setPen(QPen(teal, 2.5, Qt::SolidLine, Qt::RoundCap));
            p.drawArc(box.adjusted(10, 10, -10, -10), _angle * 16, 270 * 16);
            return;
        }
        if (_active) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(_accent, 0.15));
            p.drawEllipse(box);
            p.setBrush(_accent);
            p.drawRoundedRect(QRectF(box.center() - QPointF(7, 7), QSizeF(14, 14)), 2, 2);
            return;
        }
        if (_ayah) {
            paintIcon(p, Icon::PlaylistPlay, box.adjusted(8, 8, -8, -8), teal);
            return;
        }
        // A speaker.
        const QPointF c = box.center();
        QPainterPath speaker;
        speaker.moveTo(c + QPointF(-9, -4));
        speaker.lineTo(c + QPointF(-4, -4));
        speaker.lineTo(c + QPointF(2, -10));
        speaker.lineTo(c + QPointF(2, 10));
        speaker.lineTo(c + QPointF(-4, 4));
        speaker.lineTo(c + QPointF(-9, 4));
        speaker.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(teal);
        p.drawPath(speaker);
        p.setPen(QPen(teal, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(c + QPointF(-2, -6), QSizeF(10, 12)), -60 * 16, 120 * 16);
        p.drawArc(QRectF(c + QPointF(-4, -10), QSizeF(16, 20)), -60 * 16, 120 * 16);
    }

  private:
    bool _ayah, _active = false, _busy = false;
    QColor _accent;
    QTimer _spin;
    int _angle = 0;
};

class TabButton : public QAbstractButton {
  public:
    TabButton(const QString &text, const WordInfoBottomSheetStyle &s, QWidget *parent)
        : QAbstractButton(parent), _s(s) {
        setText(text);
        setCheckable(true);
        setFixedHeight(40);
        setCursor(Qt::PointingHandCursor);
        setFont(_s.tabLabelStyle.font());
    }

  protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(_s.tabIndicatorColor);
            p.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 10, 10);
        }
        p.setFont(font());
        p.setPen(isChecked() ? _s.selectedTabColor : _s.unselectedTabColor);
        p.drawText(rect(), Qt::AlignCenter, text());
    }

  private:
    WordInfoBottomSheetStyle _s;
};

} // namespace

// ---- a tab page -----------------------------------------------------------------

WordKindPage::WordKindPage(WordInfoKind kind, WordRef word, bool isDark,
                           const WordInfoBottomSheetStyle &style, QWidget *parent)
    : QWidget(parent), _kind(kind), _word(word), _dark(isDark), _style(style) {
    setLayoutDirection(Qt::RightToLeft);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(12, 12, 12, 12);
    WordInfoCtrl &ctrl = WordInfoCtrl::instance();
    connect(&ctrl, &SurafolioController::updated, this, [this](const QString &channel) {
        if (channel == QLatin1String("word_info_download"))
            rebuild();
        else if (channel == QLatin1String("word_info_data") && _content)
            rebuild();
    });
    rebuild();
}

void WordKindPage::clear() {
    QLayoutItem *item;
    while ((item = layout()->takeAt(0))) {
        if (item->widget()) {
            item->widget()->hide(); // gone from the page at once, deleted later
            item->widget()->deleteLater();
        }
        delete item;
    }
    _message = _wordLabel = _content = _error = _percent = nullptr;
    _button = nullptr;
}

QString WordKindPage::messageText() const {
    return _message ? _message->text() : QString();
}
QString WordKindPage::wordText() const {
    return _wordLabel ? _wordLabel->text() : QString();
}
QString WordKindPage::contentText() const {
    return _content ? QTextDocumentFragment::fromHtml(_content->text()).toPlainText() : QString();
}

void WordKindPage::rebuild() {
    clear();
    ++_generation;
    auto *col = static_cast<QVBoxLayout *>(layout());
    WordInfoCtrl &ctrl = WordInfoCtrl::instance();
    const QColor ink = _dark ? QColor(Qt::white) : QColor(Qt::black);
    if (ctrl.isKindAvailable(_kind)) {
        _message = makeLabel(this, _style.bodyStyle.font(), _style.bodyStyle.color);
        _message->setText(HostLanguage::pick(QStringLiteral("لا توجد بيانات لهذه الكلمة."),
                                             QStringLiteral("No data for this word.")));
        col->addStretch();
        col->addWidget(_message);
        col->addStretch();
        _pending = true;
        lookUp(_generation);
        return;
    }
    _pending = false;
    _message = makeLabel(this, _style.bodyStyle.font(), _style.bodyStyle.color);
    _message->setObjectName(QStringLiteral("wordKindMissing"));
    if (!ctrl.hasSource()) {
        // Nothing to download from: no button that could only fail.
        _message->setText(
            HostLanguage::pick(QStringLiteral("بيانات {kind} غير متاحة في هذا الإصدار."),
                               QStringLiteral("The {kind} data is not available in this build."))
                .replace(QStringLiteral("{kind}"), tabLabel(_kind)));
        col->addStretch();
        col->addWidget(_message);
        col->addStretch();
        return;
    }
    _message->setText(HostLanguage::pick(QStringLiteral("بيانات {kind} غير محمّلة على الجهاز."),
                                         QStringLiteral("The {kind} data is not on this device."))
                          .replace(QStringLiteral("{kind}"), tabLabel(_kind)));
    _button = new DownloadButtonWidget(this);
    _button->setColors(_style.cardBackground, QColor::fromRgba(0xFF009688),
                       withAlpha(QColor::fromRgba(0xFF009688), 0.5));
    const bool mine = ctrl.isDownloading.value() && ctrl.downloadingKind.value() == _kind;
    const bool waiting = ctrl.isPreparingDownload.value();
    _button->setDownloading(mine || waiting);
    _button->setProgress(ctrl.downloadProgress.value());
    QString label =
        mine ? HostLanguage::pick(QStringLiteral("جاري التحميل..."), QStringLiteral("Downloading..."))
             : HostLanguage::pick(QStringLiteral("تحميل"), QStringLiteral("Download"));
    if (mine || waiting)
        label += QStringLiteral(" %1%").arg(qRound(ctrl.downloadProgress.value()));
    _button->setContent(Icon::PlaylistPlay, label);
    _button->setFixedWidth(260);
    QPointer<WordKindPage> self(this);
    _button->onTap = [self] {
        if (self)
            self->tapDownload();
    };
    col->addStretch();
    col->addWidget(_message);
    col->addWidget(_button, 0, Qt::AlignHCenter);
    if (!_downloadError.isEmpty()) {
        _error = makeLabel(this, _style.bodyStyle.font(), QColor::fromRgba(0xFFD32F2F));
        _error->setObjectName(QStringLiteral("wordKindDownloadError"));
        _error->setText(_downloadError);
        col->addWidget(_error);
    }
    col->addStretch();
    Q_UNUSED(ink);
}

void WordKindPage::tapDownload() {
    WordInfoCtrl &ctrl = WordInfoCtrl::instance();
    if (!ctrl.hasSource() || (ctrl.isDownloading.value() && ctrl.downloadingKind.value() == _kind))
        return;
    runDownload();
}

QCoro::Task<void> WordKindPage::runDownload() {
    QPointer<WordKindPage> self(this);
    const QString error = co_await WordInfoCtrl::instance().downloadKind(_kind);
    if (!self)
        co_return;
    // A failed download is told in the sheet, with its reason.
    if (!error.isEmpty()) {
        _downloadError = error;
        rebuild();
    } else if (!_downloadError.isEmpty()) {
        _downloadError.clear();
        rebuild();
    }
}

QCoro::Task<void> WordKindPage::lookUp(int generation) {
    QPointer<WordKindPage> self(this);
    std::optional<QiraatWordInfo> info;
    QString error;
    try {
        info = co_await WordInfoCtrl::instance().getWordInfo(_kind, _word);
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (!self || generation != _generation)
        co_return;
    _pending = false;
    if (!error.isEmpty()) {
        _message->setText(QStringLiteral("تعذّر تحميل بيانات هذه الكلمة.") + QLatin1Char('\n') + error);
        co_return;
    }
    if (!info)
        co_return;
    clear();
    auto *col = static_cast<QVBoxLayout *>(layout());
    const QColor ink = _dark ? QColor(Qt::white) : QColor(Qt::black);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *inner = new QWidget;
    inner->setObjectName(QStringLiteral("wordInfoScrollInner"));
    // The card's own background shows through the scroll view.
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"
                                         "#wordInfoScrollInner{background:transparent;}"));
    scroll->viewport()->setAutoFillBackground(false);
    auto *ic = new QVBoxLayout(inner);
    const bool red = _kind == WordInfoKind::recitations && info->hasKhilaf;
    _wordLabel = makeLabel(inner, PackageFonts::font(PackageFonts::kNaskh, 24, 700), red ? kKhilafRed : ink);
    _wordLabel->setObjectName(QStringLiteral("wordInfoWord"));
    _wordLabel->setText(info->word);
    _content = makeLabel(inner, PackageFonts::font(PackageFonts::kNaskh, 22), ink);
    _content->setObjectName(QStringLiteral("wordInfoContent"));
    _content->setAlignment(Qt::AlignJustify | Qt::AlignTop);
    _content->setTextFormat(Qt::RichText);
    _content->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _content->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred); // wraps at the card's width
    const TextStyle base{ink, kFamilyNaskh, 22.0, 400};
    _content->setText(QStringLiteral("<div dir=\"rtl\" align=\"justify\" style=\"line-height:150%\">") +
                      styledSpanHtml(buildMarkedContentSpan(base, info->content)) + QStringLiteral("</div>"));
    ic->addWidget(_wordLabel);
    ic->addWidget(_content);
    ic->addStretch();
    scroll->setWidget(inner);
    col->addWidget(scroll);
}

// ---- the sheet ------------------------------------------------------------------

WordInfoSheet::WordInfoSheet(WordRef word, bool isDark, const WordInfoBottomSheetStyle &style,
                             QWidget *parent)
    : QWidget(parent), _word(word), _dark(isDark), _style(style) {
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    WordInfoCtrl &ctrl = WordInfoCtrl::instance();
    ctrl.setSelectedKind(WordInfoKind::recitations);

    _content = new QWidget(this);
    _content->setObjectName(QStringLiteral("wordInfoSheet"));
    // The sheet runs in the interface's direction; its pages of Arabic data right to left.
    _content->setLayoutDirection(HostLanguage::direction());
    auto *col = new QVBoxLayout(_content);
    col->setContentsMargins(16, 10, 16, 16);
    col->setSpacing(10);
    auto *handle = new QWidget(_content);
    handle->setFixedSize(48, 5);
    handle->setStyleSheet(QStringLiteral("background:%1;border-radius:2px;").arg(style.handleColor.name()));
    col->addWidget(handle, 0, Qt::AlignHCenter);
    auto *title = makeLabel(_content, style.titleStyle.font(), style.titleStyle.color);
    title->setText(HostLanguage::pick(QStringLiteral("عن الكلمة"), QStringLiteral("About the word")));
    col->addWidget(title);

    if (ctrl.isWordAudioInitialized()) {
        auto *row = new QHBoxLayout;
        row->addStretch();
        auto *w = new AudioButton(false, style.darkAccent, _content);
        auto *a = new AudioButton(true, style.darkAccent, _content);
        _wordButton = w;
        _ayahButton = a;
        row->addWidget(w);
        row->addWidget(a);
        row->addStretch();
        col->addLayout(row);
        connect(w, &QAbstractButton::clicked, this,
                [this] { WordInfoCtrl::instance().playWordAudio(_word); });
        connect(a, &QAbstractButton::clicked, this,
                [this] { WordInfoCtrl::instance().playAyahWordsAudio(_word); });
        connect(&WordAudioService::instance(), &WordAudioService::stateChanged, this,
                &WordInfoSheet::refreshAudioButtons);
        // Its player opens meanwhile, off the UI thread.
        WordAudioService::instance().preparePlayer();
        refreshAudioButtons();
    }

    auto *tabs = new QWidget(_content);
    tabs->setObjectName(QStringLiteral("wordInfoTabs"));
    tabs->setAutoFillBackground(true);
    QPalette tp = tabs->palette();
    tp.setColor(QPalette::Window, withAlpha(style.tabBarTint, style.tabBarTint.alphaF() * 0.1 + 0.05));
    tabs->setPalette(tp);
    auto *tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(4, 4, 4, 4);
    _pages = new QStackedWidget(_content);
    for (WordInfoKind kind : kWordInfoKinds) {
        auto *b = new TabButton(tabLabel(kind), style, tabs);
        const int index = int(_tabs.size());
        connect(b, &QAbstractButton::clicked, this, [this, index] { setCurrentTab(index); });
        _tabs << b;
        tabRow->addWidget(b);
        _pages->addWidget(new WordKindPage(kind, word, isDark, style, _pages));
    }
    col->addWidget(tabs);
    auto *card = new QWidget(_content);
    card->setObjectName(QStringLiteral("wordInfoCard"));
    card->setStyleSheet(
        QStringLiteral("#wordInfoCard{background:%1;border-top:1px solid %2;border-bottom:1px solid %2;}")
            .arg(style.cardBackground.name(), style.tabIndicatorColor.name(QColor::HexArgb)));
    auto *cardCol = new QVBoxLayout(card);
    cardCol->setContentsMargins(0, 0, 0, 0);
    cardCol->addWidget(_pages);
    col->addWidget(card, 1);
    setCurrentTab(0);
}

int WordInfoSheet::currentTab() const {
    return _pages->currentIndex();
}

void WordInfoSheet::setCurrentTab(int index) {
    if (index < 0 || index >= _tabs.size())
        return;
    _pages->setCurrentIndex(index);
    for (int k = 0; k < _tabs.size(); ++k)
        _tabs[k]->setChecked(k == index);
    WordInfoCtrl::instance().setSelectedKind(kWordInfoKinds[index]);
}

WordKindPage *WordInfoSheet::page(WordInfoKind kind) const {
    return static_cast<WordKindPage *>(_pages->widget(int(kind)));
}

void WordInfoSheet::refreshAudioButtons() {
    const WordAudioService &audio = WordAudioService::instance();
    const std::optional<WordRef> current = audio.currentWord.value();
    const bool sameWord = current && *current == _word;
    const bool sameAyah =
        current && current->surahNumber == _word.surahNumber && current->ayahNumber == _word.ayahNumber;
    const bool ayahMode = audio.isAyahMode.value();
    static_cast<AudioButton *>(_wordButton)
        ->setLook(audio.isPlaying.value() && !ayahMode && sameWord,
                  audio.isLoading.value() && !ayahMode && sameWord);
    static_cast<AudioButton *>(_ayahButton)
        ->setLook(audio.isPlaying.value() && ayahMode && sameAyah,
                  audio.isLoading.value() && ayahMode && sameAyah);
}

void WordInfoSheet::resizeEvent(QResizeEvent *) {
    const int w = width();
    const int h = std::min(int(0.9 * height()), std::max(420, int(0.62 * height())));
    _content->setGeometry(QRect(0, height() - h, w, h));
}

void WordInfoSheet::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), withAlpha(Qt::black, 0.3));
    p.setPen(Qt::NoPen);
    p.setBrush(_style.sheetBackground);
    p.drawRoundedRect(QRectF(_content->geometry()).adjusted(0, 0, 0, 24), 20, 20);
}

void WordInfoSheet::mousePressEvent(QMouseEvent *e) {
    if (!_content->geometry().contains(e->position().toPoint()))
        close();
}

void WordInfoSheet::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void WordInfoSheet::closeEvent(QCloseEvent *e) {
    emit closed();
    QWidget::closeEvent(e);
}

WordInfoSheet *openWordInfoSheet(QWidget *context, bool isDark, const WordRef &word) {
    QWidget *window = context ? context->window() : nullptr;
    if (!window)
        window = QApplication::activeWindow();
    if (!window)
        return nullptr;
    const auto style = WordInfoBottomSheetStyle::defaults(StyleContext::of(window), isDark);
    auto *sheet = new WordInfoSheet(word, isDark, style, window);
    sheet->setGeometry(window->rect());
    sheet->show();
    sheet->raise();
    sheet->setFocus(Qt::PopupFocusReason);
    return sheet;
}

QCoro::Task<void> showWordInfoBottomSheet(QWidget *context, bool isDark, WordRef word) {
    QPointer<WordInfoSheet> sheet = openWordInfoSheet(context, isDark, word);
    if (!sheet)
        co_return;
    co_await qCoro(sheet.data(), &WordInfoSheet::closed);
}

} // namespace surafolio
