#include "platform/linux/ffmpeg_movie_writer.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/linux/ffmpeg_library.h"

namespace tocka {

namespace {

constexpr int kVideoTimeScale = 90'000; // ticks per second of the video track
constexpr int kPoolFrames = FfmpegMovieWriter::kQueueFrames + 2; // the queue, the last frame, one converting
constexpr int kIoBufferBytes = 1 << 16;
constexpr int kSampleRate = RecordingNumbers::kAudioSampleRate;

std::string ffmpegError(const FFmpegEncoderLibrary& lib, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (lib.av_strerror(code, text, sizeof text) < 0) return "error " + std::to_string(code);
    return text;
}

struct AudioTrack {
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    std::vector<float> pending; // interleaved stereo, not yet encoded
    std::int64_t end = 0;       // samples on the time line so far (encoded and pending)
    std::int64_t encoded = 0;   // samples handed to the encoder
    // The encoder's priming samples come out first, before the first sample given to it, and a
    // fragmented movie has no edit list to hide them: so that sound still plays at its own time,
    // the track's first `skip` samples are left out instead.
    std::int64_t skip = 0;
};

} // namespace

struct FfmpegMovieWriter::State {
    const FFmpegEncoderLibrary& lib = FFmpegEncoderLibrary::shared();
    MovieSettings settings;
    std::unique_ptr<MovieByteSink> sink;
    FailureHandler onFailure;

    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    AVCodecContext* video = nullptr;
    AVStream* videoStream = nullptr;
    std::vector<AudioTrack> audio;
    AVPacket* packet = nullptr;
    AVFrame* audioFrame = nullptr;
    std::thread worker;

    // Conversion, on the caller's thread of appendVideo.
    std::mutex convertLock;
    SwsContext* scaler = nullptr;
    int scalerWidth = 0, scalerHeight = 0;

    // Shared between the callers and the worker.
    std::mutex lock;
    std::condition_variable wake;
    std::vector<AVFrame*> freeFrames;
    std::deque<AVFrame*> queue;
    std::optional<double> start;
    std::int64_t lastQueuedPts = -1;
    bool finishing = false;
    double stopTime = 0;
    bool failed = false;
    std::string failure;

    // Worker only.
    AVFrame* lastFrame = nullptr;
    std::int64_t lastEncodedPts = -1;
    // Seconds of video surely in the sink: a fragment is written out when the next key frame
    // comes, so everything before a key frame that was written without error is there.
    double writtenVideoEnd = 0;
    // Bytes the sink took, and how many of them end with a complete fragment (or the header):
    // after a failed write the movie is cut back to the latter.
    std::uint64_t sinkBytes = 0;
    std::uint64_t completeBytes = 0;
    std::vector<AVFrame*> pool;

    ~State() {
        for (AVFrame* f : pool) lib.av_frame_free(&f);
        if (audioFrame) lib.av_frame_free(&audioFrame);
        if (packet) lib.av_packet_free(&packet);
        if (video) lib.avcodec_free_context(&video);
        for (AudioTrack& t : audio)
            if (t.codec) lib.avcodec_free_context(&t.codec);
        if (scaler) lib.sws_freeContext(scaler);
        if (format) lib.avformat_free_context(format);
        if (io) {
            lib.av_free(io->buffer);
            lib.avio_context_free(&io);
        }
    }

    static int writeBytes(void* opaque, std::uint8_t* data, int size) {
        auto* self = static_cast<State*>(opaque);
        if (!self->sink->write(data, std::size_t(size))) return AVERROR(EIO);
        self->sinkBytes += std::uint64_t(size);
        return size;
    }

    // Called on the worker; ends the writing once.
    void fail(const std::string& why) {
        {
            std::lock_guard guard(lock);
            if (failed) return;
            failed = true;
            failure = why;
        }
        wake.notify_all();
        if (onFailure) onFailure(why);
    }

