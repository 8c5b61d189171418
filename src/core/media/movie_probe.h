#pragma once

#include <QByteArray>
#include <QString>

namespace morvane {

// What ffprobe says of a movie's frames.
struct MovieFrames {
    qint64 frames = 0; // video frames in the file
    QString bad;       // why the file is damaged (ffprobe could not read it), else empty
    QString unprobed;  // why the frames were not counted (no ffprobe, a time-out), else empty
};

// The frame count in ffprobe's JSON reply for the first video stream: its `nb_frames`, or its
// duration (the stream's, else the container's) times its frame rate, rounded; -1 when the reply
// gives neither, 0 when it holds no video stream.
qint64 parse_movie_frame_count(const QByteArray& json);

// Counts the frames of the movie at `path` with ffprobe (ffmpeg_bin("ffprobe.exe")), in a
// process group of its own, its reply bounded and its run ended after `timeout_ms`. Runs on the
// calling thread and waits for the answer.
MovieFrames probe_movie_frames(const QString& path, int timeout_ms = 60000);

// "影片只有 {frames} 帧，应有 {expected} 帧".
QString movie_short_text(qint64 frames, qint64 expected);

} // namespace morvane
