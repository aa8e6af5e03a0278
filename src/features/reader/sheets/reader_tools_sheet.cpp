#include "features/reader/sheets/reader_tools_sheet.h"

#include "widgets/action_button.h"
#include "widgets/card.h"
#include "widgets/kit_helpers.h"

#include "audio/audio_ctrl.h"
#include "core/l10n/l10n.h"
#include "core/reading/surah_table.h"
#include "core/settings/app_settings.h"
#include "quran/presentation/controllers/auto_scroll_ctrl.h"
#include "quran/presentation/controllers/quran_ctrl.h"
#include "quran/presentation/controllers/quran_display_mode.h"
#include "surafolio_facade.h"
#include "tafsir/tafsir_ctrl.h"
#include "widgets/app_scope.h"
#include "widgets/busy_indicator.h"
#include "widgets/flow_layout.h"
#include "widgets/glyph_icons.h"
#include "widgets/kit_style.h"
#include "widgets/modal_overlay.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

QString loadFailed() {
    return l10n::tr("تعذّر التحميل. تأكّد من اتصال الإنترنت.",
                    "Could not load it. Check your internet connection.");
}
} // namespace

// ------------------------------------------------------------------ classification

namespace TafsirKinds {

namespace {
// An Arabic tafsir; a custom row, whose language is not stored, counts as one.
bool isArabicTafsir(const ToolsCatalogueRow &row) {
    return row.tafsir && (row.language.isEmpty() || row.language == QLatin1String("ar"));
}
} // namespace

QList<ToolsCatalogueRow> fromCatalogue(const QList<TafsirNameModel> &catalogue) {
    QList<ToolsCatalogueRow> rows;
    for (const TafsirNameModel &m : catalogue)
        rows << ToolsCatalogueRow{m.name, m.type.has_value(), m.language};
    return rows;
}

QList<int> languageRows(const QList<ToolsCatalogueRow> &catalogue) {
    QList<int> rows;
    for (int i = 0; i < catalogue.size(); ++i)
        if (!catalogue[i].tafsir)
            rows << i;
    return rows;
}

QList<int> filteredTafsir(const QList<ToolsCatalogueRow> &catalogue, std::optional<int> langIndex) {
    const bool language = langIndex && *langIndex >= 0 && *langIndex < catalogue.size();
    const QString code = language ? catalogue[*langIndex].language : QString();
    QList<int> rows;
    for (int i = 0; i < catalogue.size(); ++i) {
        const ToolsCatalogueRow &row = catalogue[i];
        if (!row.tafsir)
            continue;
        if (!langIndex ? isArabicTafsir(row) : (!code.isEmpty() && row.language == code))
            rows << i;
    }
    return rows;
}

std::optional<int> languageOf(const QList<ToolsCatalogueRow> &catalogue, std::optional<int> selected,
                              std::optional<int> current) {
    if (!selected)
        return std::nullopt;
    if (*selected < 0 || *selected >= catalogue.size())
        return current;
    const ToolsCatalogueRow &row = catalogue[*selected];
    if (!row.tafsir)
        return selected;
    if (isArabicTafsir(row))
        return std::nullopt;
    for (int i = 0; i < catalogue.size(); ++i)
        if (!catalogue[i].tafsir && catalogue[i].language == row.language)
            return i;
    return current;
}

} // namespace TafsirKinds

// ------------------------------------------------------------------ sheet

ReaderToolsSheet::ReaderToolsSheet(QWidget *context, bool dark, std::unique_ptr<ReaderToolsPort> port,
                                   AppSettings *settings)
    : ReaderToolsSheet(context, dark, port.get(), settings) {
    m_ownPort = std::move(port);
}

