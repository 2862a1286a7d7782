/*
 * Reads a movie's duration and one upright thumbnail through FFmpeg. The probe opens and checks
 * the file, hands its descriptor to the demuxer, then decodes the best video stream until a frame
 * reaches the thumbnail time. Each frame received on the way is scaled down to a small picture,
 * the latest replacing the one before, and the last is turned by the stream's display matrix.
 * Failures before the streams are known give empty facts; later ones still return whatever
 * duration was found.
 */
#include "platform/linux/ffmpeg_movie_probe.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cmath>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <QTransform>

#include "platform/linux/ffmpeg_library.h"

namespace tocka {

namespace {

// The scaler lives in the encoding side's table.
const FFmpegEncoderLibrary& scaler() { return FFmpegEncoderLibrary::shared(); }

struct ScalerFreer {
    void operator()(SwsContext* s) const { scaler().sws_freeContext(s); }
};

using Deadline = std::chrono::steady_clock::time_point;

// FFmpeg calls this during blocking input; a nonzero result makes it abandon the operation with an
// error.
int pastDeadline(void* deadline) {
    return std::chrono::steady_clock::now() > *static_cast<const Deadline*>(deadline) ? 1 : 0;
}

// The product is taken in 64 bits: 70000 x 70000 is 4.9 billion, which would overflow an int.
// Checked on the stream's declared size before a decoder is opened, and again on each frame, whose
// size can differ.
bool tooLarge(int width, int height) {
    return width <= 0 || height <= 0 ||
           static_cast<long long>(width) * height > MovieProbe::kLargestFramePixels;
}

// Clockwise degrees (0, 90, 180 or 270) the stream's display matrix turns its frames by.
int rotationOf(const AVStream& stream) {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
#if LIBAVFORMAT_VERSION_MAJOR < 61
    // Before libavformat 61 the matrix is read from the stream itself, from 61 on from its codec
    // parameters. Either way the pointer is borrowed from the stream.
    for (int i = 0; i < stream.nb_side_data; ++i)
        if (stream.side_data[i].type == AV_PKT_DATA_DISPLAYMATRIX) {
            data = stream.side_data[i].data;
            size = stream.side_data[i].size;
        }
#else
    const AVCodecParameters& par = *stream.codecpar;
    for (int i = 0; i < par.nb_coded_side_data; ++i)
        if (par.coded_side_data[i].type == AV_PKT_DATA_DISPLAYMATRIX) {
            data = par.coded_side_data[i].data;
            size = par.coded_side_data[i].size;
        }
#endif
    if (!data || size < 9 * sizeof(std::int32_t)) return 0;
    // Copied out because the side data is a plain byte array with no promised alignment for 32-bit
    // reads.
    std::int32_t m[9];
    std::memcpy(m, data, sizeof m);
    // 16.16 fixed point; the same reading as av_display_rotation_get, turned clockwise.
    const double a = m[0] / 65536.0, b = m[1] / 65536.0, c = m[3] / 65536.0, d = m[4] / 65536.0;
    const double scale0 = std::hypot(a, c), scale1 = std::hypot(b, d);
    // A zero column has no direction and would divide by zero below.
    if (scale0 == 0 || scale1 == 0) return 0;
    const double degrees = std::atan2(b / scale1, a / scale0) * 180.0 / M_PI;
    const int quarter = static_cast<int>(std::lround(degrees / 90.0));
    // Brings negative quarters into 0 to 3: a matrix read as -90 degrees gives quarter -1, then 3,
    // then 270.
    return ((quarter % 4) + 4) % 4 * 90;
}

// The frame as a picture that fits the thumbnail square; null when it cannot be converted.
QImage pictureOf(const AVFrame& frame, AVRational sampleAspect) {
    if (tooLarge(frame.width, frame.height)) return {};
    double shownWidth = frame.width;
    // Non-square pixels are widened or narrowed here: 720 x 576 at 16:15 is shown 768 wide. An
    // unset aspect (zero) counts as square.
    if (sampleAspect.num > 0 && sampleAspect.den > 0) shownWidth *= double(sampleAspect.num) / sampleAspect.den;
    // The 1.0 keeps small frames from being enlarged.
    const double fit = std::min({1.0, MovieProbe::kThumbnailSide / shownWidth,
                                 double(MovieProbe::kThumbnailSide) / frame.height});
    // A very thin frame could round to 0, so each side is at least one pixel.
    const int width = std::clamp(static_cast<int>(std::lround(shownWidth * fit)), 1, MovieProbe::kThumbnailSide);
    const int height = std::clamp(static_cast<int>(std::lround(frame.height * fit)), 1, MovieProbe::kThumbnailSide);
    std::unique_ptr<SwsContext, ScalerFreer> context(
        scaler().sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), width, height,
                                AV_PIX_FMT_RGB0, SWS_AREA, nullptr, nullptr, nullptr));
    if (!context) return {};
    QImage image(width, height, QImage::Format_RGBX8888);
    if (image.isNull()) return {};
    std::uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    // Qt may pad its rows, so the scaler is given the image's real row length.
    const int strides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    if (scaler().sws_scale(context.get(), frame.data, frame.linesize, 0, frame.height, planes, strides) != height)
        return {};
    return image;
}

} // namespace

