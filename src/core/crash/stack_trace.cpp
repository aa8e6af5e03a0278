#include "core/crash/stack_trace.h"

#include <QStringList>
#include <cstdlib>

#if defined(__GLIBC__)
#include <cxxabi.h>
#include <execinfo.h>
#endif

namespace StackTrace {

QString capture(int skipFrames) {
#if defined(__GLIBC__)
    void *frames[64];
    const int n = backtrace(frames, 64);
    char **symbols = backtrace_symbols(frames, n);
    if (!symbols)
        return {};
    QStringList lines;
    for (int i = 1 + skipFrames; i < n; ++i) {
        // "module(mangled+0xoff) [0xaddr]"
        QString line = QString::fromLocal8Bit(symbols[i]);
        const QByteArray raw(symbols[i]);
        const qsizetype open = raw.indexOf('('), plus = raw.indexOf('+', open), close = raw.indexOf(')', open);
        if (open >= 0 && plus > open + 1 && close > plus) {
            const QByteArray mangled = raw.mid(open + 1, plus - open - 1);
            int status = 0;
            char *demangled = abi::__cxa_demangle(mangled.constData(), nullptr, nullptr, &status);
            const QString name = status == 0 && demangled ? QString::fromLatin1(demangled) : QString::fromLatin1(mangled);
            std::free(demangled);
            line = name + QStringLiteral(" (") + QString::fromLocal8Bit(raw.left(open)) +
                   QString::fromLatin1(raw.mid(plus, close - plus)) + ')';
        }
        lines << QStringLiteral("#%1 %2").arg(i - 1 - skipFrames).arg(line);
    }
    std::free(symbols);
    return lines.join('\n');
#else
    Q_UNUSED(skipFrames);
    return {};
#endif
}

} // namespace StackTrace