ReaderToolsSheet::ReaderToolsSheet(QWidget *context, bool dark, ReaderToolsPort *port, AppSettings *settings)
    : RecordingSheet(context, dark), m_port(port), m_settings(settings) {
    setObjectName(QStringLiteral("readerToolsSheet"));
    // Its rows read in the interface's language and run in its direction.
    followInterfaceDirection();
    _tajweed = m_settings ? m_settings->quranTajweed() : false;
    _mode = m_port->displayMode();
    _autoScroll = m_port->autoScrollActive();
    _scrollSpeed = std::clamp(m_port->autoScrollSpeed(), 0.2, 3.0);
    _selectedIndex =
        _mode == QuranDisplayMode::ayahWithTafsirInline ? m_port->selectedTafsirIndex() : std::nullopt;
    _audioSpeed = m_settings ? m_settings->audioSpeed() : 1.0;
    _repeatAyah = m_settings ? m_settings->repeatAyah() : false;
    build();
    refresh();
    _ensureTafsirList();
}

QCoro::Task<> ReaderToolsSheet::_ensureTafsirList() {
    QPointer<ReaderToolsSheet> self(this);
    co_await m_port->initCatalogue();
    if (!self || isClosed())
        co_return;
    m_catalogue = m_port->catalogue();
    // Before the catalogue is loaded the selection is its default, not the
    // stored one: read it again now.
    if (_mode == QuranDisplayMode::ayahWithTafsirInline && !_busy)
        _selectedIndex = m_port->selectedTafsirIndex();
    _langIndex = TafsirKinds::languageOf(m_catalogue, _selectedIndex, _langIndex);
    _listReady = true;
    refresh();
    setProperty("ready", true);
}

std::optional<QString> ReaderToolsSheet::lastPositionLabel() const {
    const int n = m_port->lastSurah();
    if (n <= 0)
        return std::nullopt;
    const QString name =
        n <= 114 ? l10n::tr(surahTable[n - 1].arabicName.toString(), surahTable[n - 1].englishName.toString())
                 : l10n::tr(QStringLiteral("السورة %1"), QStringLiteral("Surah %1")).arg(l10n::number(n));
    return name + QStringLiteral(" — ") + m_port->lastTime();
}

void ReaderToolsSheet::_setMode(QuranDisplayMode mode) {
    _mode = mode;
    if (mode != QuranDisplayMode::ayahWithTafsirInline)
        _selectedIndex.reset();
    m_port->chooseDisplayMode(mode);
    refresh();
}

QCoro::Task<> ReaderToolsSheet::_selectByIndex(std::optional<int> index) {
    if (!index) {
        _selectedIndex.reset();
        _setMode(QuranDisplayMode::defaultMode);
        co_return;
    }
    QPointer<ReaderToolsSheet> self(this);
    _busy = true;
    refresh();
    const bool ok = co_await m_port->selectCatalogueRow(*index);
    if (ok)
        m_port->setDisplayMode(QuranDisplayMode::ayahWithTafsirInline);
    if (!self || isClosed())
        co_return;
    if (ok) {
        _selectedIndex = index;
        _mode = QuranDisplayMode::ayahWithTafsirInline;
    } else {
        toast(loadFailed());
    }
    _busy = false;
    refresh();
}

QCoro::Task<> ReaderToolsSheet::_selectLanguage(std::optional<int> row) {
    _langIndex = row;
    co_await _selectByIndex(row);
}

QCoro::Task<> ReaderToolsSheet::_selectTafsir(std::optional<int> row) {
    co_await _selectByIndex(row ? row : _langIndex);
}

void ReaderToolsSheet::_toggleTajweed(bool on) {
    _tajweed = on;
    // The mushaf follows the setting.
    if (m_settings)
        m_settings->setQuranTajweed(on);
    refresh();
}

void ReaderToolsSheet::_setSpeed(double speed) {
    _scrollSpeed = speed;
    m_port->updateAutoScrollSpeed(speed);
}

