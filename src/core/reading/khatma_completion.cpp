#include "core/reading/khatma_completion.h"

#include "core/l10n/l10n.h"
#include "core/settings/app_settings.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcKhatmaDone, "nuravo.khatma_completion")

using l10n::tr;

QCoro::Task<> celebrateKhatma(int khatmaCount, AppSettings &settings, KhatmaCompletionHooks hooks) {
    const bool signedIn =
        hooks.requireLogin ? co_await hooks.requireLogin(KhatmaCompletionTexts::signInReason()) : false;
    if (!signedIn)
        co_return;
    if (!hooks.askConsent || (hooks.stillShown && !hooks.stillShown()))
        co_return;
    const std::optional<KhatmaConsent> consent = co_await hooks.askConsent(settings.khatmaName());
    if (!consent || (hooks.stillShown && !hooks.stillShown()))
        co_return;

    settings.setShareKhatmaName(consent->share);
    const QString name = consent->name.value_or(QString()).trimmed();
    if (consent->share && !name.isEmpty())
        settings.setKhatmaName(name);

    std::optional<QString> country;
    if (hooks.country)
        country = hooks.country();
    if (country && country->isEmpty())
        country.reset();

    if (hooks.makeSender) {
        // A failed request is not the user's concern; the count is kept.
        try {
            std::unique_ptr<KhatmaCompletionSender> sender = hooks.makeSender();
            const std::optional<QString> sharedName =
                consent->share && !name.isEmpty() ? std::optional<QString>(name) : std::nullopt;
            if (sender) {
                // A named task: no temporaries live across the suspension.
                QCoro::Task<bool> request = sender->recordCompletion(khatmaCount, sharedName, country);
                co_await std::move(request);
            }
        } catch (const std::exception &e) {
            qCWarning(lcKhatmaDone) << "[khatma] completion request failed:" << e.what();
        } catch (...) {
            qCWarning(lcKhatmaDone) << "[khatma] completion request failed";
        }
    }

    if (hooks.showCompletionDialog && (!hooks.stillShown || hooks.stillShown()))
        co_await hooks.showCompletionDialog(consent->share);
}

namespace KhatmaCompletionTexts {
QString signInReason() {
    return tr("سجّل الدخول لتُسجَّل ختمتك على لوحة الشرف — أو تابع بدون تسجيل.",
              "Sign in to record your khatma on the honor wall — or continue without.");
}
QString consentTitle() {
    return tr("أتممتَ ختمة كاملة!", "You completed a full khatma!");
}
QString consentBody() {
    return tr(
        "هل تودّ مشاركة اسمك على لوحة الشرف ليدعو لك المسلمون بالتوفيق؟ أو احتفظ بخصوصيتك وتُسجَّل ختمتك دون "
        "اسم.",
        "Share your name on the honor wall so others may pray for your success? Or keep your privacy and "
        "record the khatma without a name.");
}
QString nameHint() {
    return tr("اسمك", "Your name");
}
QString keepPrivate() {
    return tr("لا، احتفظ بخصوصيتي", "No, keep me private");
}
QString shareName() {
    return tr("نعم، شارك اسمي", "Yes, share my name");
}
QString dialogTitle() {
    return tr("تقبّل الله ختمتك", "May Allah accept your khatma");
}
QString dialogBody(bool nameShared) {
    if (nameShared)
        return tr(
            "أتممتَ ختمة كاملة للقرآن الكريم. أُضيف اسمك إلى لوحة الشرف ليدعو لك المسلمون بالتوفيق، ونسأل الله "
            "أن يجعله في ميزان حسناتك.",
            "You completed a full khatma of the Holy Quran. Your name was added to the honor wall so others "
            "may pray for you — may Allah count it among your good deeds.");
    return tr(
        "أتممتَ ختمة كاملة للقرآن الكريم. سُجِّلت ختمتك دون اسمك حفظاً لخصوصيتك، ونسأل الله أن يجعله في ميزان "
        "حسناتك.",
        "You completed a full khatma of the Holy Quran. It was recorded without your name to keep your "
        "privacy — may Allah count it among your good deeds.");
}
QString ameen() {
    return tr("آمين", "Ameen");
}
} // namespace KhatmaCompletionTexts
