#pragma once

#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;

// One input of a form: its label above, the edit (an optional leading
// glyph, for passwords a show/hide eye), and one line under it that shows
// the error when there is one, else the helper text (hidden when both are
// empty). Label and helper given as pairs follow the language; an error is
// shown as given (set it again on a language change if it is computed).
class FormField : public QWidget {
    Q_OBJECT
  public:
    // name: the edit's object name (the message line is name + "_message").
    FormField(const QString &name, const QString &labelAr, const QString &labelEn, char16_t glyph = 0,
              bool password = false, QWidget *parent = nullptr);

    QLineEdit *edit() const { return m_edit; }
    QLabel *caption() const { return m_caption; }
    QLabel *message() const { return m_message; }
    QString text() const;
    void setHelper(const QString &ar, const QString &en);
    // Empty clears the error (the helper shows again).
    void setError(const QString &error);
    bool hasError() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }

  protected:
    void changeEvent(QEvent *e) override;

  private:
    void refresh();
    QLineEdit *m_edit;
    QLabel *m_caption;
    QLabel *m_message;
    QAction *m_eye = nullptr;
    char16_t m_glyph;
    QString m_helperAr, m_helperEn, m_error;
};