void ReaderToolsSheet::_toggleAutoScroll(bool on) {
    _autoScroll = on;
    if (!on) {
        m_port->stopAutoScroll();
        refresh();
        return;
    }
    if (m_port->displayMode() != QuranDisplayMode::singleScrollable) {
        m_port->setDisplayMode(QuranDisplayMode::singleScrollable);
        _mode = QuranDisplayMode::singleScrollable;
    }
    m_port->updateAutoScrollSpeed(_scrollSpeed);
    m_port->startAutoScroll(m_port->currentPage());
    dismiss();
}

QCoro::Task<> ReaderToolsSheet::_setAudioSpeed(double speed) {
    _audioSpeed = speed;
    refresh();
    if (m_settings)
        m_settings->setAudioSpeed(speed);
    m_port->setPlayerSpeed(speed);
    co_return;
}

QCoro::Task<> ReaderToolsSheet::_setRepeatAyah(bool on) {
    _repeatAyah = on;
    if (m_settings)
        m_settings->setRepeatAyah(on);
    m_port->setPlayerRepeat(on);
    co_return;
}

QCoro::Task<> ReaderToolsSheet::_resumeAudio() {
    QPointer<QWidget> host = parentWidget();
    ReaderToolsPort *port = m_port;
    const QString failed =
        l10n::tr("لا يوجد تسجيل سابق للمتابعة منه.", "There is no previous recitation to resume from.");
    dismiss();
    const bool ok = co_await port->playLastPosition();
    if (!ok && host)
        showSnackBar(host, failed);
}

void ReaderToolsSheet::_openSurahInfo() {
    ReaderToolsPort *port = m_port;
    const bool dark = isDarkSheet();
    const int surah = port->currentSurah();
    dismiss();
    port->openSurahInfo(dark, surah);
}

void ReaderToolsSheet::openNext(const std::function<void(ReaderToolsPort *, bool)> &open) {
    ReaderToolsPort *port = m_port;
    const bool dark = isDarkSheet();
    dismiss();
    open(port, dark);
}

void ReaderToolsSheet::toast(const QString &text) {
    if (isClosed())
        return;
    emit snack(text);
    showSnackBar(this, text);
}

