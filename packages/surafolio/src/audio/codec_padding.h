#pragma once

#include <QString>

#include <optional>

// Where the sound of an MP3 file begins and ends when the file does not say.
// An MP3 encoder adds near-silence before the sound (its delay, plus the
// decoder's) and after it (the last frame's padding); a gapless header
// tells how much, and the decoder then drops it. Without one, two ayahs
// played one after the other are some 50 ms apart. This reads such a file
// (its frames, and the sound of its first and last ones) and finds the
// near-silence at both ends, at most what an encoder adds, so a recording's
// own pauses stay.
struct CodecPadding {
    double startSeconds = 0; // where the sound begins
    double endSeconds = 0;   // where it ends (0: at the end of the file)
};

// Nothing for a file that tells its padding, for one without any, for a
// file that is not MP3, or when FFmpeg's libraries cannot be opened. Reads
// the file: call it off the UI thread.
std::optional<CodecPadding> untoldCodecPadding(const QString &path);
