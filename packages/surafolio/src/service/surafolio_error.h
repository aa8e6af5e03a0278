#pragma once

#include <QByteArray>
#include <QException>
#include <QString>

// The one failure type of the package's data loading. It travels through
// QFuture, so loads started on a worker thread fail on the waiter's side.
class SurafolioDataError : public QException {
  public:
    explicit SurafolioDataError(const QString &message) : m_message(message), m_utf8(message.toUtf8()) {}
    QString message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }
    void raise() const override { throw *this; }
    SurafolioDataError *clone() const override { return new SurafolioDataError(*this); }

  private:
    QString m_message;
    QByteArray m_utf8;
};

// Message of any exception a QFuture handed over.
QString surafolioErrorMessage(std::exception_ptr error);