    bool sinkError() {
        if (io && io->error < 0) {
            const std::string why = sink->error();
            fail(why.empty() ? ffmpegError(lib, io->error) : why);
            return true;
        }
        return false;
    }

    // Sends one frame (or the end, with nullptr) and writes every packet that comes out.
    bool encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
        int rc = lib.avcodec_send_frame(codec, frame);
        if (rc < 0 && rc != AVERROR_EOF) {
            fail("the encoder failed: " + ffmpegError(lib, rc));
            return false;
        }
        for (;;) {
            rc = lib.avcodec_receive_packet(codec, packet);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
            if (rc < 0) {
                fail("the encoder failed: " + ffmpegError(lib, rc));
                return false;
            }
            const bool isVideo = stream == videoStream;
            if (isVideo && packet->duration <= 0) packet->duration = std::max(1, kVideoTimeScale / settings.fps);
            const bool keyFrame = isVideo && (packet->flags & AV_PKT_FLAG_KEY);
            const double at = double(packet->pts) / kVideoTimeScale;
            packet->stream_index = stream->index;
            lib.av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            rc = lib.av_interleaved_write_frame(format, packet);
            lib.av_packet_unref(packet);
            if (sinkError()) return false;
            if (rc < 0) {
                fail("the movie could not be written: " + ffmpegError(lib, rc));
                return false;
            }
            // The muxer passes whole fragments on, each flushed at once: what the sink holds now
            // ends with a complete one.
            completeBytes = sinkBytes;
            if (keyFrame) writtenVideoEnd = std::max(writtenVideoEnd, at);
        }
    }

    // Encodes whole AAC frames of `track`'s pending audio; with `all`, the short rest too.
    bool encodeAudio(AudioTrack& t, bool all) {
        const int frameSize = t.codec->frame_size > 0 ? t.codec->frame_size : 1024;
        std::vector<float> chunk;
        for (;;) {
            int frames = 0;
            {
                std::lock_guard guard(lock);
                if (t.skip > 0) {
                    const std::int64_t n = std::min<std::int64_t>(t.skip, std::int64_t(t.pending.size() / 2));
                    t.pending.erase(t.pending.begin(), t.pending.begin() + 2 * n);
                    t.skip -= n;
                }
                const int available = int(t.pending.size() / 2);
                frames = std::min(available, frameSize);
                if (frames == 0 || (frames < frameSize && !all)) return true;
                chunk.assign(t.pending.begin(), t.pending.begin() + 2 * frames);
                t.pending.erase(t.pending.begin(), t.pending.begin() + 2 * frames);
            }
            audioFrame->nb_samples = frames;
            if (lib.av_frame_make_writable(audioFrame) < 0) {
                fail("out of memory");
                return false;
            }
            auto* left = reinterpret_cast<float*>(audioFrame->data[0]);
            auto* right = reinterpret_cast<float*>(audioFrame->data[1]);
            for (int i = 0; i < frames; ++i) {
                left[i] = chunk[2 * i];
                right[i] = chunk[2 * i + 1];
            }
            audioFrame->pts = t.encoded + t.codec->initial_padding;
            t.encoded += frames;
            if (!encode(t.codec, t.stream, audioFrame)) return false;
        }
    }

    // Appends `frames` of silence to a track; call with `lock` held.
    static void padSilence(AudioTrack& t, std::int64_t frames) {
        if (frames <= 0) return;
        t.pending.insert(t.pending.end(), std::size_t(2 * frames), 0.0f);
        t.end += frames;
    }

    bool audioReady() const {
        for (const AudioTrack& t : audio)
            if (std::int64_t(t.pending.size() / 2) - t.skip >= std::max(1, t.codec->frame_size)) return true;
        return false;
    }
};

FfmpegMovieWriter::OpenResult FfmpegMovieWriter::open(const MovieSettings& settings,
                                                      std::unique_ptr<MovieByteSink> sink,
                                                      FailureHandler onFailure) {
    OpenResult result = openWith(settings, sink, std::move(onFailure));
    // A movie that never started leaves nothing behind.
    if (!result.writer && sink) sink->discard();
    return result;
}