MovieFacts FfmpegMovieProbe::probe(const std::filesystem::path& movie) {
    if (!ff().error.empty() || !scaler().error.empty()) return {};
    // Non-blocking, so a FIFO under the name is opened (and refused) at once.
    const int fd = ::open(movie.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    // Checked on the open descriptor rather than the path, so the answer holds for the file that
    // is read even if the name is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) return {};

    // Declared before the format context that points to it, so it outlives the context; the same
    // order keeps the descriptor open until the demuxer is closed.
    Deadline deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(kDeadlineSeconds));
    AVFormatContext* raw = ff().avformat_alloc_context();
    if (!raw) return {};
    // Set before opening, so the deadline covers the open call too.
    raw->interrupt_callback.callback = pastDeadline;
    raw->interrupt_callback.opaque = &deadline;
    // The very file examined above, through its descriptor; no other protocol, and no demuxer but
    // the QuickTime one (which also reads MPEG-4).
    AVDictionary* options = nullptr;
    ff().av_dict_set(&options, "protocol_whitelist", "file", 0);
    ff().av_dict_set(&options, "format_whitelist", "mov,mp4,m4a,3gp,3g2,mj2", 0);
    ff().av_dict_set(&options, "probesize", std::to_string(kProbeBytes).c_str(), 0);
    ff().av_dict_set(&options, "analyzeduration", "2000000", 0);
    const std::string url = "file:/proc/self/fd/" + std::to_string(fd);
    int rc = ff().avformat_open_input(&raw, url.c_str(), nullptr, &options); // frees `raw` on failure
    // Opening leaves unused options in the dictionary, so it is freed on success and failure
    // alike.
    ff().av_dict_free(&options);
    if (rc < 0) return {};
    std::unique_ptr<AVFormatContext, FFmpegFormatCloser> format(raw);
    if (ff().avformat_find_stream_info(format.get(), nullptr) < 0) return {};

    MovieFacts facts;
    const AVCodec* codec = nullptr;
    const int index = ff().av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    const AVStream* stream = index >= 0 ? format->streams[index] : nullptr;
    // The container's duration is in microseconds (12500000 is 12.5 s). The stream's own, in its
    // time base, is the fallback: 1125000 ticks of 1/90000 are also 12.5 s.
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
        facts.duration = double(format->duration) / AV_TIME_BASE;
    } else if (stream && stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        facts.duration = double(stream->duration) * av_q2d(stream->time_base);
    }
    if (!stream || !codec || tooLarge(stream->codecpar->width, stream->codecpar->height)) return facts;

    std::unique_ptr<AVCodecContext, FFmpegCodecFreer> decoder(ff().avcodec_alloc_context3(codec));
    if (!decoder || ff().avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0) return facts;
    decoder->thread_count = 1;
    if (ff().avcodec_open2(decoder.get(), codec, nullptr) < 0) return facts;
    std::unique_ptr<AVPacket, FFmpegPacketFreer> packet(ff().av_packet_alloc());
    std::unique_ptr<AVFrame, FFmpegFrameFreer> frame(ff().av_frame_alloc());
    if (!packet || !frame) return facts;

    const double start = stream->start_time != AV_NOPTS_VALUE ? double(stream->start_time) : 0.0;
    // In stream ticks: with a time base of 1/90000, a start of 9000 and a thumbnail time of 0.5 s,
    // the target is 54000.
    const double target = start + thumbnailTime(facts.duration) / av_q2d(stream->time_base);
    const AVRational sampleAspect = stream->codecpar->sample_aspect_ratio;
    QImage picture;
    bool reached = false;
    // Takes the decoder's frames; each one up to the target becomes the picture.
    auto drain = [&] {
        while (!reached && ff().avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
            const std::int64_t pts = frame->best_effort_timestamp;
            QImage made = pictureOf(*frame, sampleAspect);
            if (!made.isNull()) picture = std::move(made);
            // Half a tick of slack absorbs rounding in the target. A frame without a timestamp
            // ends the search too, but in neither case before some picture has been converted.
            if (pts == AV_NOPTS_VALUE || double(pts) >= target - 0.5) reached = !picture.isNull();
            ff().av_frame_unref(frame.get());
        }
    };
    for (int packets = 0; !reached && packets < kMostPackets; ++packets) {
        if (ff().av_read_frame(format.get(), packet.get()) < 0) {
            // At the end or on a read error, an empty packet makes the decoder release the frames
            // it holds back. A movie shorter than the target thus yields its last convertible
            // picture.
            ff().avcodec_send_packet(decoder.get(), nullptr);
            drain();
            break;
        }
        if (packet->stream_index == index) {
            // A damaged packet is skipped; the decoder picks up again at the next one.
            ff().avcodec_send_packet(decoder.get(), packet.get());
            drain();
        }
        ff().av_packet_unref(packet.get());
    }
    if (picture.isNull()) return facts;
    // Turned after scaling, so few pixels are moved; a quarter turn swaps the sides, and the
    // picture still fits the square.
    if (const int degrees = rotationOf(*stream); degrees != 0)
        picture = picture.transformed(QTransform().rotate(degrees));
    facts.thumbnail = std::move(picture);
    return facts;
}

} // namespace tocka
