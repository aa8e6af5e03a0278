/*
 * Fetches published media and shows it as cards, playing recitations in place and handing videos
 * to a site or an in-app page. load() fills the item list, and rebuild() redraws the whole list
 * from the items, the chosen category and the playing id, so a change to any of these is followed
 * by a rebuild. Clicks and player events are posted to the event loop, because a rebuild replaces
 * the widgets that sent them. Work that outlives a widget is guarded: the fetch by a shared alive
 * flag, the covers by a QPointer. The video page runs its own player and moves from loading to
 * ready or failed.
 */
#include "features/devotions/library_screen.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/l10n/l10n.h"
#include "core/ui/screen_awake.h"
#include "network_access.h"
#include "widgets/app_scope.h"
#include "widgets/busy_indicator.h"
#include "widgets/card.h"
#include "widgets/feature_screens.h"
#include "widgets/glyph_icons.h"
#include "widgets/kit_helpers.h"
#include "widgets/kit_style.h"
#include "widgets/modal_overlay.h"
#include "widgets/scroll_column.h"
#include "widgets/shared_views.h"

#include <QAudioOutput>
#include <QBuffer>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMediaPlayer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVideoWidget>
#include <algorithm>

namespace {
class QtLibraryAudio : public LibraryAudio {
  public:
    explicit QtLibraryAudio(QObject *parent) : LibraryAudio(parent) {
        m_player.setAudioOutput(&m_output);
        // Failures reach the screen by two routes, an invalid media status here and the player's
        // error signal below, and both end in failed().
        connect(&m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
            if (s == QMediaPlayer::EndOfMedia)
                emit completed();
            else if (s == QMediaPlayer::InvalidMedia)
                emit failed();
        });
        connect(&m_player, &QMediaPlayer::errorOccurred, this, [this] { emit failed(); });
    }
    bool play(const QUrl &url) override {
        // The access check comes before setSource(), so a refused address never reaches the
        // player. The caller sees the same false as for an error at the start.
        if (!NetworkAccess::allows(url))
            return false;
        m_player.setSource(url);
        m_player.play();
        // This catches only errors known at once. Loading goes on after the return, so a later
        // error arrives through failed().
        return m_player.error() == QMediaPlayer::NoError;
    }
    void pause() override { m_player.pause(); }
    void stop() override { m_player.stop(); }

  private:
    QMediaPlayer m_player;
    QAudioOutput m_output;
};

// There is no default case, so a compiler that checks switches can point out a new kind. Until it
// gets its own heading, such a kind falls through to "Other".
QString typeHeading(ContentType t) {
    switch (t) {
    case ContentType::quranAudio:
        return l10n::tr(QStringLiteral("صوتيات القرآن"), QStringLiteral("Quran Audio"));
    case ContentType::quranVideo:
        return l10n::tr(QStringLiteral("مرئيات القرآن"), QStringLiteral("Quran Video"));
    case ContentType::video:
        return l10n::tr(QStringLiteral("فيديوهات"), QStringLiteral("Videos"));
    case ContentType::other:
        break;
    }
    return l10n::tr(QStringLiteral("أخرى"), QStringLiteral("Other"));
}

// The kit's ring, centred, in a colour role.
QWidget *spinner(QWidget *parent, Kit::Role tone) {
    QWidget *w = BusyIndicator::centred(parent);
    if (auto *ring = w->findChild<BusyIndicator *>())
        ring->setTone(tone);
    return w;
}

// The square behind an item's icon (or its cover): violet at a low opacity.
class TintedSquare : public QLabel {
  public:
    using QLabel::QLabel;

  protected:
    // The tint is painted first so that the icon or cover lands on top. The painter must end
    // before the base class paints, as a widget takes one active painter at a time.
    void paintEvent(QPaintEvent *e) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 14, 14);
        p.fillPath(path, Kit::alpha(Kit::color(Kit::Role::BrandViolet, this), 0.14));
        p.end();
        QLabel::paintEvent(e);
    }
};
} // namespace

// Read once, while a screen is being constructed, so a replacement must be set before that. The
// result should take the given parent, since the screen does not delete it itself.
std::function<LibraryAudio *(QObject *)> LibraryScreen::audioFactory = [](QObject *parent) -> LibraryAudio * {
    return new QtLibraryAudio(parent);
};

std::function<bool(const QUrl &)> LibraryScreen::openExternal = [](const QUrl &url) {
    return QDesktopServices::openUrl(url);
};

