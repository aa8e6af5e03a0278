#pragma once

#include <QCoroTask>

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class AppSettings;
class QLabel;
class QScrollArea;
class QSlider;
class QVBoxLayout;
class StartupLaunch;
class AzanPlayer;

// The page on which every preference is changed. Each control writes its
// AppSettings key; the page is built again on every settings or appearance
// change, so it always shows the stored values.
class SettingsScreen : public QWidget {
    Q_OBJECT
  public:
    // embedded: a tab of the narrow home screen (no title bar, room for the
    // floating tab bar below the last card).
    explicit SettingsScreen(bool embedded, QWidget *parent = nullptr);

    // The ten highlight colours, the first two being the defaults.
    static const QList<quint32> &highlightPalette();
    // "1.25×"
    static QString zoomText(double scale);

    // The launch-at-login registration the page uses (tests swap it).
    static StartupLaunch *startupLaunch;

    bool isEmbedded() const { return m_embedded; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // The value the zoom row shows (the drag value while dragging).
    double shownScale() const;
    // Whether "Delete my data" runs.
    bool isDeleting() const { return m_deleting; }
    // Asks for confirmation, then deletes (the privacy card's delete row).
    void confirmDeleteMyData();
    ~SettingsScreen() override;
    // The smart recitation switch and the azan test card.
    QCoro::Task<> onSmartRecitation(bool on);
    QCoro::Task<> diagnoseAzan();
    // The offline Al-Fatiha card.
    QCoro::Task<> downloadAlFatiha();
    bool fatihaReady() const { return m_fatihaReady; }
    bool downloadingFatiha() const { return m_downloadingFatiha; }
    std::optional<QString> fatihaStatus() const { return m_fatihaStatus; }
    // The display package's surah download and its record of surah 1 for
    // the current surah reciter; tests replace them.
    static std::function<QCoro::Task<>()> fatihaDownload;
    static std::function<bool()> fatihaDownloaded;

  private:
    void scheduleRebuild();
    void rebuild();
    AppSettings *settings() const;

    QWidget *heading(const QString &text, QWidget *parent);
    QWidget *card(QWidget *parent, QVBoxLayout **layout);
    QWidget *desktopTile(QWidget *parent);
    QWidget *segments(const QString &name, const QList<std::pair<QString, char16_t>> &labels, int selected,
                      std::function<void(int)> onPick, QWidget *parent);
    QWidget *switchRow(const QString &name, char16_t icon, const QString &title, const QString &subtitle,
                       bool on, std::function<void(bool)> onToggle, QWidget *parent);
    QWidget *linkRow(const QString &name, char16_t icon, const QString &title, const QString &subtitle,
                     std::function<void()> onTap, QWidget *parent, bool bold = false);
    QWidget *zoomCard(QWidget *parent);
    QWidget *privacyCard(QWidget *parent);
    static void runDeletion(QPointer<SettingsScreen> self);
    QWidget *highlightCard(QWidget *parent);
    QWidget *colorPickerRow(const QString &name, const QString &label, quint32 value,
                            std::function<void(quint32)> onPick, QWidget *parent);

    bool m_embedded;
    std::unique_ptr<AzanPlayer> m_azanPlayer;
    void refreshDownloadState();
    QWidget *fatihaCard(QWidget *parent);
    bool m_downloadingFatiha = false;
    bool m_fatihaReady = false;
    std::optional<QString> m_fatihaStatus;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_body = nullptr;
    bool m_rebuildPending = false;
    bool m_deleting = false;
    std::optional<double> m_dragScale;
    QLabel *m_zoomValue = nullptr;
    QSlider *m_zoomSlider = nullptr;
};

// Installs the builders of the settings area's pages (settings, design,
// stats) in the feature screen table; safe to call again.
namespace SettingsScreens {
void install();
} // namespace SettingsScreens
