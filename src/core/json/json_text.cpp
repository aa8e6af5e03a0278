#include "core/json/json_text.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cmath>

namespace JsonText {

QByteArray dump(const Ordered &value) {
    const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

Ordered fromQt(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Within 2^53 a whole double is exactly an integer.
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) <= 9007199254740992.0)
            return qint64(d);
        return d;
    }
    case QJsonValue::String:
        return utf8(value.toString());
    case QJsonValue::Array: {
        Ordered out = Ordered::array();
        for (const QJsonValue &v : value.toArray())
            out.push_back(fromQt(v));
        return out;
    }
    case QJsonValue::Object: {
        Ordered out = Ordered::object();
        const QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            out[utf8(it.key())] = fromQt(it.value());
        return out;
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return nullptr;
}

} // namespace JsonText
