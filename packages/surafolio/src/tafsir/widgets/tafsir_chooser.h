#pragma once

#include "tafsir/widgets/tafsir_style.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;
class TafsirCtrl;

namespace surafolio {

// The selected tafsir's name with a down arrow; a tap opens the chooser.
class ChangeTafsirDialog : public QWidget {
    Q_OBJECT
  public:
    ChangeTafsirDialog(TafsirCtrl &ctrl, TafsirStyle style, bool isDark, QWidget *parent = nullptr);
    QString shownName() const;
    // Opens the chooser (what a tap does); returns it for tests.
    class TafsirChooserDialog *openChooser();
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

  private:
    TafsirCtrl &m_ctrl;
    TafsirStyle m_style;
    bool m_dark;
};

// One catalogue row: its leading control (download with its rings, delete,
// or the selection circle) and the row's names.

class TafsirItemWidget : public QWidget {
    Q_OBJECT
  public:
    // none: a row this build has no source for.
    enum class Lead { download, remove, circle, none };
    TafsirItemWidget(TafsirCtrl &ctrl, int index, int pageNumber, TafsirStyle style,
                     QWidget *parent = nullptr);

    int index() const { return m_index; }
    Lead lead() const;
    bool isDownloaded() const { return m_downloaded; }
    bool isSelected() const;
    bool showsStartRing() const;
    bool showsProgressRing() const;
    bool showsDownloadButton() const;
    QString bookNameLine() const;
    // Why the row's last download failed, shown under its names; empty when none did.
    QString failureLine() const;
    // "Not available in this build", or the downloaded edition's publisher,
    // source and version with any newer version the source lists.
    QString noteLine() const;
    // Offered when the source lists a newer version of the downloaded edition.
    QPushButton *updateButton() const { return m_update; }
    // What pressing the leading control and the rest of the row do.
    void pressLead();
    void pressRow();
    void refresh();

  signals:
    void selected();

  protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

  private:
    QRectF leadRect() const;
    TafsirCtrl &m_ctrl;
    int m_index;
    int m_pageNumber;
    TafsirStyle m_style;
    bool m_downloaded = false;
    qreal m_spin = 0;
    class QTimer *m_spinTimer = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_book = nullptr;
    QLabel *m_failure = nullptr;
    QLabel *m_note = nullptr;
    QPushButton *m_update = nullptr;
};

// The chooser: the whole catalogue under the headings of its two groups.
class TafsirChooserDialog : public QWidget {
    Q_OBJECT
  public:
    TafsirChooserDialog(TafsirCtrl &ctrl, TafsirStyle style, bool isDark, QWidget *parent = nullptr);
    // The heading above catalogue row `index`, or empty.
    static QString tafsirOrTranslateTitle(const TafsirCtrl &ctrl, const TafsirStyle &style, int index);
    QList<TafsirItemWidget *> rows() const { return m_rows; }
    QStringList headings() const;
    void closeChooser();

  signals:
    void finished();

  protected:
    void changeEvent(QEvent *e) override;

  private:
    void rebuild();
    // The title and headings in the host's interface language.
    void retranslate();
    TafsirCtrl &m_ctrl;
    TafsirStyle m_style;
    QVBoxLayout *m_list = nullptr;
    QLabel *m_title = nullptr;
    QList<TafsirItemWidget *> m_rows;
    QList<QLabel *> m_headings;
    QList<int> m_headingRows;
};

} // namespace surafolio
