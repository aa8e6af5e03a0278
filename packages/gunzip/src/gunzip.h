#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Every compressed file we read, packaged or downloaded, is inflated here:
// into at most `maxOutput` bytes, so a small damaged or hostile file cannot
// take the memory, and with a truncated stream reported instead of returning
// what came before the cut.
namespace Gunzip {

// gzip or zlib data; gzip members that follow each other make one text.
// Absent on failure, with the reason in `error` when given.
std::optional<QByteArray> inflate(const QByteArray &compressed, qsizetype maxOutput,
                                  QString *error = nullptr);

// True when the bytes begin with the gzip magic number.
bool hasGzipMagic(const QByteArray &bytes);

} // namespace Gunzip