FfmpegMovieWriter::OpenResult FfmpegMovieWriter::openWith(const MovieSettings& settings,
                                                          std::unique_ptr<MovieByteSink>& sink,
                                                          FailureHandler onFailure) {
    auto s = std::make_unique<State>();
    const FFmpegEncoderLibrary& lib = s->lib;
    if (!lib.error.empty()) return {nullptr, lib.error};
    if (!sink) return {nullptr, "no file to write to"};
    if (settings.size.width < 2 || settings.size.height < 2 || settings.fps <= 0)
        return {nullptr, "the movie size or frame rate is not usable"};
    s->settings = settings;
    s->sink = std::move(sink);
    // Failing from here on hands the sink back, so the caller can discard the file.
    struct GiveBack {
        std::unique_ptr<State>& state;
        std::unique_ptr<MovieByteSink>& sink;
        ~GiveBack() {
            if (state && state->sink) sink = std::move(state->sink);
        }
    } giveBack{s, sink};
    s->onFailure = std::move(onFailure);

    int rc = lib.avformat_alloc_output_context2(&s->format, nullptr, "mov", nullptr);
    if (rc < 0 || !s->format) return {nullptr, "the QuickTime writer is missing: " + ffmpegError(lib, rc)};
    auto* buffer = static_cast<unsigned char*>(lib.av_malloc(kIoBufferBytes));
    s->io = lib.avio_alloc_context(buffer, kIoBufferBytes, 1, s.get(), nullptr, &State::writeBytes, nullptr);
    if (!buffer || !s->io) return {nullptr, "out of memory"};
    s->format->pb = s->io;
    s->format->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_FLUSH_PACKETS;
    s->format->flush_packets = 1;

    // Video.
    const bool hevc = settings.codec == VideoCodecChoice::hevc;
    const AVCodec* videoCodec = lib.avcodec_find_encoder_by_name(hevc ? "libx265" : "libx264");
    if (!videoCodec) return {nullptr, hevc ? "FFmpeg has no HEVC encoder (libx265)" : "FFmpeg has no H.264 encoder (libx264)"};
    s->video = lib.avcodec_alloc_context3(videoCodec);
    AVCodecContext* v = s->video;
    v->width = settings.size.width;
    v->height = settings.size.height;
    v->pix_fmt = AV_PIX_FMT_YUV420P;
    v->time_base = AVRational{1, kVideoTimeScale};
    v->framerate = AVRational{settings.fps, 1};
    v->bit_rate = settings.bitRate;
    v->gop_size = RecordingNumbers::keyFrameInterval(settings.fps);
    // No reordered frames: frames come only when the screen changes, so their spacing varies, and
    // a B-frame delay would shift the whole time line by the span of the first few frames (a
    // fragmented movie has no edit list to take it back). It also keeps every frame's bytes
    // on disk as soon as its fragment ends.
    v->max_b_frames = 0;
    v->color_primaries = AVCOL_PRI_BT709;
    v->color_trc = AVCOL_TRC_BT709;
    v->colorspace = AVCOL_SPC_BT709;
    v->color_range = AVCOL_RANGE_MPEG;
    if (s->format->oformat->flags & AVFMT_GLOBALHEADER) v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    lib.av_dict_set(&options, "preset", hevc ? "ultrafast" : "veryfast", 0);
    if (hevc) lib.av_dict_set(&options, "x265-params", "log-level=error", 0);
    rc = lib.avcodec_open2(v, videoCodec, &options);
    lib.av_dict_free(&options);
    if (rc < 0) return {nullptr, "the video encoder could not start: " + ffmpegError(lib, rc)};
    s->videoStream = lib.avformat_new_stream(s->format, nullptr);
    if (!s->videoStream) return {nullptr, "out of memory"};
    s->videoStream->time_base = v->time_base;
    s->videoStream->avg_frame_rate = v->framerate;
    lib.avcodec_parameters_from_context(s->videoStream->codecpar, v);
    if (hevc) s->videoStream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');

    // Audio, one encoder per track.
    const AVCodec* aac = settings.audioTracks > 0 ? lib.avcodec_find_encoder_by_name("aac") : nullptr;
    if (settings.audioTracks > 0 && !aac) return {nullptr, "FFmpeg has no AAC encoder"};
    s->audio.resize(std::size_t(std::max(0, settings.audioTracks)));
    for (AudioTrack& t : s->audio) {
        t.codec = lib.avcodec_alloc_context3(aac);
        t.codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        t.codec->sample_rate = kSampleRate;
        lib.av_channel_layout_default(&t.codec->ch_layout, RecordingNumbers::kAudioChannels);
        t.codec->bit_rate = RecordingNumbers::kAudioBitRate;
        t.codec->time_base = AVRational{1, kSampleRate};
        if (s->format->oformat->flags & AVFMT_GLOBALHEADER) t.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        rc = lib.avcodec_open2(t.codec, aac, nullptr);
        if (rc < 0) return {nullptr, "the audio encoder could not start: " + ffmpegError(lib, rc)};
        t.skip = t.codec->initial_padding;
        t.stream = lib.avformat_new_stream(s->format, nullptr);
        if (!t.stream) return {nullptr, "out of memory"};
        t.stream->time_base = t.codec->time_base;
        lib.avcodec_parameters_from_context(t.stream->codecpar, t.codec);
    }

    // Frames: the pool the conversion writes into, and one audio frame.
    for (int i = 0; i < kPoolFrames; ++i) {
        AVFrame* f = lib.av_frame_alloc();
        if (!f) return {nullptr, "out of memory"};
        s->pool.push_back(f);
        f->format = AV_PIX_FMT_YUV420P;
        f->width = settings.size.width;
        f->height = settings.size.height;
        f->color_primaries = AVCOL_PRI_BT709;
        f->color_trc = AVCOL_TRC_BT709;
        f->colorspace = AVCOL_SPC_BT709;
        f->color_range = AVCOL_RANGE_MPEG;
        if (lib.av_frame_get_buffer(f, 0) < 0) return {nullptr, "out of memory"};
        s->freeFrames.push_back(f);
    }
    s->packet = lib.av_packet_alloc();
    s->audioFrame = lib.av_frame_alloc();
    if (!s->packet || !s->audioFrame) return {nullptr, "out of memory"};
    if (!s->audio.empty()) {
        AVFrame* a = s->audioFrame;
        a->format = AV_SAMPLE_FMT_FLTP;
        a->sample_rate = kSampleRate;
        a->nb_samples = s->audio.front().codec->frame_size > 0 ? s->audio.front().codec->frame_size : 1024;
        lib.av_channel_layout_default(&a->ch_layout, RecordingNumbers::kAudioChannels);
        if (lib.av_frame_get_buffer(a, 0) < 0) return {nullptr, "out of memory"};
    }

    // Fragments start at every key frame; the movie header is written first and never again.
    lib.av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+write_colr", 0);
    rc = lib.avformat_write_header(s->format, &options);
    lib.av_dict_free(&options);
    if (rc >= 0) lib.avio_flush(s->io);
    if (rc < 0 || s->io->error < 0) {
        const std::string why = s->sink->error();
        return {nullptr, why.empty() ? ffmpegError(lib, rc < 0 ? rc : s->io->error) : why};
    }
    s->completeBytes = s->sinkBytes;

    std::unique_ptr<FfmpegMovieWriter> writer(new FfmpegMovieWriter(std::move(s)));
    return {std::move(writer), {}};
}

