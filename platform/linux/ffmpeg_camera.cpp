/*
 * Each successful start() owns one thread that opens a source through FFmpeg, decodes its video
 * and hands every converted picture to the handler. start() and that thread share a Run: the
 * thread reports there whether the device opened, and start() waits for that report up to a
 * deadline. Stopping is a flag in the same Run, polled by the read loop and by FFmpeg's interrupt
 * callback, so a blocked read ends too. A thread that failed or came too late is detached and
 * lives on with its own copies.
 */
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

// A node that cannot be opened for reading and writing counts as no camera, just like one that
// does not answer the query.
bool capturesVideo(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    v4l2_capability capability{};
    const bool ok = ::ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0;
    ::close(fd);
    if (!ok) return false;
    // `capabilities` describes the whole device, `device_caps` only this node. One camera can
    // offer several nodes, so a metadata node would pass for a capture node if the first field
    // were used while the second is available.
    const std::uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps
                                                                               : capability.capabilities;
    return (caps & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE)) != 0;
}

// FFmpeg polls this while it blocks, and a non-zero result aborts the call. `opaque` must be the
// Run's `stopping` flag; the thread's own reference to the Run keeps it valid.
int interrupted(void* opaque) { return static_cast<std::atomic<bool>*>(opaque)->load() ? 1 : 0; }

} // namespace

std::optional<CameraSource> FFmpegCamera::patternFromEnvironment() {
    const QByteArray graph = qgetenv(kPatternVariable);
    // An empty variable counts as unset, so start() goes on to look for a real device.
    if (graph.isEmpty()) return std::nullopt;
    return CameraSource{QStringLiteral("lavfi"), QString::fromLocal8Bit(graph)};
}

std::optional<CameraSource> FFmpegCamera::firstVideoDevice() {
    // Gaps in the numbering are stepped over: with only video2 and video5 present, the search
    // still reaches video2.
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
    // A thread whose loop ended by itself, say because the device went away, is still joinable.
    // Until stop() has joined it, running() stays true and start() refuses.
    if (thread_.joinable()) return false;
    std::optional<CameraSource> source = source_ ? source_ : patternFromEnvironment();
    if (!source) source = firstVideoDevice();
    if (!source) return false;
    // A new Run for each start keeps a thread left behind by an earlier attempt away from this
    // attempt's flags and frame count.
    auto state = std::make_shared<Run>();
    run_ = state;
    std::thread thread([state, source = *source, onFrame = std::move(onFrame)] { run(state, source, onFrame); });
    bool opened = false;
    {
        std::unique_lock guard(state->lock);
        // The predicate covers an answer given before the wait begins as well as spurious wakeups.
        const bool answered = state->answered.wait_for(guard, std::chrono::milliseconds(kOpenDeadlineMs),
                                                       [&] { return state->opened.has_value(); });
        if (!answered)
            logLine("the camera " + source->url.toStdString() + " did not open within " +
                    std::to_string(kOpenDeadlineMs / 1000) + " seconds");
        opened = answered && *state->opened;
    }
    if (opened) {
        // `thread_` is set only after a successful open, which is what lets running() rely on
        // joinable().
        thread_ = std::move(thread);
        return true;
    }
    // Not opened: whatever the thread still does, it delivers nothing and ends by itself.
    state->stopping = true;
    // Joining could wait on a stuck device far past the deadline, and destroying a joinable
    // std::thread would end the process.
    thread.detach();
    return false;
}

// Once this returns, no handler call is running. It must not be called from the handler, because a
// thread cannot join itself.
void FFmpegCamera::stop() {
    if (!thread_.joinable()) return;
    run_->stopping = true;
    thread_.join();
}

namespace {

std::string avError(const FFmpegCameraLibrary& av, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av.av_strerror(code, text, sizeof text) < 0) return "error " + std::to_string(code);
    return text;
}

} // namespace

