#include "features/account/password_rules.h"

#include "core/l10n/l10n.h"

#include <QRegularExpression>

namespace AccountRules {

const QStringList &denyList() {
    static const QStringList list{
        "123456",     "12345678",   "123456789", "1234567890", "0123456789", "111111",     "000000",
        "987654321",  "password",   "password1", "password123", "passw0rd",  "qwerty",     "qwertyuiop",
        "qwerty123",  "asdfghjkl",  "zxcvbnm",   "1q2w3e4r",   "1qaz2wsx",   "qazwsx",     "abc123",
        "abcdef",     "abcdefgh",   "iloveyou",  "letmein",    "welcome",    "welcome1",   "admin",
        "administrator", "monkey",  "dragon",    "football",   "sunshine",   "princess",   "master",
        "shadow",     "allah",      "allahuakbar", "bismillah", "muhammad",  "islam",      "quran",
        "nuravo",     "nuravoapp",
    };
    return list;
}

QString passwordProblem(const QString &password, const QString &name, const QString &email) {
    using l10n::tr;
    if (password.size() < 10)
        return tr(QStringLiteral("10 أحرف على الأقل."), QStringLiteral("At least 10 characters."));
    if (password.size() > 200)
        return tr(QStringLiteral("كلمة المرور طويلة جداً."), QStringLiteral("Password is too long."));
    static const QRegularExpression repeated(QStringLiteral("^(.)\\1+$"),
                                             QRegularExpression::DotMatchesEverythingOption);
    if (repeated.match(password).hasMatch())
        return tr(QStringLiteral("لا يمكن أن تكون حرفاً واحداً مكرراً."), QStringLiteral("Cannot be one repeated character."));
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (digits.match(password).hasMatch())
        return tr(QStringLiteral("لا يمكن أن تكون أرقاماً فقط."), QStringLiteral("Cannot be only numbers."));

    const QString p = password.toLower();
    for (const QString &entry : denyList()) {
        if (p == entry)
            return tr(QStringLiteral("كلمة مرور شائعة جداً."), QStringLiteral("That password is too common."));
        if (entry.size() >= 5 && p.contains(entry) && QString(p).remove(entry).size() < 4)
            return tr(QStringLiteral("مبنية على كلمة شائعة."), QStringLiteral("Built on a common password."));
    }

    const QString lowerEmail = email.trimmed().toLower();
    const int at = lowerEmail.indexOf(QLatin1Char('@'));
    for (const QString &part : {name.trimmed().toLower(), at >= 0 ? lowerEmail.left(at) : lowerEmail})
        if (part.size() >= 4 && p.contains(part))
            return tr(QStringLiteral("يجب ألّا تحتوي اسمك أو بريدك."), QStringLiteral("Must not contain your name or email."));

    static const QRegularExpression lower(QStringLiteral("[a-z]")), upper(QStringLiteral("[A-Z]")),
        digit(QStringLiteral("[0-9]")),
        symbol(QStringLiteral("[^\\p{L}\\p{N}]"), QRegularExpression::UseUnicodePropertiesOption);
    int classes = 0;
    for (const QRegularExpression *re : {&lower, &upper, &digit, &symbol})
        classes += re->match(password).hasMatch() ? 1 : 0;
    if (classes < 2)
        return tr(QStringLiteral("امزج الأحرف بالأرقام أو الرموز."), QStringLiteral("Mix letters with numbers or symbols."));
    return {};
}

QString loginProblem(const QString &login) {
    const QString t = login.trimmed();
    if (t.isEmpty())
        return l10n::tr(QStringLiteral("الهاتف أو البريد مطلوب."), QStringLiteral("Phone or email is required."));
    static const QRegularExpression phone(QStringLiteral("^\\+?[0-9][0-9\\s-]{5,}$"));
    if ((t.contains(QLatin1Char('@')) && t.contains(QLatin1Char('.'))) || phone.match(t).hasMatch())
        return {};
    return l10n::tr(QStringLiteral("أدخل هاتفاً أو بريداً صالحاً."), QStringLiteral("Enter a valid phone or email."));
}

} // namespace AccountRules
