#include "transfer_cause.h"

namespace TransferCauses {

TransferCause of(QNetworkReply::NetworkError error, int httpStatus) {
    if (httpStatus == 0 &&
        (error == QNetworkReply::HostNotFoundError || error == QNetworkReply::TemporaryNetworkFailureError ||
         error == QNetworkReply::NetworkSessionFailedError))
        return TransferCause::offline;
    if (httpStatus >= 400 ||
        (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
        (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError))
        return TransferCause::serverError;
    return TransferCause::unreachable;
}

} // namespace TransferCauses
