#pragma once

#include "core/community/janazah_service.h"
#include "core/content/device_profile.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class AuthService;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class BusyIndicator;

// The form in which an imam publishes a funeral notice. Its overlay closes
// with the published notice and the backend's moderation status.
class PostJanazahSheet : public QWidget {
    Q_OBJECT
  public:
    PostJanazahSheet(AuthService &auth, JanazahService &service, QWidget *parent = nullptr);

    // Shows the sheet over the context's window; none when it was dismissed.
    static QCoro::Task<std::optional<JanazahPublished>> open(QWidget *context, AuthService &auth,
                                                             JanazahService &service);

    QLineEdit *nameEdit() const { return m_name; }
    QComboBox *slotBox() const { return m_slotBox; }
    QLineEdit *cityEdit() const { return m_city; }
    QLineEdit *areaEdit() const { return m_area; }
    QLineEdit *masjidEdit() const { return m_masjid; }
    QLineEdit *phoneEdit() const { return m_phone; }
    QPlainTextEdit *noteEdit() const { return m_note; }
    QPushButton *submitButton() const { return m_submit; }
    QPushButton *todayChip() const { return m_today; }
    QPushButton *tomorrowChip() const { return m_tomorrow; }
    QPushButton *otherChip() const { return m_other; }
    // The errors shown under the fields, top to bottom.
    QStringList fieldErrors() const;
    QString errorText() const;
    bool busy() const { return m_busy; }
    bool profileLoading() const { return m_profileLoading; }
    std::optional<QString> profileMapUrl() const { return m_profileMapUrl; }
    QDateTime date() const { return m_date; }

    QCoro::Task<> _loadProfile();
    QCoro::Task<> _submit();
    QCoro::Task<> _pickCustomDate();
    QString _dateParam() const;

    // The phone rule: optional leading "+", then digits, blanks, "-", "(",
    // ")", with at least seven digits. Blank passes (the field is optional).
    static bool validPhone(const QString &text);
    // What is sent: the "+" and the digits.
    static QString phoneToSend(const QString &text);

    // The date dialog: first, initial and last day; none when cancelled.
    static std::function<QCoro::Task<std::optional<QDate>>(QWidget *context, QDate first, QDate initial,
                                                           QDate last)>
        pickDate;

  signals:
    void published(const JanazahPublished &result);

  private:
    QLineEdit *field(const QString &label, int maxLength, char16_t glyph, QLabel **error,
                     bool withRing = false);
    void setBusy(bool busy);
    void updateChips();
    void setDate(const QDateTime &date);

    AuthService &m_auth;
    JanazahService &m_service;
    ProfileService m_profile;
    std::optional<QString> m_slot;
    QDateTime m_date;
    std::optional<QString> m_profileMapUrl;
    bool m_busy = false;
    bool m_profileLoading = true;
    QLineEdit *m_name = nullptr, *m_city = nullptr, *m_area = nullptr, *m_masjid = nullptr,
              *m_phone = nullptr;
    QLabel *m_nameError = nullptr, *m_slotError = nullptr, *m_cityError = nullptr, *m_areaError = nullptr,
           *m_masjidError = nullptr, *m_phoneError = nullptr;
    QComboBox *m_slotBox = nullptr;
    QPlainTextEdit *m_note = nullptr;
    QPushButton *m_today = nullptr, *m_tomorrow = nullptr, *m_other = nullptr;
    QVBoxLayout *m_body = nullptr;
    QList<BusyIndicator *> m_rings;
    QWidget *m_mapLine = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_submit = nullptr;
    BusyIndicator *m_submitRing = nullptr;
};
