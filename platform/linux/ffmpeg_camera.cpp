#include "platform/linux/ffmpeg_camera.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "core/foundation/log.h"
#include "platform/linux/ffmpeg_library.h"

namespace tocka {

namespace {

// How many /dev/videoN nodes are looked at.
constexpr int kMaxVideoNodes = 64;

bool capturesVideo(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    v4l2_capability capability{};
    const bool ok = ::ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0;
    ::close(fd);
    if (!ok) return false;
    const std::uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps
                                                                               : capability.capabilities;
    return (caps & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE)) != 0;
}

int interrupted(void* opaque) { return static_cast<std::atomic<bool>*>(opaque)->load() ? 1 : 0; }

} // namespace

std::optional<CameraSource> FFmpegCamera::patternFromEnvironment() {
    const QByteArray graph = qgetenv(kPatternVariable);
    if (graph.isEmpty()) return std::nullopt;
    return CameraSource{QStringLiteral("lavfi"), QString::fromLocal8Bit(graph)};
}

std::optional<CameraSource> FFmpegCamera::firstVideoDevice() {
    for (int n = 0; n < kMaxVideoNodes; ++n) {
        const std::string path = "/dev/video" + std::to_string(n);
        if (std::filesystem::exists(path) && capturesVideo(path))
            return CameraSource{QStringLiteral("v4l2"), QString::fromStdString(path)};
    }
    return std::nullopt;
}

FFmpegCamera::FFmpegCamera(std::optional<CameraSource> source) : source_(std::move(source)) {}

FFmpegCamera::~FFmpegCamera() { stop(); }

bool FFmpegCamera::start(FrameHandler onFrame) {
    if (thread_.joinable()) return false;
    std::optional<CameraSource> source = source_ ? source_ : patternFromEnvironment();
    if (!source) source = firstVideoDevice();
    if (!source) return false;
    stopping_ = false;
    frames_ = 0;
    thread_ = std::thread([this, source = *source, onFrame = std::move(onFrame)] { run(source, onFrame); });
    return true;
}

void FFmpegCamera::stop() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    thread_.join();
}

void FFmpegCamera::run(CameraSource source, FrameHandler onFrame) {
    pthread_setname_np(pthread_self(), std::string(kThreadName).substr(0, 15).c_str());
    const FFmpegCameraLibrary& av = FFmpegCameraLibrary::shared();
    if (!av.error.empty()) {
        logLine("camera unavailable: " + av.error);
        return;
    }
    const std::string format = source.format.toStdString();
    const std::string url = source.url.toStdString();
    const AVInputFormat* input = av.av_find_input_format(format.c_str());
    if (!input) {
        logLine("camera input format missing: " + format);
        return;
    }
    AVFormatContext* container = av.avformat_alloc_context();
    if (!container) return;
    container->interrupt_callback.callback = &interrupted;
    container->interrupt_callback.opaque = &stopping_;
    AVDictionary* options = nullptr;
    if (format == "v4l2") av.av_dict_set(&options, "framerate", "30", 0);
    const int opened = av.avformat_open_input(&container, url.c_str(), input, &options);
    av.av_dict_free(&options);
    if (opened < 0) return; // the context is freed on failure
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = av.av_packet_alloc();
    AVFrame* frame = av.av_frame_alloc();
    SwsContext* scaler = nullptr;
    const AVCodec* codec = nullptr;
    const int stream = av.avformat_find_stream_info(container, nullptr) >= 0
                           ? av.av_find_best_stream(container, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0)
                           : -1;
    if (stream >= 0 && codec && packet && frame) {
        decoder = av.avcodec_alloc_context3(codec);
        if (decoder && (av.avcodec_parameters_to_context(decoder, container->streams[stream]->codecpar) < 0 ||
                        av.avcodec_open2(decoder, codec, nullptr) < 0))
            av.avcodec_free_context(&decoder);
    }
    while (decoder && !stopping_) {
        if (av.av_read_frame(container, packet) < 0) break;
        if (packet->stream_index == stream && av.avcodec_send_packet(decoder, packet) >= 0) {
            while (!stopping_ && av.avcodec_receive_frame(decoder, frame) >= 0) {
                scaler = av.sws_getCachedContext(scaler, frame->width, frame->height,
                                                 static_cast<AVPixelFormat>(frame->format), frame->width,
                                                 frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr,
                                                 nullptr);
                if (!scaler) break;
                QImage image(frame->width, frame->height, QImage::Format_RGB32);
                uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
                int strides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
                av.sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
                ++frames_;
                onFrame(image);
            }
        }
        av.av_packet_unref(packet);
    }
    if (scaler) av.sws_freeContext(scaler);
    av.av_frame_free(&frame);
    av.av_packet_free(&packet);
    av.avcodec_free_context(&decoder);
    av.avformat_close_input(&container);
}

} // namespace tocka
