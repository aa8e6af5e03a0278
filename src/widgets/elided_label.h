#pragma once

#include <QLabel>

// One line of text cut with an ellipsis at whatever width it is given.
class ElidedLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString fullText READ fullText WRITE setFullText)
  public:
    explicit ElidedLabel(const QString &text = {}, QWidget *parent = nullptr);
    QString fullText() const { return m_full; }
    // Bind this property (Live::bind(label, "fullText", ar, en)) for a text
    // that follows the language.
    void setFullText(const QString &text);
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;

  private:
    void elide();
    QString m_full;
};