FfmpegMovieWriter::FfmpegMovieWriter(std::unique_ptr<State> state) : s_(std::move(state)) {
    s_->worker = std::thread([this] { run(); });
}

FfmpegMovieWriter::~FfmpegMovieWriter() {
    if (!finished_) {
        double stop = 0;
        {
            std::lock_guard guard(s_->lock);
            stop = s_->start.value_or(0) + double(std::max<std::int64_t>(0, s_->lastQueuedPts)) / kVideoTimeScale;
        }
        finish(stop);
    }
}

std::optional<double> FfmpegMovieWriter::startTime() const {
    std::lock_guard guard(s_->lock);
    return s_->start;
}

bool FfmpegMovieWriter::appendVideo(const CaptureFrameView& view) {
    if (!view.bits || view.width <= 0 || view.height <= 0) return false;
    State& s = *s_;
    AVFrame* frame = nullptr;
    std::int64_t pts = 0;
    {
        std::lock_guard guard(s.lock);
        if (s.finishing || s.failed) return false;
        const double start = s.start.value_or(view.time);
        pts = std::llround((view.time - start) * kVideoTimeScale);
        if (s.freeFrames.empty() || int(s.queue.size()) >= kQueueFrames || pts <= s.lastQueuedPts) {
            ++dropped_;
            return false;
        }
        frame = s.freeFrames.back();
        s.freeFrames.pop_back();
        s.start = start;
        s.lastQueuedPts = pts;
    }
    {
        std::lock_guard guard(s.convertLock);
        if (!s.scaler || s.scalerWidth != view.width || s.scalerHeight != view.height) {
            if (s.scaler) s.lib.sws_freeContext(s.scaler);
            s.scaler = s.lib.sws_getContext(view.width, view.height, AV_PIX_FMT_BGR0, s.settings.size.width,
                                            s.settings.size.height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr,
                                            nullptr, nullptr);
            s.scalerWidth = view.width;
            s.scalerHeight = view.height;
            if (s.scaler) {
                // The BT.709 matrix for real (the default is BT.601), full-range RGB to video range.
                const int* bt709 = s.lib.sws_getCoefficients(SWS_CS_ITU709);
                s.lib.sws_setColorspaceDetails(s.scaler, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
            }
        }
        bool ok = s.scaler && s.lib.av_frame_make_writable(frame) >= 0;
        if (ok) {
            const std::uint8_t* planes[4] = {view.bits, nullptr, nullptr, nullptr};
            const int strides[4] = {view.bytesPerLine, 0, 0, 0};
            ok = s.lib.sws_scale(s.scaler, planes, strides, 0, view.height, frame->data, frame->linesize) > 0;
        }
        frame->pts = pts;
        std::lock_guard guard2(s.lock);
        if (!ok) {
            s.freeFrames.push_back(frame);
            ++dropped_;
            return false;
        }
        s.queue.push_back(frame);
    }
    s.wake.notify_all();
    return true;
}

void FfmpegMovieWriter::appendAudio(int track, const float* interleaved, int frames, double time) {
    State& s = *s_;
    if (track < 0 || track >= int(s.audio.size()) || !interleaved || frames <= 0) return;
    bool ready = false;
    {
        std::lock_guard guard(s.lock);
        if (!s.start || s.finishing || s.failed) return;
        AudioTrack& t = s.audio[std::size_t(track)];
        std::int64_t at = std::llround((time - *s.start) * kSampleRate);
        std::int64_t skip = 0;
        if (at < 0) { // begins before the first frame
            skip = -at;
            at = 0;
        }
        const std::int64_t gap = at - t.end;
        if (gap > kAudioJitterFrames) State::padSilence(t, gap);
        else if (gap < -kAudioJitterFrames) skip += -gap; // that part of the time line is taken
        if (skip >= frames) return;
        t.pending.insert(t.pending.end(), interleaved + 2 * skip, interleaved + 2 * std::int64_t(frames));
        t.end += frames - skip;
        ready = s.audioReady();
    }
    if (ready) s.wake.notify_all();
}

void FfmpegMovieWriter::run() {
    pthread_setname_np(pthread_self(), "com.tocka.rec");
    State& s = *s_;
    for (;;) {
        AVFrame* frame = nullptr;
        bool audio = false;
        {
            std::unique_lock guard(s.lock);
            s.wake.wait(guard, [&] { return s.failed || s.finishing || !s.queue.empty() || s.audioReady(); });
            if (s.failed) break;
            if (!s.queue.empty()) {
                frame = s.queue.front();
                s.queue.pop_front();
                // A track the audio stopped reaching gets silence meanwhile.
                const std::int64_t behind = std::llround(
                    (double(frame->pts) / kVideoTimeScale - kAudioStarvedSeconds) * kSampleRate);
                for (AudioTrack& t : s.audio)
                    if (t.end < behind) State::padSilence(t, behind - t.end);
            } else if (s.audioReady()) {
                audio = true;
            } else {
                break; // finishing with nothing left
            }
        }
        if (frame) {
            const bool ok = s.encode(s.video, s.videoStream, frame);
            std::lock_guard guard(s.lock);
            if (s.lastFrame) s.freeFrames.push_back(s.lastFrame);
            s.lastFrame = frame;
            s.lastEncodedPts = frame->pts;
            if (!ok) break;
        }
        if (audio || frame)
            for (AudioTrack& t : s.audio)
                if (!s.encodeAudio(t, false)) break;
    }

    // Closing: the last frame until the stop time, silence up to it, the encoders' rest, the end.
    bool failed = false;
    std::optional<double> start;
    double stop = 0;
    {
        std::lock_guard guard(s.lock);
        failed = s.failed;
        start = s.start;
        stop = s.stopTime;
    }
    if (failed || !start) return;
    const std::int64_t stopPts = std::llround((stop - *start - 1.0 / s.settings.fps) * kVideoTimeScale);
    if (s.lastFrame && stopPts > s.lastEncodedPts) {
        s.lastFrame->pts = stopPts;
        if (!s.encode(s.video, s.videoStream, s.lastFrame)) return;
    }
    if (!s.encode(s.video, s.videoStream, nullptr)) return;
    const std::int64_t stopSample = std::llround((stop - *start) * kSampleRate);
    for (AudioTrack& t : s.audio) {
        {
            std::lock_guard guard(s.lock);
            State::padSilence(t, stopSample - t.end);
        }
        if (!s.encodeAudio(t, true) || !s.encode(t.codec, t.stream, nullptr)) return;
    }
    const int rc = s.lib.av_write_trailer(s.format);
    if (!s.sinkError() && rc < 0) s.fail("the movie could not be written: " + ffmpegError(s.lib, rc));
    if (rc >= 0 && !s.failed) {
        s.writtenVideoEnd = stop - *start;
        s.completeBytes = s.sinkBytes;
    }
}

FfmpegMovieWriter::Finish FfmpegMovieWriter::finish(double stopTime) {
    Finish result;
    if (finished_) return result;
    finished_ = true;
    State& s = *s_;
    {
        std::lock_guard guard(s.lock);
        s.finishing = true;
        s.stopTime = stopTime;
    }
    s.wake.notify_all();
    if (s.worker.joinable()) s.worker.join();

    std::lock_guard guard(s.lock);
    if (!s.start) {
        s.sink->discard();
        result.outcome = Finish::Outcome::noFrames;
        return result;
    }
    if (s.io) s.lib.avio_flush(s.io);
    // A write that failed may have left part of a fragment: the movie ends with the last whole one.
    if (s.failed) s.sink->cutBack(s.completeBytes);
    result.endedEarly = s.failed;
    result.error = s.failure;
    result.duration = s.failed ? s.writtenVideoEnd : std::max(0.0, stopTime - *s.start);
    if (std::isnan(result.duration)) result.duration = 0;
    result.path = s.sink->finish();
    result.relocation = s.sink->relocation();
    return result;
}

} // namespace tocka
