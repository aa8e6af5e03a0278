#pragma once

#include <QVariantAnimation>
#include <QWidget>

// Horizontal pages that follow a drag and snap to a page; in a
// right-to-left layout the first page is on the right.
class PageView : public QWidget {
    Q_OBJECT
  public:
    explicit PageView(QWidget *parent = nullptr);

    void addPage(QWidget *page);
    int count() const { return int(m_pages.size()); }
    int currentPage() const { return m_current; }
    bool isMoving() const { return m_anim.state() == QAbstractAnimation::Running; }
    // Moves to a page over durationMs (ease-out); 0 jumps.
    void animateToPage(int page, int durationMs = 300);

  signals:
    void pageChanged(int page);

  protected:
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

  private:
    void setOffset(double offset);
    void layoutPages();
    double direction() const { return layoutDirection() == Qt::RightToLeft ? -1.0 : 1.0; }

    QList<QWidget *> m_pages;
    double m_offset = 0; // in pages
    int m_current = 0;
    QVariantAnimation m_anim;
    bool m_dragging = false;
    double m_dragStartX = 0;
    double m_dragStartOffset = 0;
};
