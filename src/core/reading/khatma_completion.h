#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class AppSettings;

// Sends one completed khatma to the backend's honour wall.
class KhatmaCompletionSender {
  public:
    virtual ~KhatmaCompletionSender() = default;
    // True when the backend recorded it; backend failures throw.
    virtual QCoro::Task<bool> recordCompletion(int khatmaNo, std::optional<QString> name,
                                               std::optional<QString> country) = 0;
};

// The user's answer to the name question.
struct KhatmaConsent {
    std::optional<QString> name; // trimmed, only when sharing
    bool share = false;
};

// What the completion flow needs from the reader and the rest of the app.
struct KhatmaCompletionHooks {
    // Offers sign-in with the given reason; true when signed in.
    std::function<QCoro::Task<bool>(QString reason)> requireLogin;
    // The name question; nullopt when dismissed.
    std::function<QCoro::Task<std::optional<KhatmaConsent>>(std::optional<QString> initialName)> askConsent;
    // The reader is still on screen.
    std::function<bool()> stillShown;
    // The congratulation dialog; resolves when it closes.
    std::function<QCoro::Task<>(bool nameShared)> showCompletionDialog;
    // The device's canonical country, none when unknown.
    std::function<std::optional<QString>()> country;
    // Made per completion and released after the request.
    std::function<std::unique_ptr<KhatmaCompletionSender>()> makeSender;
};

// Runs after the page that completed a khatma: sign-in offer, name
// consent, the honour-wall request and the congratulation.
QCoro::Task<> celebrateKhatma(int khatmaCount, AppSettings &settings, KhatmaCompletionHooks hooks);

// The bilingual texts of the completion flow.
namespace KhatmaCompletionTexts {
QString signInReason();
QString consentTitle();
QString consentBody();
QString nameHint();
QString keepPrivate();
QString shareName();
QString dialogTitle();
QString dialogBody(bool nameShared);
QString ameen();
} // namespace KhatmaCompletionTexts
