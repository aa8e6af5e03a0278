#pragma once

#include "tafsir/widgets/tafsir_style.h"

#include <QWidget>

class QAbstractButton;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class TafsirCtrl;

namespace surafolio {

// The selected tafsir's name with a down arrow; a tap opens the chooser.
class ChangeTafsirDialog : public QWidget {
    Q_OBJECT
  public:
    ChangeTafsirDialog(TafsirCtrl &ctrl, TafsirStyle style, bool isDark, QWidget *parent = nullptr);
    QString shownName() const;
    // Opens the chooser (what a tap does) with the keyboard on its selected
    // row, marked when it was opened by a key; returns it for tests.
    class TafsirChooserDialog *openChooser(bool byKey = false);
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
// or the selection circle) and the row's names. Return or Space chooses a
// downloaded row and downloads one that can be fetched; Up and Down go on to
// the row before or after.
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
    // Its text is here or can be fetched.
    bool hasText() const;
    bool showsStartRing() const;
    bool showsProgressRing() const;
    bool showsDownloadButton() const;
    // The first line: the catalogue's name, or for a translation the work
    // and translator as the source titles it.
    QString titleLine() const;
    // The second line: an Arabic tafsir's book name, a translation's language.
    QString bookNameLine() const;
    // Why the row's last download failed, shown under its names; empty when none did.
    QString failureLine() const;
    // The downloaded edition's publisher, source and version with any newer
    // version the source lists.
    QString noteLine() const;
    // Offered when the source lists a newer version of the downloaded edition.
    QPushButton *updateButton() const { return m_update; }
    QAbstractButton *leadButton() const { return m_leadButton; }
    // What pressing the leading control, the rest of the row and Return or
    // Space on the row do.
    void pressLead();
    void pressRow();
    void activate();
    void refresh();
    // The row the keyboard is on: it and its controls are reached by Tab.
    void setCurrent(bool current);
    void paintLead(QPainter &p, const QRectF &box) const;

  signals:
    void selected();
    // Up (-1) or Down (+1) was pressed on the row or one of its controls.
    void step(int delta);

  protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *e) override;

  private:
    void applyReach();
    void alignLines();
    TafsirCtrl &m_ctrl;
    int m_index;
    int m_pageNumber;
    TafsirStyle m_style;
    bool m_downloaded = false;
    bool m_current = false;
    qreal m_spin = 0;
    class QTimer *m_spinTimer = nullptr;
    QAbstractButton *m_leadButton = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_book = nullptr;
    QLabel *m_failure = nullptr;
    QLabel *m_note = nullptr;
    QPushButton *m_update = nullptr;
};

// The chooser: the rows with a text under the headings of their two groups,
// then the rows without a source under one heading. The rows are one Tab
// stop walked by Up and Down; Tab goes on to that row's controls and the
// close button, and Escape closes it.
class TafsirChooserDialog : public QWidget {
    Q_OBJECT
  public:
    TafsirChooserDialog(TafsirCtrl &ctrl, TafsirStyle style, bool isDark, QWidget *parent = nullptr);
    ~TafsirChooserDialog() override;
    // By catalogue index, and as they are shown.
    QList<TafsirItemWidget *> rows() const { return m_rows; }
    QList<TafsirItemWidget *> shownRows() const { return m_order; }
    // The headings shown, from the top.
    QStringList headings() const;
    // The heading the row stands under.
    QString headingOf(int index) const;
    // The row the keyboard is on (its catalogue index).
    int currentRow() const;
    void focusCurrentRow(Qt::FocusReason reason);
    void closeChooser();

  signals:
    void finished();

  protected:
    void changeEvent(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

  private:
    enum Group { tafsirGroup, translationGroup, unavailableGroup, groupCount };
    Group groupOf(const TafsirItemWidget *row) const;
    // Puts the rows in their groups' order; again when a row changes group.
    void arrange();
    void moveCurrent(int delta);
    void keepFocusInSight();
    void setCurrent(TafsirItemWidget *row);
    // The title and headings in the host's interface language.
    void retranslate();
    TafsirCtrl &m_ctrl;
    TafsirStyle m_style;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
    QLabel *m_title = nullptr;
    QList<TafsirItemWidget *> m_rows;
    QList<TafsirItemWidget *> m_order;
    QLabel *m_headings[groupCount] = {};
    TafsirItemWidget *m_current = nullptr;
    QMetaObject::Connection m_focusWatch;
};

} // namespace surafolio
