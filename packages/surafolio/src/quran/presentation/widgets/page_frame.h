#pragma once

#include "quran/presentation/widgets/mushaf_port.h"
#include "quran/presentation/widgets/quran_page.h"

#include <QFont>
#include <QWidget>

namespace surafolio {

// One drawn piece of a frame bar, in widget pixels.
struct FrameItem {
    enum class Role { juz, surahNames, hizb, pageNumber, sajda };
    Role role;
    QString text;
    QFont font;
    QRectF rect;
    Qt::Alignment align;
};

namespace SajdaExtension {
// Whether the page index holds an ayah of prostration (false outside 0..603).
bool showSajda(const MushafPageSource &src, int pageIndex);
// Paints the mark (icon and "سجدة") right-aligned or left-aligned in a box.
void paintSajda(QPainter &p, const QRectF &box, Qt::Alignment align, bool landscape, QColor color = {});
qreal sajdaWidth(bool landscape);
} // namespace SajdaExtension

// The juz label and the names of the page's surahs; mirrored on left-hand pages.
class BuildTopSection : public QWidget {
    Q_OBJECT
  public:
    BuildTopSection(MushafPageSource *src, int pageIndex, bool isRightHand, QWidget *parent = nullptr);
    QVector<FrameItem> items(QSizeF size, bool landscape) const;
    QSize sizeHint() const override { return {300, 40}; }
    // The printed brown, or a shade of it that reads on the page's paper.
    QColor labelColor() const { return _labelColor; }
    void setLabelColor(const QColor &c);

  protected:
    void paintEvent(QPaintEvent *) override;

  private:
    MushafPageSource *_src;
    int _pageIndex;
    bool _rightHand;
    QColor _labelColor;
};

// The hizb-quarter label, the page number and the sajda mark.
class BuildBottomSection : public QWidget {
    Q_OBJECT
  public:
    BuildBottomSection(MushafPageSource *src, int pageIndex, bool isRightHand, QWidget *parent = nullptr);
    QVector<FrameItem> items(QSizeF size, bool landscape) const;
    QSize sizeHint() const override { return {300, 40}; }
    // The printed brown, or a shade of it that reads on the page's paper.
    QColor labelColor() const { return _labelColor; }
    void setLabelColor(const QColor &c);

  protected:
    void paintEvent(QPaintEvent *) override;

  private:
    MushafPageSource *_src;
    int _pageIndex;
    bool _rightHand;
    QColor _labelColor;
};

// The page between its header and footer, laid out by orientation and width.
class TopAndBottomWidget : public QWidget {
    Q_OBJECT
  public:
    TopAndBottomWidget(MushafPageSource *src, int pageIndex, bool isRightHand, QWidget *page,
                       QWidget *parent = nullptr);
    // The height of the top and of the bottom bar; the page sits between them.
    static constexpr int kBarHeight = 40;
    BuildTopSection *top() const { return _top; }
    BuildBottomSection *bottom() const { return _bottom; }

  protected:
    void resizeEvent(QResizeEvent *) override;

  private:
    BuildTopSection *_top;
    BuildBottomSection *_bottom;
    QWidget *_page;
};

// One page cell of every paged and continuous layout.
class PageViewBuild : public QWidget {
    Q_OBJECT
  public:
    PageViewBuild(MushafPageSource *src, MushafState *session, int pageIndex, PageInputs inputs,
                  QWidget *parent = nullptr);
    int pageIndex() const { return _pageIndex; }
    QuranFontsPage *page() const { return _page; }
    TopAndBottomWidget *frame() const { return _frame; }

  protected:
    void resizeEvent(QResizeEvent *) override;
    void paintEvent(QPaintEvent *) override;

  private:
    void build();
    MushafPageSource *_src;
    MushafState *_session;
    int _pageIndex;
    PageInputs _inputs;
    QuranFontsPage *_page = nullptr;
    TopAndBottomWidget *_frame = nullptr;
};

} // namespace surafolio
