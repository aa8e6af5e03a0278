#pragma once

#include "quran/presentation/controllers/quran_display_mode.h"
#include "widgets/recording_sheet.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class AppSettings;
class QComboBox;
class QLabel;
class QSlider;

struct TafsirNameModel;

// A catalogue row as the tools sheet files it: a tafsir or a translation,
// and the language of its text, both as the catalogue gives them.
struct ToolsCatalogueRow {
    QString name;
    bool tafsir = false;
    QString language;
};

// How the tools sheet sorts the tafsir and translation catalogue.
namespace TafsirKinds {
// The catalogue's rows as the sheet files them.
QList<ToolsCatalogueRow> fromCatalogue(const QList<TafsirNameModel> &catalogue);
// The rows the language list offers: the translations, in catalogue order.
QList<int> languageRows(const QList<ToolsCatalogueRow> &catalogue);
// The rows offered in the tafsir list for a language row (none: Arabic).
QList<int> filteredTafsir(const QList<ToolsCatalogueRow> &catalogue, std::optional<int> langIndex);
// The language row that goes with a selected row; `current` when undecided.
std::optional<int> languageOf(const QList<ToolsCatalogueRow> &catalogue, std::optional<int> selected,
                              std::optional<int> current);
} // namespace TafsirKinds

// What the tools sheet acts on: the display package, the recitation
// player and the reader. Every call is guarded by the implementation.
class ReaderToolsPort {
  public:
    virtual ~ReaderToolsPort() = default;
    virtual QuranDisplayMode displayMode() = 0;
    virtual void setDisplayMode(QuranDisplayMode mode) = 0;
    // The user's own choice of a mode (its pill), which the reader's view follows.
    virtual void chooseDisplayMode(QuranDisplayMode mode) { setDisplayMode(mode); }
    virtual bool autoScrollActive() = 0;
    virtual double autoScrollSpeed() = 0;
    virtual void updateAutoScrollSpeed(double speed) = 0;
    virtual void startAutoScroll(int page) = 0;
    virtual void stopAutoScroll() = 0;
    virtual std::optional<int> selectedTafsirIndex() = 0;
    virtual QCoro::Task<> initCatalogue() = 0;
    virtual QList<ToolsCatalogueRow> catalogue() = 0;
    // Selects, stores and loads (or downloads) a row; false on failure.
    virtual QCoro::Task<bool> selectCatalogueRow(int index) = 0;
    virtual int currentPage() = 0;
    virtual int currentSurah() = 0;
    // The recitation's last surah (0 when none) and its time as hh:mm:ss.
    virtual int lastSurah() = 0;
    virtual QString lastTime() = 0;
    virtual QCoro::Task<bool> playLastPosition() = 0;
    virtual void setPlayerSpeed(double speed) = 0;
    virtual void setPlayerRepeat(bool on) = 0;
    virtual void openSurahInfo(bool dark, int surah) = 0;
    // The sheets opened from the tools (after the tools sheet has closed).
    virtual void openWordStudy(bool dark) = 0;
    virtual void openDifficultAyahs(bool dark) = 0;
    virtual void openIndex(bool dark) = 0;
};

// The reader's settings and shortcuts: display mode, translation and
// tafsir, tajweed, auto-scroll, word study, difficult ayahs, index,
// recitation speed and repeat, resume and surah information.
class ReaderToolsSheet : public RecordingSheet {
    Q_OBJECT
  public:
    ReaderToolsSheet(QWidget *context, bool dark, ReaderToolsPort *port, AppSettings *settings);
    // The sheet keeps the port.
    ReaderToolsSheet(QWidget *context, bool dark, std::unique_ptr<ReaderToolsPort> port,
                     AppSettings *settings);

    QuranDisplayMode mode() const { return _mode; }
    std::optional<int> selectedIndex() const { return _selectedIndex; }
    std::optional<int> langIndex() const { return _langIndex; }
    bool listReady() const { return _listReady; }
    bool busy() const { return _busy; }
    bool autoScroll() const { return _autoScroll; }
    double audioSpeed() const { return _audioSpeed; }
    std::optional<QString> lastPositionLabel() const;

    void _setMode(QuranDisplayMode mode);
    QCoro::Task<> _selectLanguage(std::optional<int> row);
    QCoro::Task<> _selectTafsir(std::optional<int> row);
    void _toggleTajweed(bool on);
    void _toggleAutoScroll(bool on);
    void _setSpeed(double speed);
    QCoro::Task<> _setAudioSpeed(double speed);
    QCoro::Task<> _setRepeatAyah(bool on);
    QCoro::Task<> _resumeAudio();
    void _openSurahInfo();
    void openNext(const std::function<void(ReaderToolsPort *, bool)> &open);

  signals:
    void snack(const QString &text);

  private:
    QCoro::Task<> _ensureTafsirList();
    QCoro::Task<> _selectByIndex(std::optional<int> index);
    void build();
    void refresh();
    void toast(const QString &text);

    std::unique_ptr<ReaderToolsPort> m_ownPort;
    ReaderToolsPort *m_port;
    AppSettings *m_settings;
    bool _tajweed = false;
    QuranDisplayMode _mode = QuranDisplayMode::defaultMode;
    bool _autoScroll = false;
    double _scrollSpeed = 0.8;
    std::optional<int> _selectedIndex;
    std::optional<int> _langIndex;
    bool _busy = false;
    bool _listReady = false;
    double _audioSpeed = 1.0;
    bool _repeatAyah = false;
    QList<ToolsCatalogueRow> m_catalogue;
    bool m_refreshing = false;

    QList<class QPushButton *> m_modes, m_speeds;
    QWidget *m_wordStudyCard = nullptr;
    QWidget *m_loadingRow = nullptr;
    QComboBox *m_language = nullptr;
    QComboBox *m_tafsir = nullptr;
    QLabel *m_tafsirLabel = nullptr;
    QWidget *m_noTafsir = nullptr;
    QLabel *m_tajweedState = nullptr;
    class QCheckBox *m_tajweedSwitch = nullptr;
    QLabel *m_scrollState = nullptr;
    class QCheckBox *m_scrollSwitch = nullptr;
    QSlider *m_scrollSlider = nullptr;
    class QCheckBox *m_repeatSwitch = nullptr;
    class QPushButton *m_resume = nullptr;
    QLabel *m_resumeSubtitle = nullptr;
};

// What the reader lends the port: its page and surah and the next sheets
// ("wordStudy", "difficult", "index", "surahInfo:<n>").
struct ReaderToolsHooks {
    std::function<int()> page;
    std::function<int()> surah;
    std::function<void(const QString &which, bool dark)> open;
    // The hand-scrolled list of a wide window stands in for the pages.
    std::function<bool()> listShown;
    // A display mode the user chose here, after the package has it.
    std::function<void(QuranDisplayMode)> modeChosen;
};

// The display package's mushaf, tafsir and auto-scroll controllers and the
// recitation player behind the port.
std::unique_ptr<ReaderToolsPort> makeSurafolioToolsPort(ReaderToolsHooks hooks);
