#pragma once

#include <QLabel>

// Text cut with an ellipsis at whatever width it is given: one line, or at
// most a number of wrapped lines (setMaxLines).
class ElidedLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString fullText READ fullText WRITE setFullText)
  public:
    explicit ElidedLabel(const QString &text = {}, QWidget *parent = nullptr);
    QString fullText() const { return m_full; }
    // Bind this property (Live::bind(label, "fullText", ar, en)) for a text
    // that follows the language.
    void setFullText(const QString &text);
    // Wraps at word boundaries and shows at most this many lines, the last
    // one ending in an ellipsis when the text goes on.
    void setMaxLines(int lines);
    int maxLines() const { return m_maxLines; }
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;

  private:
    void elide();
    QString m_full;
    int m_maxLines = 1;
};
