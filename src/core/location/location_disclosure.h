#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// What the consent step needs of the calling screen: whether it is still
// shown, its language, and a modal two-button question. The widget layer
// implements it with a dialog; tests script it.
class ConsentPrompt {
  public:
    virtual ~ConsentPrompt() = default;
    virtual bool isShown() const = 0;
    virtual bool isArabic() const = 0;
    // true for the accept button, false for decline, nullopt when dismissed.
    virtual QCoro::Task<std::optional<bool>> ask(const QString &title, const QString &body,
                                                 const QString &declineLabel, const QString &acceptLabel) = 0;
};

class LocationDisclosure {
  public:
    static constexpr const char *kAcceptedKey = "location_disclosure_accepted";
    static QCoro::Task<bool> isAccepted();
    // Asks once for consent to use the position; only "I agree" is stored.
    static QCoro::Task<bool> ensure(ConsentPrompt &prompt);
};
