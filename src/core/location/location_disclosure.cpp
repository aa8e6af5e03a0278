#include "core/location/location_disclosure.h"

#include "core/l10n/l10n.h"
#include "preference_store.h"

namespace {
QString pick(const ConsentPrompt &p, const QString &ar, const QString &en) {
    return p.isArabic() ? ar : en;
}
} // namespace

bool ConsentPrompt::isArabic() const {
    return l10n::isArabic();
}

QCoro::Task<bool> LocationDisclosure::isAccepted() {
    co_return PreferenceStore::instance().getBool(QString::fromLatin1(kAcceptedKey)).value_or(false);
}

QCoro::Task<bool> LocationDisclosure::ensure(ConsentPrompt &prompt) {
    if (co_await isAccepted())
        co_return true;
    if (!prompt.isShown())
        co_return false;
    const std::optional<bool> answer = co_await prompt.ask(
        pick(prompt, QStringLiteral("استخدام الموقع"), QStringLiteral("Location use")),
        pick(prompt,
             QStringLiteral("يستخدم التطبيق موقعك لحساب أوقات الصلاة واتجاه القبلة وعرض المساجد القريبة وفرز "
                            "إعلانات الجنازة حسب بلدك. لا تتم مشاركة موقعك مع أي طرف ثالث."),
             QStringLiteral(
                 "This app uses your location to compute prayer times and the qibla direction, show "
                 "nearby mosques, and scope funeral notices to your country. Your location is never "
                 "shared with any third party.")),
        pick(prompt, QStringLiteral("لا، شكراً"), QStringLiteral("No thanks")),
        pick(prompt, QStringLiteral("أوافق"), QStringLiteral("I agree")));
    if (answer != true)
        co_return false;
    PreferenceStore::instance().setBool(QString::fromLatin1(kAcceptedKey), true);
    co_return true;
}