void ReaderToolsSheet::build() {
    const bool dark = isDarkSheet();
    using Kit::Role;
    using Kit::TextStyle;
    addTitle(Fa::Magic, l10n::tr("أدوات القارئ", "Reader Tools"));
    // Texts take the sheet's own brightness through their roles.
    const auto text = [&](const QString &t, TextStyle style, Role tone = Role::OnSurface) {
        QLabel *l = Kit::textLabel(t, style, tone);
        l->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
        return l;
    };
    const auto chip = [&](const QString &t) {
        auto *b = new Chip(t, 0);
        b->setCheckable(true);
        return b;
    };
    const auto card = [&](char16_t glyph, const char *id, const QString &title, QLabel **subtitleOut,
                          const QString &subtitle) {
        auto *w = new Card;
        w->setObjectName(QString::fromLatin1(id));
        w->setTint(Kit::color(Role::Primary, panel()));
        auto *v = new QVBoxLayout(w);
        v->setContentsMargins(14, 12, 14, 12);
        v->setSpacing(8);
        auto *head = new QHBoxLayout;
        head->addWidget(new GlyphLabel(glyph, dark ? Role::BrandGold : Role::Primary, 18));
        auto *titles = new QVBoxLayout;
        titles->setSpacing(2);
        titles->addWidget(text(title, TextStyle::Subtitle));
        QLabel *sub = text(subtitle, TextStyle::Caption, Role::Muted);
        if (subtitleOut)
            *subtitleOut = sub;
        titles->addWidget(sub);
        head->addLayout(titles, 1);
        v->addLayout(head);
        body()->addWidget(w);
        return v;
    };
    const auto button = [&](const QString &t, const char *name) {
        auto *b = new ActionButton(t, 0, ActionButton::Variant::Filled);
        b->setObjectName(QString::fromLatin1(name));
        b->setCompact(true);
        b->setFullWidth(true);
        return static_cast<QPushButton *>(b);
    };
    const auto switchRow = [&](QVBoxLayout *v, QLabel **state, QCheckBox **box, const char *name) {
        auto *row = new QHBoxLayout;
        if (state) {
            *state = text(QString(), TextStyle::BodyStrong);
            row->addWidget(*state, 1);
        } else {
            row->addStretch();
        }
        *box = new QCheckBox;
        (*box)->setObjectName(QString::fromLatin1(name));
        (*box)->setCursor(Qt::PointingHandCursor);
        row->addWidget(*box);
        v->addLayout(row);
    };

    // 1. Display mode.
    {
        QVBoxLayout *v = card(Fa::Book, "toolsModeCard", l10n::tr("وضع العرض", "Display mode"), nullptr,
                              l10n::tr("اختر طريقة عرض المصحف", "Choose how the mushaf is shown"));
        // The three modes wrap to a second row on a narrow window instead of eliding.
        auto *modes = new QWidget;
        auto *row = new FlowLayout(modes, 6);
        const struct {
            const char *ar, *en;
            QuranDisplayMode mode;
        } pills[] = {{"صفحة المصحف", "Mushaf page", QuranDisplayMode::defaultMode},
                     {"تمرير عمودي", "Vertical scroll", QuranDisplayMode::singleScrollable},
                     {"آية مع تفسيرها", "Ayah with its tafsir", QuranDisplayMode::ayahWithTafsirInline}};
        for (const auto &p : pills) {
            QPushButton *b = chip(l10n::tr(p.ar, p.en));
            const QuranDisplayMode mode = p.mode;
            connect(b, &QPushButton::clicked, this, [this, mode] { _setMode(mode); });
            row->addWidget(b);
            m_modes << b;
        }
        v->addWidget(modes);
    }
    // 2. Translation and tafsir.
    {
        QVBoxLayout *v = card(
            Fa::Language, "toolsTafsirCard", l10n::tr("الترجمة والتفسير", "Translation & Tafsir"), nullptr,
            l10n::tr("اختر اللغة، ثم يظهر تفسيرها (إن وُجد) — يظهر أسفل كل آية (يُنزَّل أول مرّة)",
                     "Pick a language, then its tafsir (if any) — shown under each ayah (downloads once)"));
        m_loadingRow = new QWidget;
        auto *lr = new QHBoxLayout(m_loadingRow);
        lr->setContentsMargins(0, 0, 0, 0);
        lr->addWidget(BusyIndicator::toned(Kit::Role::BrandGold, 16));
        lr->addWidget(text(l10n::tr("جارٍ تحميل الترجمة…", "Loading translation…"), TextStyle::Small), 1);
        v->addWidget(m_loadingRow);
        v->addWidget(
            text(l10n::tr("اللغة (ترجمة المعاني)", "Language (translation)"), TextStyle::BodyStrong));
        m_language = new QComboBox;
        m_language->setObjectName(QStringLiteral("toolsLanguage"));
        v->addWidget(m_language);
        m_noTafsir = new QWidget;
        m_noTafsir->setObjectName(QStringLiteral("toolsNoTafsir"));
        auto *nr = new QHBoxLayout(m_noTafsir);
        nr->setContentsMargins(0, 0, 0, 0);
        nr->addWidget(new GlyphLabel(Fa::InfoCircle, Role::Muted, 14));
        nr->addWidget(text(l10n::tr("لا يوجد تفسير بهذه اللغة.", "No tafsir available in this language."),
                           TextStyle::Small, Role::Muted),
                      1);
        v->addWidget(m_noTafsir);
        m_tafsirLabel = text(QString(), TextStyle::BodyStrong);
        v->addWidget(m_tafsirLabel);
        m_tafsir = new QComboBox;
        m_tafsir->setObjectName(QStringLiteral("toolsTafsir"));
        v->addWidget(m_tafsir);
        connect(m_language, &QComboBox::activated, this, [this](int i) {
            const QVariant row = m_language->itemData(i);
            _selectLanguage(row.isValid() ? std::optional<int>(row.toInt()) : std::nullopt);
        });
        connect(m_tafsir, &QComboBox::activated, this, [this](int i) {
            const QVariant row = m_tafsir->itemData(i);
            _selectTafsir(row.isValid() ? std::optional<int>(row.toInt()) : std::nullopt);
        });
    }
    // 3. Tajweed.
    {
        QVBoxLayout *v =
            card(Fa::PaintBrush, "toolsTajweedCard", l10n::tr("التجويد الملوّن", "Colored tajweed"), nullptr,
                 l10n::tr("تلوين أحكام التجويد داخل النص", "Color the tajweed rules within the text"));
        switchRow(v, &m_tajweedState, &m_tajweedSwitch, "toolsTajweed");
        connect(m_tajweedSwitch, &QCheckBox::toggled, this, [this](bool on) {
            if (!m_refreshing)
                _toggleTajweed(on);
        });
    }
    // 4. Auto-scroll.
    {
        QVBoxLayout *v = card(
            Fa::ArrowsV, "toolsScrollCard", l10n::tr("التمرير التلقائي", "Auto-scroll"), nullptr,
            l10n::tr("تمرير المصحف ذاتيًا أثناء القراءة", "Scroll the mushaf automatically while reading"));
        switchRow(v, &m_scrollState, &m_scrollSwitch, "toolsAutoScroll");
        connect(m_scrollSwitch, &QCheckBox::toggled, this, [this](bool on) {
            if (!m_refreshing)
                _toggleAutoScroll(on);
        });
        auto *row = new QHBoxLayout;
        row->addWidget(text(l10n::tr("السرعة", "Speed"), TextStyle::BodyStrong));
        m_scrollSlider = new QSlider(Qt::Horizontal);
        m_scrollSlider->setObjectName(QStringLiteral("toolsScrollSpeed"));
        m_scrollSlider->setRange(200, 3000);
        connect(m_scrollSlider, &QSlider::valueChanged, this, [this](int v) {
            if (!m_refreshing)
                _setSpeed(v / 1000.0);
        });
        row->addWidget(m_scrollSlider, 1);
        v->addLayout(row);
    }
    // 5. Word study (not while the ayahs show their tafsir).
    {
        QVBoxLayout *v =
            card(Fa::CommentOutline, "toolsWordStudyCard", l10n::tr("دراسة الكلمات", "Word Study"), nullptr,
                 l10n::tr("استمع لكل كلمة واعرف معناها وقراءاتها وإعرابها",
                          "Listen to each word and learn its meaning, recitations and grammar"));
        m_wordStudyCard = v->parentWidget();
        QPushButton *b = button(l10n::tr("ابدأ دراسة الكلمات", "Start word study"), "toolsWordStudy");
        connect(b, &QPushButton::clicked, this,
                [this] { openNext([](ReaderToolsPort *p, bool dark) { p->openWordStudy(dark); }); });
        v->addWidget(b);
    }
    // 6. Difficult ayahs.
    {
        QVBoxLayout *v =
            card(Fa::Bookmark, "toolsDifficultCard", l10n::tr("آياتي الصعبة", "My difficult ayahs"), nullptr,
                 l10n::tr("راجع الآيات التي وسمتها كصعبة", "Review the ayahs you marked as difficult"));
        QPushButton *b = button(l10n::tr("فتح آياتي الصعبة", "Open my difficult ayahs"), "toolsDifficult");
        connect(b, &QPushButton::clicked, this,
                [this] { openNext([](ReaderToolsPort *p, bool dark) { p->openDifficultAyahs(dark); }); });
        v->addWidget(b);
    }
    // 7. Index.
    {
        QVBoxLayout *v =
            card(Fa::ListOl, "toolsIndexCard", l10n::tr("الفهرس والتنقّل", "Index & Navigation"), nullptr,
                 l10n::tr("انتقل سريعاً إلى سورة أو جزء أو حزب", "Jump quickly to a surah, juz or hizb"));
        QPushButton *b = button(l10n::tr("فتح الفهرس", "Open index"), "toolsIndex");
        connect(b, &QPushButton::clicked, this,
                [this] { openNext([](ReaderToolsPort *p, bool dark) { p->openIndex(dark); }); });
        v->addWidget(b);
    }
    // 8. Recitation playback.
    {
        QVBoxLayout *v =
            card(Fa::Play, "toolsPlaybackCard", l10n::tr("تشغيل التلاوة", "Recitation playback"), nullptr,
                 l10n::tr("سرعة التلاوة وتكرار الآية", "Recitation speed and ayah repeat"));
        v->addWidget(text(l10n::tr("السرعة", "Speed"), TextStyle::BodyStrong));
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        for (double speed : {0.75, 1.0, 1.25, 1.5}) {
            QPushButton *b = chip(l10n::digits(QString::number(speed)) + u'x');
            b->setObjectName(QStringLiteral("toolsSpeed_%1").arg(QString::number(speed)));
            connect(b, &QPushButton::clicked, this, [this, speed] { _setAudioSpeed(speed); });
            row->addWidget(b);
            m_speeds << b;
        }
        row->addStretch();
        v->addLayout(row);
        auto *repeat = new QHBoxLayout;
        auto *labels = new QVBoxLayout;
        labels->addWidget(text(l10n::tr("تكرار الآية", "Repeat ayah"), TextStyle::BodyStrong));
        labels->addWidget(
            text(l10n::tr("أعِد تشغيل الآية الواحدة باستمرار", "Loop a single ayah continuously"),
                 TextStyle::Caption, Role::Muted));
        repeat->addLayout(labels, 1);
        m_repeatSwitch = new QCheckBox;
        m_repeatSwitch->setObjectName(QStringLiteral("toolsRepeat"));
        connect(m_repeatSwitch, &QCheckBox::toggled, this, [this](bool on) {
            if (!m_refreshing)
                _setRepeatAyah(on);
        });
        repeat->addWidget(m_repeatSwitch);
        v->addLayout(repeat);
    }
    // 9. Resume listening.
    {
        const std::optional<QString> label = lastPositionLabel();
        QVBoxLayout *v = card(
            Fa::Repeat, "toolsResumeCard", l10n::tr("متابعة الاستماع", "Resume listening"), &m_resumeSubtitle,
            label ? *label
                  : l10n::tr("تابع التلاوة من حيث توقّفت", "Continue the recitation from where you stopped"));
        m_resume = button(l10n::tr("متابعة من آخر موضع", "Resume from last position"), "toolsResume");
        m_resume->setEnabled(label.has_value());
        connect(m_resume, &QPushButton::clicked, this, [this] { _resumeAudio(); });
        v->addWidget(m_resume);
    }
    // 10. Surah information.
    {
        QVBoxLayout *v = card(
            Fa::InfoCircle, "toolsSurahInfoCard", l10n::tr("معلومات السورة", "Surah information"), nullptr,
            l10n::tr("تعريف بالسورة الحالية وفضلها", "About the current surah and its virtues"));
        QPushButton *b = button(l10n::tr("عرض المعلومات", "Show information"), "toolsSurahInfo");
        connect(b, &QPushButton::clicked, this, [this] { _openSurahInfo(); });
        v->addWidget(b);
    }
}

