#pragma once

#include "core/recording/pcm_source.h"

#include "whole_file_writer.h"
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// Records the microphone into one WAV file per take (16-bit PCM, mono,
// 48 kHz) in the recordings folder. The file appears complete when the
// take stops; a cancelled take leaves none.
class RecorderService {
  public:
    using Clock = std::function<QDateTime()>;
    struct Take {
        qint64 durationMs = 0;
        QString path;
    };

    // Defaults: the Qt audio input, the recordings folder, the system clock.
    explicit RecorderService(std::unique_ptr<PcmSource> source = {}, const QString &folder = {},
                             Clock now = {});
    ~RecorderService();

    static RecorderService &instance();
    // Replaces the process-wide recorder (tests); nullptr restores the default.
    static void setInstance(RecorderService *recorder);

    // nullopt on success (or when already recording), else a message for
    // the user.
    std::optional<QString> start();
    // The finished take, or nullopt when none was running or it failed.
    std::optional<Take> stop();
    // Discards a running take and its file.
    void cancel();
    bool isRecording() const { return _recording; }

    static QString permissionMessage();
    static QString startFailedMessage();

  private:
    QString _recordingsDir() const;

    std::unique_ptr<PcmSource> m_source;
    QString m_folder;
    Clock m_now;
    std::unique_ptr<WholeFileWriter> m_file;
    qint64 m_bytes = 0;
    bool m_writeFailed = false;
    std::optional<QString> _path;
    std::optional<QDateTime> _startedAt;
    bool _recording = false;
};