// The client is held by reference and must outlive the screen; null selects the shared instance.
LibraryScreen::LibraryScreen(ApiClient *client, QWidget *parent)
    : QWidget(parent), m_client(client ? *client : ApiClient::instance()), m_audio(audioFactory(this)) {
    setObjectName(QStringLiteral("libraryScreen"));
    setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    lay->addWidget(m_stack);
    m_loadingView = spinner(this, Kit::Role::Primary);
    m_errorHolder = new QWidget(this);
    new QVBoxLayout(m_errorHolder);
    m_list = ScrollColumn::overArt(this);
    m_stack->addWidget(m_loadingView);
    m_stack->addWidget(m_errorHolder);
    m_stack->addWidget(m_list);

    // Player events clear the mark only after the current event is handled.
    connect(m_audio, &LibraryAudio::completed, this, [this] {
        // Passing the screen as context drops the queued call if the screen is destroyed before it
        // runs.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_playing.reset();
                rebuild();
            },
            Qt::QueuedConnection);
    });
    // Queuing also settles the order with toggleAudio(): if the player fails inside play(), this
    // reset still runs after the id has been marked as playing, so the mark does not stick.
    connect(m_audio, &LibraryAudio::failed, this, [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_playing.reset();
                rebuild();
                showSnackBar(this, l10n::tr(QStringLiteral("تعذّر تشغيل الصوت."),
                                            QStringLiteral("Could not play audio.")));
            },
            Qt::QueuedConnection);
    });
    // Comes last because loading switches pages of the stack and ends in rebuild(), which needs
    // the error holder and the list.
    load();
}

LibraryScreen::~LibraryScreen() {
    *m_alive = false;
    // The audio object still exists here: as a child it is deleted later, by the base class
    // destructor.
    m_audio->stop();
}

// Also the retry action of the error page. While m_loading is set, rebuild() returns at once, so
// an audio event arriving during the fetch cannot replace the spinner. The old items stay until a
// fetch succeeds.
void LibraryScreen::load() {
    m_loading = true;
    m_error.clear();
    m_stack->setCurrentWidget(m_loadingView);
    // The lambda captures nothing and takes parameters instead: these are copied into the
    // coroutine's frame, while captures would die with the temporary lambda at the first
    // suspension. The shared flag stays readable after the screen is gone.
    [](LibraryScreen *self, std::shared_ptr<bool> alive) -> QCoro::Task<> {
        ContentService service(self->m_client);
        QList<ContentItem> items;
        bool ok = true;
        std::exception_ptr failure;
        try {
            // A failure is only stored here, since the screen may have been destroyed during the
            // wait and must not be touched before the alive check.
            items = co_await service.fetch();
        } catch (...) {
            ok = false;
            failure = std::current_exception();
        }
        if (!*alive)
            co_return;
        if (ok) {
            // A row without id, title or address has nothing to show or open.
            self->m_items.clear();
            // An id of 0 or below, or a title or address of spaces alone, drops the row.
            for (const ContentItem &item : std::as_const(items))
                if (item.id > 0 && !item.title.trimmed().isEmpty() && !item.url.trimmed().isEmpty())
                    self->m_items.append(item);
        } else if (ApiException::serverAddressMissingIn(failure)) {
            self->m_error = l10n::noServerAddressText();
        } else {
            self->m_error = l10n::tr(QStringLiteral("تعذّر تحميل المحتوى. تأكد من الاتصال بالخادم."),
                                     QStringLiteral("Could not load content. Check your server connection."));
        }
        // Must be cleared before rebuild(), which otherwise returns and leaves the spinner up.
        self->m_loading = false;
        self->rebuild();
    }(this, m_alive);
}

