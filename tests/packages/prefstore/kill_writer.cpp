// Writes preferences and a cache copy without end, printing "ack <n>" after
// each write the store confirmed, until it is killed.
#include "preference_store.h"
#include "service/asset_bundle.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    PreferenceStore store(QString::fromLocal8Bit(argv[1]));
    const QString cache = QString::fromLocal8Bit(argv[2]);
    if (!store.isOpen() || store.isReadOnly())
        return 3;
    for (qint64 n = store.getInt("last").value_or(0) + 1;; ++n) {
        const QString key = QStringLiteral("k%1").arg(n % 40);
        if (!store.setInt(key, n) || !store.setString(key + "_text", QString(int(n % 97) + 1, QChar(char16_t(u'a' + n % 26)))) ||
            !store.setInt("last", n))
            return 4;
        std::printf("ack %lld\n", static_cast<long long>(n));
        std::fflush(stdout);
        if (n % 5 == 0) // a cache copy now and then: large enough to be torn
            CachedCopy::write(cache, QByteArray(200000 + int(n % 7) * 1000, char('0' + n % 10)), "asset");
    }
}