void ReaderToolsSheet::refresh() {
    m_refreshing = true;
    const QuranDisplayMode modes[] = {QuranDisplayMode::defaultMode, QuranDisplayMode::singleScrollable,
                                      QuranDisplayMode::ayahWithTafsirInline};
    for (int i = 0; i < m_modes.size(); ++i)
        m_modes[i]->setChecked(_mode == modes[i]);
    m_wordStudyCard->setVisible(_mode != QuranDisplayMode::ayahWithTafsirInline);

    const bool loading = _busy || !_listReady;
    m_loadingRow->setVisible(loading);
    m_language->clear();
    m_language->addItem(l10n::tr("العربية (بلا ترجمة)", "Arabic (no translation)"));
    for (int i : TafsirKinds::languageRows(m_catalogue))
        m_language->addItem(m_catalogue[i].name, i);
    const int langPos = _langIndex ? m_language->findData(*_langIndex) : -1;
    m_language->setCurrentIndex(std::max(0, langPos));
    const std::optional<int> lang = langPos > 0 ? _langIndex : std::nullopt;
    const QList<int> tafsirs = TafsirKinds::filteredTafsir(m_catalogue, lang);
    m_tafsir->clear();
    m_tafsir->addItem(l10n::tr("بدون", "None"));
    for (int i : tafsirs)
        m_tafsir->addItem(m_catalogue[i].name, i);
    const int tafsirPos = _selectedIndex ? m_tafsir->findData(*_selectedIndex) : -1;
    m_tafsir->setCurrentIndex(std::max(0, tafsirPos));
    const bool noTafsir = lang && tafsirs.isEmpty();
    m_language->setVisible(!loading);
    m_language->parentWidget()->layout();
    m_noTafsir->setVisible(!loading && noTafsir);
    m_tafsir->setVisible(!loading && !noTafsir);
    m_tafsirLabel->setVisible(!loading && !noTafsir);
    m_tafsirLabel->setText(lang ? l10n::tr("التفسير (بنفس اللغة)", "Tafsir (same language)")
                                : l10n::tr("التفسير (بالعربية)", "Tafsir (Arabic)"));

    m_tajweedSwitch->setChecked(_tajweed);
    m_tajweedState->setText(_tajweed ? l10n::tr("مُفعّل", "On") : l10n::tr("غير مُفعّل", "Off"));
    Kit::setTone(m_tajweedState, _tajweed ? Kit::Role::Primary : Kit::Role::OnSurface);
    m_scrollSwitch->setChecked(_autoScroll);
    m_scrollState->setText(_autoScroll ? l10n::tr("يعمل الآن", "Running") : l10n::tr("متوقّف", "Stopped"));
    m_scrollSlider->setValue(int(std::lround(std::clamp(_scrollSpeed, 0.2, 3.0) * 1000)));
    const double speeds[] = {0.75, 1.0, 1.25, 1.5};
    for (int i = 0; i < m_speeds.size(); ++i)
        m_speeds[i]->setChecked(std::abs(speeds[i] - _audioSpeed) < 0.001);
    m_repeatSwitch->setChecked(_repeatAyah);
    m_refreshing = false;
}