// Shows one of four results: the error page, a note that there is no content, a note that the
// category is empty, or the grouped cards. Callers reacting to a widget of the list should queue
// this call, as that widget is replaced here.
void LibraryScreen::rebuild() {
    if (m_loading)
        return;
    if (!m_error.isEmpty()) {
        QLayout *el = m_errorHolder->layout();
        // takeAt() gives up the layout item but does not delete its widget, so both are deleted.
        // This removes the error view of an earlier failed load.
        while (QLayoutItem *item = el->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        el->addWidget(new OfflineView([this] { load(); }, m_error, m_errorHolder));
        m_stack->setCurrentWidget(m_errorHolder);
        return;
    }
    m_stack->setCurrentWidget(m_list);
    m_list->clear();
    // The stored pointers refer to widgets of the list just cleared, so they are dropped with it.
    m_chips.clear();
    m_empty = nullptr;
    if (m_items.isEmpty()) {
        m_list->column()->addSpacing(160);
        m_empty =
            Kit::textLabel(l10n::tr(QStringLiteral("لا يوجد محتوى بعد."), QStringLiteral("No content yet.")),
                           Kit::TextStyle::Subtitle, Kit::Role::Muted, Qt::AlignCenter, m_list);
        m_list->column()->addWidget(m_empty);
        return;
    }
    // Collected from all items, not the filtered ones, so the other chips remain while a category
    // is chosen. Items without a category add no chip.
    QStringList categories;
    for (const ContentItem &i : std::as_const(m_items))
        if (i.category && !categories.contains(*i.category))
            categories << *i.category;
    std::sort(categories.begin(), categories.end());
    if (!categories.isEmpty()) {
        auto *scroll = new QScrollArea(m_list);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setFixedHeight(48);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        auto *row = new QWidget;
        auto *rl = new QHBoxLayout(row);
        rl->setContentsMargins(0, 0, 0, 0);
        // Captures by reference, which is fine as it is called only within this rebuild. The click
        // handler lives longer and so keeps its own copy of the value.
        auto addChip = [&](const QString &label, std::optional<QString> value) {
            auto *b = new Chip(label, 0, row);
            b->setObjectName(QStringLiteral("categoryChip"));
            b->setCheckable(true);
            // An empty value stands for "All". Two empty optionals compare equal, so that chip is
            // checked when no category is chosen.
            b->setChecked(m_category == value);
            connect(b, &QPushButton::clicked, this, [this, value] {
                m_category = value;
                // A click toggles just the clicked chip. The rebuild makes the whole row anew from
                // m_category, so the old choice is unchecked and a second click on the chosen chip
                // leaves it checked.
                QMetaObject::invokeMethod(this, &LibraryScreen::rebuild, Qt::QueuedConnection);
            });
            rl->addWidget(b);
            m_chips.append(b);
        };
        addChip(l10n::tr(QStringLiteral("الكل"), QStringLiteral("All")), std::nullopt);
        for (const QString &c : std::as_const(categories))
            addChip(c, c);
        rl->addStretch();
        scroll->setWidget(row);
        m_list->column()->addWidget(scroll);
    }
    // Optionals are compared, so an item without a category appears only under "All".
    QList<ContentItem> shown;
    for (const ContentItem &i : std::as_const(m_items))
        if (!m_category || i.category == m_category)
            shown.append(i);
    // Reached when a reload no longer brings the chosen category: load() keeps m_category, so a
    // choice of "A" matches nothing if the new items are all in "B".
    if (shown.isEmpty()) {
        m_empty = Kit::textLabel(l10n::tr(QStringLiteral("لا يوجد محتوى في هذا التصنيف."),
                                          QStringLiteral("No content in this category.")),
                                 Kit::TextStyle::Subtitle, Kit::Role::Muted, Qt::AlignCenter, m_list);
        m_list->column()->addWidget(m_empty);
        return;
    }
    // Kinds are listed by first appearance. Items of kind video, quranAudio, video give the
    // headings Videos, then Quran Audio, with both videos under the first in their original order.
    // No heading is left without cards.
    QList<ContentType> order;
    for (const ContentItem &i : std::as_const(shown))
        if (!order.contains(i.type))
            order.append(i.type);
    for (ContentType t : std::as_const(order)) {
        auto *h = Kit::textLabel(typeHeading(t), Kit::TextStyle::Title, Kit::Role::OnSurface, m_list);
        h->setObjectName(QStringLiteral("groupHeading"));
        m_list->column()->addWidget(h);
        for (const ContentItem &item : std::as_const(shown)) {
            if (item.type != t)
                continue;
            const bool audio = item.type == ContentType::quranAudio;
            // With nothing playing, m_playing is empty and equals no id.
            const bool playing = audio && m_playing == item.id;
            auto *card = new Card(m_list);
            card->setObjectName(QStringLiteral("devCard"));
            card->column()->setContentsMargins(16, 14, 16, 14);
            card->setTappable(true);
            // card() finds the card by this property, and stateIconOf() reads the one set below.
            card->setProperty("itemId", item.id);
            const QString state = !audio    ? QStringLiteral("play_circle")
                                  : playing ? QStringLiteral("pause")
                                            : QStringLiteral("play");
            card->setProperty("stateIcon", state);
            auto *row = new QHBoxLayout;
            row->setSpacing(12);
            auto *lead = new TintedSquare(card);
            lead->setFixedSize(56, 56);
            lead->setAlignment(Qt::AlignCenter);
            const char16_t glyph = !audio ? Fa::PlayCircleOutline : playing ? Fa::Pause : Fa::Play;
            lead->setPixmap(
                Fa::pixmap(glyph, Kit::iconColor(QColor::fromRgba(AppTheme::kBrandViolet), this), 24));
            // A cover image replaces the icon once it has loaded; until then,
            // or when it fails, the tinted square stays.
            if (item.thumbnailUrl)
                if (const auto url = ContentLinks::mediaUrl(*item.thumbnailUrl))
                    loadCover(lead, *url);
            row->addWidget(lead);
            auto *texts = new QVBoxLayout;
            texts->addWidget(
                Kit::textLabel(item.title, Kit::TextStyle::Subtitle, Kit::Role::OnSurface, card));
            // The reciter takes precedence over the description; with neither, the card has no
            // second line.
            if (const auto sub = item.reciter ? item.reciter : item.description)
                texts->addWidget(Kit::textLabel(*sub, Kit::TextStyle::Small, Kit::Role::Muted, card));
            row->addLayout(texts, 1);
            row->addWidget(Fa::label(audio ? Fa::BarChart : Fa::Film, Kit::muted(this), 16, card));
            card->column()->addLayout(row);
            // The loop's item is gone by the time of a click, so only the id is kept and tapItem()
            // looks the item up again.
            const int id = item.id;
            connect(card, &Card::clicked, this, [this, id] {
                QMetaObject::invokeMethod(
                    this, [this, id] { tapItem(id); }, Qt::QueuedConnection);
            });
            m_list->column()->addWidget(card);
        }
    }
}

QStringList LibraryScreen::headings() const {
    QStringList out;
    for (QLabel *l : m_list->findChildren<QLabel *>(QStringLiteral("groupHeading")))
        out << l->text();
    return out;
}

QWidget *LibraryScreen::card(int id) const {
    // The validity check matters for id 0: a missing property also converts to 0 and would match.
    for (Card *c : m_list->findChildren<Card *>(QStringLiteral("devCard")))
        if (c->property("itemId").toInt() == id && c->property("itemId").isValid())
            return c;
    return nullptr;
}

QString LibraryScreen::stateIconOf(int id) const {
    QWidget *c = card(id);
    return c ? c->property("stateIcon").toString() : QString();
}

QString LibraryScreen::emptyText() const {
    return m_empty ? m_empty->text() : QString();
}

// The address is taken by value so that it lives through the wait. A rebuild or the end of the
// screen can delete the label meanwhile; the QPointer then reads null and the cover is dropped. No
// member is used after the wait.
QCoro::Task<> LibraryScreen::loadCover(QLabel *lead, QUrl url) {
    QPointer<QLabel> target(lead);
    if (!m_network)
        m_network = NetworkAccess::create(this);
    const std::optional<QByteArray> bytes = co_await ContentLinks::fetchBounded(*m_network, std::move(url));
    if (!target)
        co_return;
    QImage image;
    if (bytes) {
        QBuffer buffer;
        buffer.setData(*bytes);
        QImageReader reader(&buffer);
        // A small file may still claim a huge picture.
        reader.setAllocationLimit(32);
        // The limit is in megabytes of decoded picture. At 4 bytes a pixel, 4000 x 4000 needs
        // about 61 MB and is refused, which gives a null image just as undecodable data does. The
        // reader opens the buffer itself.
        image = reader.read();
    }
    // The tinted square stays when the cover could not be had.
    target->setProperty("cover", image.isNull() ? "placeholder" : "shown");
    // Scaling covers the square without distortion: a 200 x 100 cover becomes 112 x 56, and the
    // centred label cuts 28 pixels from each side.
    if (!image.isNull())
        target->setPixmap(QPixmap::fromImage(image).scaled(56, 56, Qt::KeepAspectRatioByExpanding,
                                                           Qt::SmoothTransformation));
}

// An id no longer in the list does nothing, which can happen when a reload finishes between the
// click and the queued call.
void LibraryScreen::tapItem(int id) {
    for (const ContentItem &item : std::as_const(m_items)) {
        if (item.id != id)
            continue;
        if (item.type == ContentType::quranAudio)
            toggleAudio(item);
        else
            showVideo(item);
        return;
    }
}

// One player serves all items, so starting another item just replaces the source and moves the
// mark. Tapping the marked item pauses it.
void LibraryScreen::toggleAudio(const ContentItem &item) {
    if (m_playing == item.id) {
        m_audio->pause();
        m_playing.reset();
        rebuild();
        return;
    }
    const auto url = ContentLinks::mediaUrl(item.url);
    if (!url || !m_audio->play(*url)) {
        showSnackBar(this,
                     l10n::tr(QStringLiteral("تعذّر تشغيل الصوت."), QStringLiteral("Could not play audio.")));
        return;
    }
    m_playing = item.id;
    rebuild();
}

// Addresses of video sites open outside the application; others are pushed as an in-app page,
// which checks the address again and shows its own failure text.
void LibraryScreen::showVideo(const ContentItem &item) {
    const auto url = ContentLinks::mediaUrl(item.url);
    if (ContentLinks::isVideoSite(item.url)) {
        if (!url || !openExternal(*url))
            showSnackBar(this, l10n::tr(QStringLiteral("تعذّر فتح الفيديو."),
                                        QStringLiteral("Could not open the video.")));
        return;
    }
    FeatureScreens::push(this, InAppVideoScreen::page(item.url, item.title));
}

QWidget *InAppVideoScreen::page(const QString &url, const QString &title) {
    auto *frame = new PageFrame(title, new InAppVideoScreen(url, title));
    frame->setObjectName(QStringLiteral("videoPage"));
    // Video plays on the dark look in either theme; its title and back button read on it.
    Kit::setThemeOverride(frame, true);
    return frame;
}

InAppVideoScreen::InAppVideoScreen(const QString &url, const QString &title, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("inAppVideo"));
    setAccessibleName(title);
    // Each page its own tag, so closing one page never releases another's hold.
    m_tag = QStringLiteral("video#") + QString::number(reinterpret_cast<quintptr>(this), 16);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    lay->addWidget(m_stack);
    m_spinner = spinner(this, Kit::Role::BrandGold);
    m_failedLabel = new QLabel(
        l10n::tr(QStringLiteral("تعذّر تشغيل هذا الفيديو."), QStringLiteral("Could not play this video.")),
        this);
    m_failedLabel->setAlignment(Qt::AlignCenter);
    Kit::styleLabel(m_failedLabel, Kit::TextStyle::Subtitle, Kit::Role::Muted);
    // The first widget added becomes the current page, so the spinner shows until onReady() or
    // onError() switches.
    m_stack->addWidget(m_spinner);
    m_stack->addWidget(m_failedLabel);

    const auto parsed = ContentLinks::mediaUrl(url);
    // Needs the stack and the failure label built above. Returning here leaves m_player null,
    // which the destructor allows for.
    if (!parsed || !NetworkAccess::allows(*parsed)) {
        onError();
        return;
    }
    auto *player = new QMediaPlayer(this);
    auto *audio = new QAudioOutput(player);
    player->setAudioOutput(audio);
    auto *video = new QVideoWidget(this);
    video->setAspectRatioMode(Qt::KeepAspectRatio);
    m_video = video;
    m_stack->addWidget(video);
    player->setVideoOutput(video);
    m_player = player;
    // Whichever of these statuses comes first ends the loading; onReady() ignores the rest.
    connect(player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
        if (s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferedMedia ||
            s == QMediaPlayer::BufferingMedia)
            onReady();
        else if (s == QMediaPlayer::InvalidMedia)
            onError();
    });
    connect(player, &QMediaPlayer::errorOccurred, this, [this] { onError(); });
    // Set after the connections, so that a status or error raised at once is not missed.
    player->setSource(*parsed);
    player->play();
}

InAppVideoScreen::~InAppVideoScreen() {
    // Released only if onReady() took the hold; a page that never became ready has none.
    if (m_holdsLock)
        ScreenAwake::release(m_tag);
    if (auto *p = qobject_cast<QMediaPlayer *>(m_player)) {
        // Disconnected before stopping, so that a signal caused by stop() cannot call into a page
        // being destroyed. The player itself is deleted later, as a child.
        p->disconnect(this);
        p->stop();
    }
}

// Takes effect once: if LoadedMedia is followed by BufferedMedia, the second call finds m_loading
// false, so the hold is acquired a single time. A failed page stays failed.
void InAppVideoScreen::onReady() {
    if (m_failed || !m_loading)
        return;
    m_loading = false;
    if (m_video)
        m_stack->setCurrentWidget(m_video);
    m_holdsLock = true;
    ScreenAwake::acquire(m_tag);
}

// One fault can arrive both as an invalid status and as an error, and the second is ignored. An
// error during playback also lands here and replaces the video with the message.
void InAppVideoScreen::onError() {
    if (m_failed)
        return;
    m_failed = true;
    m_loading = false;
    m_stack->setCurrentWidget(m_failedLabel);
}
