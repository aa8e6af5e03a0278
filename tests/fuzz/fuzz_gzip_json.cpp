// The asset loaders: gunzip (capped), strict UTF-8 and JSON parsing.
#include "fuzz_support.h"
#include "service/asset_bundle.h"
#include "service/gzip_json_asset_service.h"
#include "service/surafolio_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes = fuzzBytes(data, size);
    try {
        // A small cap keeps each run fast; the cap logic is what matters.
        const QByteArray plain = gunzipBytes(bytes, 1 << 20);
        (void)GzipJsonAssetService::parseJson(QString::fromUtf8(plain));
    } catch (const SurafolioDataError &) {
    }
    try {
        (void)GzipJsonAssetService::parseJson(QString::fromUtf8(bytes));
    } catch (const SurafolioDataError &) {
    }
    return 0;
}
