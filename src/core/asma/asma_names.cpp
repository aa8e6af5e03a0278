#include "core/asma/asma_names.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <iterator>

Q_LOGGING_CATEGORY(lcAsma, "nuravo.asma")

namespace {
// The one-line Arabic meanings, in the order of the names: our own wording,
// one short line each, the plain sense the bundled English meaning gives.
const QString kArabicMeanings[] = {
    QStringLiteral("الواسع الرحمة بجميع الخلق"),
    QStringLiteral("الرحيم بالمؤمنين خاصة"),
    QStringLiteral("المالك المتصرّف في كل شيء"),
    QStringLiteral("الطاهر المنزّه عن كل نقص"),
    QStringLiteral("مصدر السلام"),
    QStringLiteral("الذي يهب الإيمان ويُلهمه"),
    QStringLiteral("الحافظ القائم على خلقه"),
    QStringLiteral("عظيم القدر، الغالب الذي لا يُغلَب"),
    QStringLiteral("القاهر الذي يمضي أمره على خلقه"),
    QStringLiteral("ذو الكبرياء والعظمة"),
    QStringLiteral("الذي خلق كل شيء"),
    QStringLiteral("الذي أوجد الخلق على نظام وتقدير"),
    QStringLiteral("الذي يعطي كل مخلوق صورته الحسنة"),
    QStringLiteral("كثير المغفرة للذنوب"),
    QStringLiteral("القاهر لكل شيء"),
    QStringLiteral("واهب العطايا كلها"),
    QStringLiteral("الذي يرزق الخلق جميعًا"),
    QStringLiteral("الذي يفتح لعباده أبواب الخير"),
    QStringLiteral("العالم بكل شيء"),
    QStringLiteral("الذي يقبض الرزق بحكمته"),
    QStringLiteral("الذي يبسط الرزق ويوسّع على عباده"),
    QStringLiteral("الذي يخفض من يشاء"),
    QStringLiteral("الذي يرفع من يشاء"),
    QStringLiteral("الذي يهب العزة لمن يشاء"),
    QStringLiteral("الذي يذل من يشاء"),
    QStringLiteral("الذي يسمع كل شيء"),
    QStringLiteral("الذي يرى كل شيء"),
    QStringLiteral("الحاكم الذي يقضي بين عباده"),
    QStringLiteral("العادل في حكمه"),
    QStringLiteral("العالم بدقائق الأمور، الرفيق بعباده"),
    QStringLiteral("المطّلع على بواطن الأمور"),
    QStringLiteral("الذي يصفح ولا يعجل بالعقوبة"),
    QStringLiteral("ذو العظمة والجلال"),
    QStringLiteral("واسع المغفرة"),
    QStringLiteral("الذي يجزي الشاكرين بالثواب"),
    QStringLiteral("العالي فوق كل شيء"),
    QStringLiteral("الذي هو أكبر من كل شيء"),
    QStringLiteral("الذي يحفظ كل شيء"),
    QStringLiteral("الذي يعطي كل مخلوق قوته"),
    QStringLiteral("الذي يحاسب عباده على أعمالهم"),
    QStringLiteral("العظيم الشأن ذو الجلال"),
    QStringLiteral("كثير الخير والعطاء"),
    QStringLiteral("الرقيب الذي لا يغيب عنه شيء"),
    QStringLiteral("الذي يجيب دعاء من دعاه"),
    QStringLiteral("المحيط بكل شيء"),
    QStringLiteral("ذو الحكمة التامة في أفعاله"),
    QStringLiteral("المحبّ لعباده"),
    QStringLiteral("الواسع المجد والشرف"),
    QStringLiteral("الذي يبعث الخلق بعد الموت"),
    QStringLiteral("الشاهد المطّلع على كل شيء"),
    QStringLiteral("الحق الثابت الذي لا يزول"),
    QStringLiteral("الكفيل الذي تُوكَل إليه الأمور"),
    QStringLiteral("صاحب القوة الكاملة"),
    QStringLiteral("الشديد القوة الذي لا يضعف"),
    QStringLiteral("النصير المتولّي أمر عباده"),
    QStringLiteral("المحمود في كل حال"),
    QStringLiteral("العالم بعدد كل شيء ومقداره"),
    QStringLiteral("الذي ابتدأ الخلق"),
    QStringLiteral("الذي يعيد الخلق بعد فنائهم"),
    QStringLiteral("واهب الحياة"),
    QStringLiteral("الذي يقبض الأرواح"),
    QStringLiteral("الدائم الحياة الذي لا يموت"),
    QStringLiteral("القائم بنفسه، المقيم لغيره"),
    QStringLiteral("الذي يجد كل ما يريد ولا يعوزه شيء"),
    QStringLiteral("ذو المجد والكرم"),
    QStringLiteral("المتفرّد الذي لا شريك له"),
    QStringLiteral("الواحد الذي لا نظير له"),
    QStringLiteral("السيد الذي يُقصد في الحوائج"),
    QStringLiteral("ذو القدرة على كل شيء"),
    QStringLiteral("التام القدرة الذي لا يعجزه شيء"),
    QStringLiteral("الذي يقدّم من يشاء وما يشاء"),
    QStringLiteral("الذي يؤخّر من يشاء وما يشاء"),
    QStringLiteral("السابق قبل كل شيء"),
    QStringLiteral("الباقي بعد كل شيء"),
    QStringLiteral("الظاهر بآياته ودلائله"),
    QStringLiteral("الخفي عن إدراك الأبصار"),
    QStringLiteral("المتولّي تدبير أمور الخلق"),
    QStringLiteral("المرتفع فوق خلقه، المنزّه عن صفاتهم"),
    QStringLiteral("كثير الإحسان إلى عباده"),
    QStringLiteral("الذي يوفّق عباده للتوبة ويقبلها"),
    QStringLiteral("الذي يعاقب العصاة بعدله"),
    QStringLiteral("الذي يمحو الذنوب ويتجاوز عنها"),
    QStringLiteral("شديد الرأفة بعباده"),
    QStringLiteral("المالك للملك كله"),
    QStringLiteral("صاحب العظمة والفضل والإكرام"),
    QStringLiteral("الذي يحكم بالقسط والإنصاف"),
    QStringLiteral("الذي يجمع الخلق والأشياء"),
    QStringLiteral("الذي لا يحتاج إلى أحد"),
    QStringLiteral("الذي يغني من يشاء من عباده"),
    QStringLiteral("الذي يمنع الأذى عمّن يشاء"),
    QStringLiteral("الذي يقدّر الضرّ بحكمته"),
    QStringLiteral("الذي يهب النفع لمن يشاء"),
    QStringLiteral("الذي يُنير الوجود"),
    QStringLiteral("الذي يهدي عباده إلى الحق"),
    QStringLiteral("الذي أبدع الخلق على غير مثال سابق"),
    QStringLiteral("الدائم الذي لا يفنى"),
    QStringLiteral("الذي تؤول إليه الأشياء بعد فناء أهلها"),
    QStringLiteral("الذي يرشد الخلق إلى الصواب"),
    QStringLiteral("العظيم الصبر على عباده"),
};
static_assert(std::size(kArabicMeanings) == AsmaNames::kCount);

QList<AsmaName> load() {
    QFile file(QStringLiteral(":/asma/asma.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcAsma) << "[asma] names missing:" << file.errorString();
        return {};
    }
    QList<AsmaName> out;
    const QJsonArray rows = QJsonDocument::fromJson(file.readAll()).object().value("names").toArray();
    for (const QJsonValue &v : rows) {
        const QJsonObject o = v.toObject();
        AsmaName n;
        n.vowelled = o.value("name").toString();
        n.name = AsmaNames::unvowelled(n.vowelled);
        n.transliteration = o.value("transliteration").toString();
        n.meaningEn = o.value("en").toString();
        if (out.size() < AsmaNames::kCount)
            n.meaningAr = kArabicMeanings[out.size()];
        out.append(n);
    }
    if (out.size() != AsmaNames::kCount) {
        qCWarning(lcAsma) << "[asma] expected 99 names, found" << out.size();
        return {};
    }
    return out;
}
} // namespace

namespace AsmaNames {

const QList<AsmaName> &all() {
    static const QList<AsmaName> table = load();
    return table;
}

QString unvowelled(const QString &vowelled) {
    QString out;
    out.reserve(vowelled.size());
    for (const QChar c : vowelled) {
        const char16_t u = c.unicode();
        // Tanween to sukun, the dagger alef, and the Quranic annotation signs.
        if ((u >= 0x064B && u <= 0x065F) || u == 0x0670 || (u >= 0x06D6 && u <= 0x06ED))
            continue;
        out.append(c);
    }
    return out;
}

QString meaning(const AsmaName &name, bool arabic) {
    if (arabic)
        return name.meaningAr.isEmpty() ? name.meaningEn : name.meaningAr;
    return name.meaningEn.isEmpty() ? name.meaningAr : name.meaningEn;
}

} // namespace AsmaNames
