#include "core/utils/download_failure.h"

#include "core/utils/host_language.h"
#include "core/utils/internet_connection.h"
#include "transfer_cause.h"

namespace DownloadFailures {

QString reason(DownloadFailure failure) {
    switch (failure) {
    case DownloadFailure::offline:
        return HostLanguage::pick(QStringLiteral("لا يوجد اتصال بالإنترنت"),
                                  QStringLiteral("there is no internet connection"));
    case DownloadFailure::noSource:
        return HostLanguage::pick(QStringLiteral("لا عنوان في هذه النسخة لتحميلها منه"),
                                  QStringLiteral("this build has no address to download it from"));
    case DownloadFailure::unreachable:
        return HostLanguage::pick(QStringLiteral("لم يُجب خادم التحميل"),
                                  QStringLiteral("the download server did not answer"));
    case DownloadFailure::notOnServer:
        return HostLanguage::pick(QStringLiteral("الملف غير موجود على خادم التحميل"),
                                  QStringLiteral("the file is not on the download server"));
    case DownloadFailure::damaged:
        return HostLanguage::pick(QStringLiteral("وصل الملف تالفًا أو بغير صيغته"),
                                  QStringLiteral("the file arrived damaged or not in its format"));
    case DownloadFailure::tooLarge:
        return HostLanguage::pick(QStringLiteral("الملف أكبر مما يمكن أن يكون"),
                                  QStringLiteral("the file is larger than it can be"));
    case DownloadFailure::cannotSave:
        break;
    }
    return HostLanguage::pick(
        QStringLiteral("لم يمكن حفظ الملف على هذا الجهاز، وقد يكون القرص ممتلئًا"),
        QStringLiteral("the file could not be saved on this device; the disk may be full"));
}

QString text(DownloadFailure failure) {
    return HostLanguage::pick(QStringLiteral("تعذّر التحميل: "), QStringLiteral("The download failed: ")) +
           reason(failure) + QLatin1Char('.');
}

namespace {
int weight(DownloadFailure f) {
    switch (f) {
    case DownloadFailure::noSource:
        return 0;
    case DownloadFailure::offline:
        return 1;
    case DownloadFailure::unreachable:
        return 2;
    case DownloadFailure::notOnServer:
        return 3;
    case DownloadFailure::damaged:
        return 4;
    case DownloadFailure::tooLarge:
        return 5;
    case DownloadFailure::cannotSave:
        return 6;
    }
    return 0;
}
} // namespace

DownloadFailure worse(DownloadFailure a, DownloadFailure b) {
    return weight(b) > weight(a) ? b : a;
}

DownloadFailure ofTransfer(QNetworkReply::NetworkError error, int httpStatus) {
    switch (TransferCauses::of(error, httpStatus)) {
    case TransferCause::offline:
        return DownloadFailure::offline;
    case TransferCause::serverError:
        return DownloadFailure::notOnServer;
    case TransferCause::unreachable:
        break;
    }
    return DownloadFailure::unreachable;
}

DownloadFailure givenConnection(DownloadFailure failure) {
    if (failure == DownloadFailure::unreachable && !InternetConnectionController::instance().isConnected())
        return DownloadFailure::offline;
    return failure;
}

} // namespace DownloadFailures