// ------------------------------------------------------------------ the display package

namespace {
using surafolio::AutoScrollCtrl;

template <typename F, typename T> T guarded(F f, T fallback) {
    try {
        return f();
    } catch (...) {
        return fallback;
    }
}

class SurafolioToolsPort : public ReaderToolsPort {
  public:
    explicit SurafolioToolsPort(ReaderToolsHooks hooks) : m_hooks(std::move(hooks)) {}
    QuranDisplayMode displayMode() override {
        const QuranDisplayMode mode = guarded([] { return Surafolio::quranCtrl().currentDisplayMode(); },
                                              QuranDisplayMode::defaultMode);
        // What the reader shows: the list of a wide window reads as the vertical scroll.
        const bool tafsir =
            mode == QuranDisplayMode::ayahWithTafsirInline || mode == QuranDisplayMode::quranWithTafsirSide;
        return !tafsir && m_hooks.listShown && m_hooks.listShown() ? QuranDisplayMode::singleScrollable
                                                                   : mode;
    }
    void setDisplayMode(QuranDisplayMode mode) override {
        guarded(
            [mode] {
                Surafolio::quranCtrl().setDisplayMode(mode);
                return 0;
            },
            0);
    }
    void chooseDisplayMode(QuranDisplayMode mode) override {
        setDisplayMode(mode);
        if (m_hooks.modeChosen)
            m_hooks.modeChosen(mode);
    }
    bool autoScrollActive() override {
        AutoScrollCtrl *c = AutoScrollCtrl::instanceOrNull();
        // The hand-scrolled list of a wide window is no auto-scroll.
        return c && c->state().isActive && !c->state().isManualScroll;
    }
    double autoScrollSpeed() override {
        AutoScrollCtrl *c = AutoScrollCtrl::instanceOrNull();
        return c ? c->state().speed : 0.8;
    }
    void updateAutoScrollSpeed(double speed) override {
        if (AutoScrollCtrl *c = AutoScrollCtrl::instanceOrNull())
            c->updateSpeed(speed);
    }
    void startAutoScroll(int page) override {
        if (AutoScrollCtrl *c = AutoScrollCtrl::instanceOrNull())
            c->startAutoScroll(page);
    }
    void stopAutoScroll() override {
        if (AutoScrollCtrl *c = AutoScrollCtrl::instanceOrNull())
            c->stopAutoScroll();
    }
    std::optional<int> selectedTafsirIndex() override {
        return guarded([] { return std::optional<int>(TafsirCtrl::instance().radioValue()); },
                       std::optional<int>());
    }
    QCoro::Task<> initCatalogue() override {
        try {
            co_await TafsirCtrl::instance().initTafsir();
        } catch (...) {
        }
    }
    QList<ToolsCatalogueRow> catalogue() override {
        return TafsirKinds::fromCatalogue(TafsirCtrl::instance().tafsirAndTranslationItems());
    }
    QCoro::Task<bool> selectCatalogueRow(int index) override {
        try {
            co_await TafsirCtrl::instance().initTafsir();
            co_await TafsirCtrl::instance().handleRadioValueChanged(index);
        } catch (...) {
            co_return false;
        }
        co_return true;
    }
    int currentPage() override { return m_hooks.page ? m_hooks.page() : 1; }
    int currentSurah() override { return m_hooks.surah ? m_hooks.surah() : 1; }
    int lastSurah() override {
        return guarded([] { return Surafolio::instance().currentAndLastSurahNumber(); }, 0);
    }
    QString lastTime() override {
        return guarded([] { return Surafolio::instance().formatLastPositionToTime(); }, QString());
    }
    QCoro::Task<bool> playLastPosition() override {
        try {
            co_await Surafolio::instance().playLastPosition();
        } catch (...) {
            co_return false;
        }
        co_return true;
    }
    // The recitation player of the moment; none playing is fine.
    void setPlayerSpeed(double speed) override {
        try {
            if (MpvPlayer *player = AudioCtrl::instance().state.audioPlayer)
                player->setSpeed(speed);
        } catch (...) {
        }
    }
    void setPlayerRepeat(bool on) override {
        try {
            if (MpvPlayer *player = AudioCtrl::instance().state.audioPlayer)
                player->setLoopMode(on ? MpvPlayer::LoopMode::one : MpvPlayer::LoopMode::off);
        } catch (...) {
        }
    }
    void openSurahInfo(bool dark, int surah) override {
        m_hooks.open(QStringLiteral("surahInfo:%1").arg(surah), dark);
    }
    void openWordStudy(bool dark) override { m_hooks.open(QStringLiteral("wordStudy"), dark); }
    void openDifficultAyahs(bool dark) override { m_hooks.open(QStringLiteral("difficult"), dark); }
    void openIndex(bool dark) override { m_hooks.open(QStringLiteral("index"), dark); }

  private:
    ReaderToolsHooks m_hooks;
};
} // namespace

std::unique_ptr<ReaderToolsPort> makeSurafolioToolsPort(ReaderToolsHooks hooks) {
    return std::make_unique<SurafolioToolsPort>(std::move(hooks));
}