void FFmpegCamera::run(std::shared_ptr<Run> state, CameraSource source, FrameHandler onFrame) {
    // Linux refuses a name longer than 15 characters instead of cutting it, so the 16 characters
    // of "com.tocka.camera" become "com.tocka.camer" here.
    pthread_setname_np(pthread_self(), std::string(kThreadName).substr(0, 15).c_str());
    const std::string format = source.format.toStdString();
    const std::string url = source.url.toStdString();
    // Answers start() once; a failure is said in one line.
    auto answer = [&](bool opened, const std::string& why) {
        if (!opened) logLine("the camera " + url + " could not be opened: " + why);
        {
            // Setting the value under the lock keeps start() from missing the notification between
            // its check and its sleep.
            std::lock_guard guard(state->lock);
            state->opened = opened;
        }
        state->answered.notify_all();
    };
    const FFmpegCameraLibrary& av = FFmpegCameraLibrary::shared();
    if (!av.error.empty()) return answer(false, av.error);
    const AVInputFormat* input = av.av_find_input_format(format.c_str());
    if (!input) return answer(false, "FFmpeg has no input format \"" + format + "\"");
    // The context is made by hand, not by avformat_open_input(), so that the interrupt callback
    // already works during the open.
    AVFormatContext* container = av.avformat_alloc_context();
    if (!container) return answer(false, "out of memory");
    container->interrupt_callback.callback = &interrupted;
    container->interrupt_callback.opaque = &state->stopping;
    AVDictionary* options = nullptr;
    if (format == "v4l2") av.av_dict_set(&options, "framerate", "30", 0);
    const int opened = av.avformat_open_input(&container, url.c_str(), input, &options);
    av.av_dict_free(&options);
    if (opened < 0) return answer(false, avError(av, opened)); // the context is freed on failure
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = av.av_packet_alloc();
    AVFrame* frame = av.av_frame_alloc();
    SwsContext* scaler = nullptr;
    const AVCodec* codec = nullptr;
    const int info = av.avformat_find_stream_info(container, nullptr);
    const int stream = info >= 0 ? av.av_find_best_stream(container, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0) : info;
    // A negative stream index is itself the error code. If `rc` stays at zero or above without a
    // decoder, the message is "no video to decode".
    int rc = stream;
    if (stream >= 0 && codec && packet && frame) {
        decoder = av.avcodec_alloc_context3(codec);
        // Freeing also nulls `decoder`, so that one pointer decides the answer, the loop and the
        // cleanup.
        if (decoder && ((rc = av.avcodec_parameters_to_context(decoder, container->streams[stream]->codecpar)) < 0 ||
                        (rc = av.avcodec_open2(decoder, codec, nullptr)) < 0))
            av.avcodec_free_context(&decoder);
    }
    // From here the handler may be called even before start() has returned to its caller.
    if (decoder) answer(true, {});
    else answer(false, rc < 0 ? avError(av, rc) : std::string("no video to decode"));
    while (decoder && !state->stopping) {
        if (av.av_read_frame(container, packet) < 0) break;
        if (packet->stream_index == stream && av.avcodec_send_packet(decoder, packet) >= 0) {
            // One packet may give no frame or several, so frames are taken until the decoder has
            // none ready.
            while (!state->stopping && av.avcodec_receive_frame(decoder, frame) >= 0) {
                // The scaler is reused while size and pixel format stay the same and rebuilt when
                // they change. Width and height are kept; only the pixel format is converted.
                scaler = av.sws_getCachedContext(scaler, frame->width, frame->height,
                                                 static_cast<AVPixelFormat>(frame->format), frame->width,
                                                 frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr,
                                                 nullptr);
                if (!scaler) break;
                // RGB32 pixels lie in memory as B, G, R, A on little-endian machines, which
                // matches the scaler's BGRA output. A new image per frame lets the handler keep
                // the one it got.
                QImage image(frame->width, frame->height, QImage::Format_RGB32);
                uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
                int strides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
                av.sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
                ++state->frames;
                onFrame(image);
            }
        }
        av.av_packet_unref(packet);
    }
    // Failed opens come through here as well, with `decoder` and perhaps others still null, which
    // the FFmpeg free functions accept.
    if (scaler) av.sws_freeContext(scaler);
    av.av_frame_free(&frame);
    av.av_packet_free(&packet);
    av.avcodec_free_context(&decoder);
    av.avformat_close_input(&container);
}

} // namespace tocka
