#pragma once

#include "tafsir/widgets/tafsir_style.h"

#include <QWidget>

class QLabel;
class QVBoxLayout;
class TajweedAyaCtrl;

namespace surafolio {
class DownloadButtonWidget;

// The tajweed note of one ayah, or the offer to download the notes.
class TajweedAyaTab : public QWidget {
    Q_OBJECT
  public:
    // unavailable: not downloaded, and this build has no source to download from.
    enum class State {
        surahNotFound,
        unavailable,
        notDownloaded,
        downloading,
        waiting,
        empty,
        note,
        loadError
    };
    TajweedAyaTab(TajweedAyaCtrl &ctrl, MenuAyah ayah, bool isDark, TafsirStyle style,
                  QWidget *parent = nullptr);

    State state() const { return m_state; }
    // The message, the note or the download label now shown (plain text).
    QString shownText() const;
    DownloadButtonWidget *downloadButton() const { return m_button; }
    // Why the last download failed, as shown under the button; empty when none did.
    QString failureText() const;
    // What a tap on the download button does.
    void pressDownload();

  private:
    void rebuild();
    void showMessage(const QString &text, State state);
    void showNotDownloaded();
    void lookUp();
    void clearContent();
    void showInCard(QWidget *w);

    TajweedAyaCtrl &m_ctrl;
    MenuAyah m_ayah;
    bool m_dark;
    TafsirStyle m_style;
    State m_state = State::waiting;
    QWidget *m_card = nullptr;
    QVBoxLayout *m_content = nullptr;
    DownloadButtonWidget *m_button = nullptr;
    QLabel *m_failure = nullptr;
    QString m_text;
    int m_lookup = 0;
};

} // namespace surafolio
