#include "quran/presentation/widgets/mushaf_port.h"

#include "quran/presentation/controllers/bookmarks_ctrl.h"
#include "quran/presentation/controllers/quran_ctrl.h"
#include "words/word_audio_service.h"
#include "words/word_info_ctrl.h"

#include <algorithm>

namespace surafolio {

GlyphVariant glyphVariant(bool isDark, bool tajweed) {
    if (tajweed)
        return isDark ? GlyphVariant::dark : GlyphVariant::tajweed;
    return isDark ? GlyphVariant::plainDark : GlyphVariant::plain;
}

QFuture<void> MushafPageSource::prepareGlyphs(int, const QStringList &, qreal, GlyphVariant, const QColor &,
                                              std::shared_ptr<std::atomic<bool>>) {
    return QtFuture::makeReadyFuture();
}

void MushafPageSource::expectGlyphs(int, qreal, GlyphVariant, const QColor &) {}

void MushafPageSource::ensurePagesLoadedWhile(int page, int radius, const std::function<void()> &expect) {
    expect();
    ensurePagesLoaded(page, radius);
}

bool MushafPageSource::hasGlyphImages(int, const QStringList &, qreal, GlyphVariant, const QColor &) const {
    return true;
}

quint64 MushafPageSource::fontIdentity(int page) const {
    return isFontReady(page) ? 1 : 0;
}

QRectF MushafPageSource::inkBounds(int page, const QString &glyphs, qreal px) const {
    const qreal up = ascent(page, px);
    return QRectF(0, -up, advance(page, glyphs, px), up + descent(page, px));
}

QVector<PageRow> MushafPageSource::flowRows(int page) {
    // Headers and basmalas stay; each ayah's words are gathered in order of first appearance.
    QVector<PageRow> out;
    QHash<int, int> ayahRow;
    for (const auto &row : rows(page)) {
        if (row.kind != PageRow::Kind::line) {
            out.push_back(row);
            ayahRow.clear();
            continue;
        }
        for (const auto &w : row.words) {
            auto it = ayahRow.find(w.ayahUq);
            if (it == ayahRow.end()) {
                PageRow flow;
                flow.kind = PageRow::Kind::flow;
                flow.surah = w.surah;
                out.push_back(flow);
                it = ayahRow.insert(w.ayahUq, out.size() - 1);
            }
            out[*it].words.push_back(w);
        }
    }
    return out;
}

namespace {
MushafState *gState = nullptr;
} // namespace

MushafState::MushafState(QuranCtrl *quran, BookmarksCtrl *bookmarks, QObject *parent)
    : QObject(parent), _quran(quran), _bookmarks(bookmarks) {
    Q_ASSERT(quran);
    connect(quran, &SurafolioController::updated, this, &MushafState::updated);
    connect(&quran->state.currentPageNumber, &ObservableBase::changed, this,
            [this] { emit pageChanged(currentPageNumber()); });
    if (bookmarks)
        connect(bookmarks, &SurafolioController::updated, this, &MushafState::updated);
    // The sounding word of word audio is painted like the held word.
    connect(&WordAudioService::instance(), &WordAudioService::stateChanged, this,
            [this] { emit updated(QStringLiteral("word_info_data")); });
    followWordStudy();
}

void MushafState::followWordStudy() const {
    WordInfoCtrl &words = WordInfoCtrl::instance();
    if (_words == &words)
        return;
    _words = &words;
    auto *self = const_cast<MushafState *>(this);
    connect(&words, &SurafolioController::updated, self, [self](const QString &channel) {
        // The controller's own rebuild of every view arrives through QuranCtrl.
        if (channel.startsWith(QLatin1String("word_info_")))
            emit self->updated(channel);
    });
}

std::optional<PageWord> MushafState::selectedWord() const {
    followWordStudy();
    std::optional<WordRef> ref = WordInfoCtrl::instance().selectedWord.value();
    if (!ref)
        ref = WordAudioService::instance().soundingWord.value();
    if (!ref)
        return std::nullopt;
    PageWord w;
    w.surah = ref->surahNumber;
    w.ayah = ref->ayahNumber;
    w.word = ref->wordNumber;
    return w;
}

int MushafState::tenRecitationsTab() const {
    followWordStudy();
    return WordInfoCtrl::instance().tabIndex();
}

bool MushafState::showsReadingDifferences() const {
    followWordStudy();
    WordInfoCtrl &words = WordInfoCtrl::instance();
    return words.isTenRecitations() && words.isKindAvailable(WordInfoKind::recitations);
}

bool MushafState::hasReadingDifference(const PageWord &w) const {
    followWordStudy();
    const auto info = WordInfoCtrl::instance().getRecitationsInfoSync(WordRef{w.surah, w.ayah, w.word});
    return info && info->hasKhilaf;
}

int MushafState::readingsRevision() const {
    followWordStudy();
    return WordInfoCtrl::instance().recitationsRevision;
}

void MushafState::prewarmReadings(const QSet<int> &surahs) {
    if (surahs.isEmpty() || isTajweedEnabled() || !showsReadingDifferences())
        return;
    // Not awaited: the pages hear of the loaded readings on "word_info_data".
    [](QSet<int> surahs) -> QCoro::Task<void> {
        try {
            co_await WordInfoCtrl::instance().prewarmRecitationsSurahs(std::move(surahs));
        } catch (const std::exception &e) {
            qCWarning(lcWordInfo).noquote() << "[WordInfo] readings of the page not loaded:" << e.what();
        }
    }(surahs);
}

MushafState *MushafState::instance() { return gState; }
void MushafState::setInstance(MushafState *s) { gState = s; }

QuranCtrl *MushafState::quran() const { return _quran; }
BookmarksCtrl *MushafState::bookmarks() const { return _bookmarks; }

int MushafState::currentPageNumber() const { return _quran ? _quran->state.currentPageNumber.value() : 1; }
int MushafState::lastPage() const { return _quran ? _quran->lastPage : 0; }
qreal MushafState::scaleFactor() const { return _quran ? _quran->state.scaleFactor.value() : 1.0; }
bool MushafState::isScaling() const { return _quran && _quran->state.isScaling.value(); }
bool MushafState::isShowMenu() const { return _quran && _quran->state.isShowMenu.value(); }
bool MushafState::isShowControl() const { return _quran && _quran->isShowControl.value(); }
bool MushafState::isTajweedEnabled() const { return _quran && _quran->state.isTajweedEnabled.value(); }
int MushafState::displayMode() const { return _quran ? int(_quran->currentDisplayMode()) : 0; }
QList<int> MushafState::selectedAyahs() const { return _quran ? _quran->selectedAyahs.value() : QList<int>{}; }
bool MushafState::isSelected(int uq) const { return _quran && _quran->selectedAyahs.value().contains(uq); }
int MushafState::keyboardAyah() const { return _quran ? _quran->keyboardAyah() : 0; }
void MushafState::setKeyboardAyah(int uq) {
    if (_quran)
        _quran->setKeyboardAyah(uq);
}

QVector<int> MushafState::bookmarkedAyahs() const {
    return _bookmarks ? QVector<int>(_bookmarks->bookmarksAyahs()) : QVector<int>{};
}

std::optional<BookmarkEntry> MushafState::bookmarkFor(int uq) const {
    if (!_bookmarks || !_bookmarks->bookmarkedAyahSet().contains(uq))
        return std::nullopt;
    for (const auto &group : _bookmarks->bookmarks())
        for (const auto &b : group.items)
            if (b.ayahId == uq)
                return BookmarkEntry{b.id, b.ayahId, QColor::fromRgba(quint32(b.color))};
    return std::nullopt;
}

void MushafState::pageSettled(int page) {
    if (!_quran)
        return;
    page = std::clamp(page, 1, 604);
    // Recorded before it is announced: a view following the announcement finds it settled.
    _quran->saveLastPage(page);
    _quran->state.currentPageNumber.set(page);
}

void MushafState::toggleAyahSelection(int uq, bool forceAddition) {
    if (_quran)
        _quran->toggleAyahSelection(uq, forceAddition);
}

void MushafState::clearSelection() {
    if (_quran && !_quran->selectedAyahs.value().isEmpty())
        _quran->clearSelection();
}

void MushafState::showControlToggle() {
    if (_quran)
        _quran->showControlToggle();
}

void MushafState::setShowMenu(bool shown) {
    if (_quran)
        _quran->state.isShowMenu.set(shown);
}

void MushafState::setShowControl(bool shown) {
    if (!_quran)
        return;
    _quran->isShowControl.set(shown);
    _quran->update({QStringLiteral("isShowControl")});
}

void MushafState::setDisplayMode(int mode) {
    if (_quran && mode >= 0 && mode <= 4)
        _quran->setDisplayMode(QuranDisplayMode(mode));
}

void MushafState::beginScale() {
    if (_quran)
        _quran->state.baseScaleFactor.set(_quran->state.scaleFactor.value());
}

void MushafState::setScaling(bool scaling) {
    if (!_quran || _quran->state.isScaling.value() == scaling)
        return;
    _quran->state.isScaling.set(scaling);
    _quran->update();
}

void MushafState::updateTextScale(qreal gestureScale, bool manualScroll) {
    if (_quran)
        _quran->updateTextScale(gestureScale, manualScroll);
}

void MushafState::saveBookmark(int uq, const QColor &color) {
    if (!_bookmarks)
        return;
    // The ayah's number, page and surah name go with the bookmark when the text is loaded.
    int number = 0, page = -1;
    QString name;
    if (_quran && _quran->ayahIndexByUq.contains(uq)) {
        const AyahModel &a = _quran->getAyahByUq(uq);
        number = a.ayahNumber;
        page = a.page;
        name = a.arabicName;
    }
    _bookmarks->saveBookmark(uq, number, qint64(color.rgba()), page, name);
}

void MushafState::removeBookmark(qint64 id) {
    if (_bookmarks)
        _bookmarks->removeBookmark(id);
}

void MushafState::setSelectedWord(const PageWord &w) {
    followWordStudy();
    WordInfoCtrl::instance().setSelectedWord(WordRef{w.surah, w.ayah, w.word});
}

void MushafState::clearSelectedWord() {
    followWordStudy();
    WordInfoCtrl::instance().clearSelectedWord();
}

void MushafState::setTenRecitationsTab(int tab) {
    followWordStudy();
    WordInfoCtrl::instance().setTabIndex(tab);
}

} // namespace surafolio
