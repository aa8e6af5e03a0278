#pragma once

#include <QNetworkReply>
#include <QString>
#include <stdexcept>

// Why a download (tafsir, translation, word data, tajweed notes,
// recitation) failed, as the user is told it: one sentence in the host's
// interface language.
enum class DownloadFailure {
    offline,     // no connection
    noSource,    // this build names no address to fetch it from
    unreachable, // the server did not answer (refused, timed out, TLS)
    notOnServer, // the server answered with an error: the file is not there
    damaged,     // what came is not the expected file
    tooLarge,    // more than such a file can be
    cannotSave,  // it could not be written here (a full disk, no permission)
};

// A failed download with its reason; what() is for the log.
class DownloadError : public std::runtime_error {
  public:
    DownloadError(DownloadFailure failure, const std::string &detail)
        : std::runtime_error(detail), m_failure(failure) {}
    DownloadFailure failure() const { return m_failure; }

  private:
    DownloadFailure m_failure;
};

namespace DownloadFailures {
// "The download failed: <why>." in the interface language.
QString text(DownloadFailure failure);
// The <why> alone ("the download server did not answer").
QString reason(DownloadFailure failure);
// Of the reasons several mirrors gave, the one that tells the user most
// (a file that came damaged says more than a server that did not answer).
DownloadFailure worse(DownloadFailure a, DownloadFailure b);
// A transfer's end: the network error and the HTTP status (0: none). A
// name that could not be looked up is no connection; a host that refused
// or let the time run out did not answer; an error status is not on it.
DownloadFailure ofTransfer(QNetworkReply::NetworkError error, int httpStatus);
// Nothing answered while the device is offline: it is the connection.
DownloadFailure givenConnection(DownloadFailure failure);
} // namespace DownloadFailures
