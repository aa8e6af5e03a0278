// Tafsir and translation rows' markup to styled spans, and the spans as rich
// text; the same row as word-study contents. Input: one byte for the dark
// look, then the row as UTF-8.
#include "core/widgets/styled_spans.h"
#include "tests/fuzz/fuzz_support.h"

#include <QGuiApplication>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzzApplication<QGuiApplication>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const bool dark = data[0] & 1;
    const QString html = QString::fromUtf8(fuzzBytes(data + 1, size - 1));
    bool readable = true;
    const auto spans = surafolio::TextSpanExtension::toStyledSpans(html, dark, &readable);
    // An unreadable row gives nothing, and says so the same way both times.
    if (readable != surafolio::TextSpanExtension::isReadableMarkup(html) || (!readable && !spans.isEmpty()))
        abort();
    (void)surafolio::styledSpansHtml(spans, dark ? QColor(Qt::black) : QColor(Qt::white));
    (void)surafolio::styledSpanHtml(surafolio::buildMarkedContentSpan(surafolio::TextStyle{}, html));
    return 0;
}
