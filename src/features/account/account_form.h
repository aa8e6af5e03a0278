#pragma once

#include "widgets/busy_indicator.h"
#include "widgets/form_field.h"

#include <QCoroTask>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

// The common shape of the sign-in, registration and reset screens: a title
// bar with back, one scrolling column, fields, an error box and a main
// button with its busy ring. The screen closes with a result that a caller
// can await.
class AccountFormPage : public QWidget {
    Q_OBJECT
  public:
    // The title, texts and buttons take Arabic/English pairs and follow a
    // change of the interface language, keeping what the user typed.
    AccountFormPage(const QString &objectName, const QString &titleAr, const QString &titleEn,
                    QWidget *parent = nullptr);
    ~AccountFormPage() override;

    // Pushes the page over the window and waits until it closes (false when
    // the user left it).
    static QCoro::Task<bool> pushAndWait(QWidget *context, AccountFormPage *page);
    // Pushes without waiting.
    static void push(QWidget *context, AccountFormPage *page);

    bool busy() const { return m_busy; }
    QString errorText() const;
    QPushButton *mainButton() const { return m_main; }
    // Still the shown screen (or not pushed at all, as in tests).
    bool shown() const { return !m_closed; }

  signals:
    void finished(bool result);

  protected:
    QVBoxLayout *column() const { return m_column; }
    QLabel *addIcon(char16_t glyph, const QColor &color, int px);
    QLabel *addHeading(const QString &ar, const QString &en);
    QLabel *addLine(const QString &ar, const QString &en);
    // A field of the kit in the column; label and helper as pairs.
    FormField *addField(const QString &name, const QString &labelAr, const QString &labelEn, char16_t glyph,
                        bool password = false, const QString &helperAr = {}, const QString &helperEn = {});
    // The error box (hidden until setErrorText); bordered or not.
    QWidget *addErrorBox(bool bordered);
    QPushButton *addMainButton(const QString &ar, const QString &en);
    void setMainText(const QString &ar, const QString &en);
    QPushButton *addTextButton(const QString &name, const QString &ar, const QString &en);
    void setErrorText(const QString &text);
    // Busy: the main button shows the ring; every listed button is disabled.
    void setBusy(bool busy);
    void disableWhileBusy(QPushButton *button) { m_busyDisabled.append(button); }
    // Closes with the result and leaves the navigator.
    void closeWith(bool result);
    // Runs the form's request, busy meanwhile: a backend failure shows its
    // text in the error box; any other failure shows otherFailure or, without
    // one, is passed on. The request answers true once it has closed the form
    // or the form is gone, when nothing is left to do.
    QCoro::Task<> runRequest(std::function<QCoro::Task<bool>()> request,
                             std::optional<QString> otherFailure = std::nullopt);
    void keyPressEvent(QKeyEvent *e) override;
    void changeEvent(QEvent *e) override;

  private:
    QVBoxLayout *m_column = nullptr;
    QWidget *m_errorBox = nullptr;
    QLabel *m_errorLabel = nullptr;
    QPushButton *m_main = nullptr;
    QString m_mainAr, m_mainEn;
    BusyIndicator *m_ring = nullptr;
    QList<QPointer<QPushButton>> m_busyDisabled;
    bool m_busy = false;
    bool m_closed = false;
};
