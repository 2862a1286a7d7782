#include "platform/linux/ffmpeg_movie_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <vector>

#include "core/export/gif_timing.h"
#include "core/foundation/atomic_file.h"
#include "platform/linux/ffmpeg_library.h"
#include "platform/linux/ffmpeg_movie_probe.h"

namespace tocka {

namespace movie_source_ffmpeg {

constexpr int kRate = 48000;
constexpr int kVideoTicks = 90'000;
// How far before a seek's time a sound reader starts decoding (several AAC packets at any rate).
constexpr double kAudioPreroll = 0.2;

const FFmpegMovieLibrary& lib() { return FFmpegMovieLibrary::shared(); }

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (lib().av_strerror(code, text, sizeof text) < 0) return "error " + std::to_string(code);
    return text;
}

using Deadline = std::chrono::steady_clock::time_point;

int pastOpenDeadline(void* deadline) {
    const auto* d = static_cast<const Deadline*>(deadline);
    return *d != Deadline{} && std::chrono::steady_clock::now() > *d ? 1 : 0;
}

struct Packet {
    AVPacket* p = lib().av_packet_alloc();
    ~Packet() { lib().av_packet_free(&p); }
};
struct Frame {
    AVFrame* f = lib().av_frame_alloc();
    ~Frame() { lib().av_frame_free(&f); }
};

// One audio track of the reader: its decoder, its conversion to 48 kHz stereo float, and the
// samples decoded beyond what was read, placed on the time line from the last seek.
struct AudioTrackState {
    int index = -1;
    AVCodecContext* decoder = nullptr;
    SwrContext* swr = nullptr;
    AVRational timeBase{1, 1};
    std::vector<float> pending; // interleaved stereo, starting at the reader's audio cursor
    bool ended = false;
};

class Reader final : public MovieDecoder, public FfmpegRawPictures {
public:
    ~Reader() override {
        for (AudioTrackState& t : audio_) {
            if (t.decoder) lib().avcodec_free_context(&t.decoder);
            if (t.swr) lib().swr_free(&t.swr);
        }
        if (video_) lib().avcodec_free_context(&video_);
        if (scaler_) lib().sws_freeContext(scaler_);
        if (held_) lib().av_frame_free(&held_);
        for (AVFrame* f : raw_) lib().av_frame_free(&f);
        if (handedOut_) lib().av_frame_free(&handedOut_);
        if (format_) lib().avformat_close_input(&format_);
        if (fd_ >= 0) ::close(fd_);
    }

    static std::variant<std::unique_ptr<MovieDecoder>, std::string> open(const std::filesystem::path& movie,
                                                                      const MovieSource::OpenOptions& options,
                                                                      bool raw = false) {
        if (!lib().error.empty()) return lib().error;
        const int fd = ::open(movie.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return std::string(std::strerror(errno));
        std::unique_ptr<Reader> reader(new Reader);
        reader->fd_ = fd;
        reader->options_ = options;
        reader->keepRaw_ = raw;
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::string("it is not a movie file");
        if (info.st_size == 0) return std::string("the file is empty");
        if (std::string why = reader->openFormat(); !why.empty()) return why;
        return std::unique_ptr<MovieDecoder>(std::move(reader));
    }

    const MovieInfo& info() const override { return info_; }

    bool seek(double t) override {
        if (!std::isfinite(t)) t = 0;
        t = std::max(0.0, t);
        if (seeking_ && decodesOnTo(t)) {
            target_ = t; // an unfinished seek goes on to the new time
            return true;
        }
        if (decodesOnTo(t)) {
            continueTo(t);
            return true;
        }
        carried_.reset();
        lastHanded_.reset();
        ready_.clear();
        for (AVFrame* f : raw_) lib().av_frame_free(&f);
        raw_.clear();
        rawTimes_.clear();
        holding_ = false;
        ended_ = false;
        for (AudioTrackState& a : audio_) {
            a.pending.clear();
            a.ended = false;
            if (a.decoder) lib().avcodec_flush_buffers(a.decoder);
        }
        if (video_) lib().avcodec_flush_buffers(video_);
        target_ = t;
        seeking_ = true;
        decodedSinceSeek_ = false;
        seekKey_.reset();
        audioOrigin_ = t;
        audioCursor_ = 0;
        // A sound reader starts a little early: an AAC packet decodes right only after the one
        // before it (their halves overlap), so the first packet at `t` alone fades in from
        // silence. What is decoded before `t` is dropped as it comes.
        const double from = audio_.empty() || video_ ? t : t - kAudioPreroll;
        const std::int64_t ts = std::int64_t(std::floor(from * AV_TIME_BASE));
        if (lib().av_seek_frame(format_, -1, ts, AVSEEK_FLAG_BACKWARD) >= 0) {
            seekKey_ = keyFrameBefore(t);
            return true;
        }
        // Not indexed there (a movie written in fragments): read again from the start.
        if (lib().av_seek_frame(format_, -1, 0, AVSEEK_FLAG_BACKWARD) >= 0) return true;
        lib().avformat_close_input(&format_);
        return openFormat().empty();
    }

    const AVFrame* nextRawPicture(double& time) override {
        if (!video_ || !keepRaw_) return nullptr;
        while (raw_.empty()) {
            if (!pump()) break;
        }
        if (raw_.empty()) return nullptr;
        if (handedOut_) lib().av_frame_free(&handedOut_);
        handedOut_ = raw_.front();
        raw_.pop_front();
        time = rawTimes_.front();
        rawTimes_.pop_front();
        return handedOut_;
    }

    void setSeekInterruption(std::function<std::optional<double>()> newest) override { newest_ = std::move(newest); }

    std::optional<MovieFrame> nextFrame() override {
        if (!video_) return std::nullopt;
        while (ready_.empty()) {
            if (seeking_ && newest_) {
                const std::optional<double> waiting = newest_();
                if (waiting && !decodesOnTo(*waiting) && keyFrameBefore(*waiting) != keyFrameBefore(target_))
                    return std::nullopt; // the seek stays unfinished; the next one starts afresh
            }
            if (!pump()) break;
        }
        if (ready_.empty()) return std::nullopt;
        MovieFrame frame = std::move(ready_.front());
        ready_.pop_front();
        lastHanded_ = frame;
        return frame;
    }

    int readAudio(float* out, int frames) override {
        if (audio_.empty() || frames <= 0) return 0;
        auto available = [&] {
            std::size_t fewest = SIZE_MAX, most = 0;
            bool allEnded = true;
            for (const AudioTrackState& a : audio_) {
                const std::size_t n = a.pending.size() / 2;
                most = std::max(most, n);
                if (!a.ended) {
                    allEnded = false;
                    fewest = std::min(fewest, n);
                }
            }
            return allEnded ? most : fewest;
        };
        while (available() < std::size_t(frames) && pump()) {
        }
        const std::size_t n = std::min<std::size_t>(std::size_t(frames), available());
        std::fill(out, out + 2 * n, 0.0f);
        for (AudioTrackState& a : audio_) {
            const std::size_t have = std::min(n, a.pending.size() / 2);
            for (std::size_t i = 0; i < 2 * have; ++i) out[i] += a.pending[i];
            a.pending.erase(a.pending.begin(), a.pending.begin() + std::ptrdiff_t(2 * have));
        }
        audioCursor_ += std::int64_t(n);
        return int(n);
    }

private:
    Reader() = default;

    // The time of the last key frame at or before `t`, from the index; none without one.
    std::optional<double> keyFrameBefore(double t) const {
        if (!format_ || videoIndex_ < 0) return std::nullopt;
        AVStream* s = format_->streams[videoIndex_];
        const std::int64_t ts = videoStart_ + std::int64_t(std::floor(t / av_q2d(videoBase_)));
        const int index = lib().av_index_search_timestamp(s, ts, AVSEEK_FLAG_BACKWARD);
        if (index < 0) return std::nullopt;
        const AVIndexEntry* key = lib().avformat_index_get_entry(s, index);
        if (!key) return std::nullopt;
        return double(key->timestamp - videoStart_) * av_q2d(videoBase_);
    }

    // Whether a seek to `t` is sooner served by decoding on from the pictures already decoded
    // than by going back to the key frame before `t`: `t` is not before them and no key frame
    // lies between. Only a reader of pictures alone: between seeks, knowing the picture it last
    // gave, or during a seek left unfinished (its pictures so far are all before `t`).
    bool decodesOnTo(double t) const {
        if (!video_ || !format_ || keepRaw_ || !audio_.empty() || ended_) return false;
        double decoded = 0; // the time of the newest picture decoded, or where decoding starts
        if (seeking_) {
            if (!decodedSinceSeek_ && !seekKey_) return false;
            decoded = decodedSinceSeek_ ? lastVideoTime_ : *seekKey_;
        } else {
            if (!lastHanded_ || t < lastHanded_->time) return false;
            decoded = lastVideoTime_;
        }
        if (t < decoded) return false;
        const std::optional<double> key = keyFrameBefore(t);
        return key && *key <= decoded + 1e-6;
    }

    // Serves a seek forward by decoding on: the pictures up to `t` are passed over, and the
    // last of them (perhaps the one already given) comes next.
    void continueTo(double t) {
        target_ = t;
        std::optional<MovieFrame> shown = lastHanded_;
        while (!ready_.empty() && ready_.front().time <= t + 1e-6) {
            shown = std::move(ready_.front());
            ready_.pop_front();
        }
        if (!ready_.empty()) {
            ready_.push_front(std::move(*shown));
            return;
        }
        carried_ = std::move(shown);
        holding_ = false;
        seeking_ = true;
    }

    std::string openFormat() {
        AVFormatContext* raw = lib().avformat_alloc_context();
        if (!raw) return "out of memory";
        deadline_ = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(FfmpegMovieSource::kOpenDeadlineSeconds));
        raw->interrupt_callback.callback = pastOpenDeadline;
        raw->interrupt_callback.opaque = &deadline_;
        AVDictionary* dict = nullptr;
        lib().av_dict_set(&dict, "protocol_whitelist", "file", 0);
        lib().av_dict_set(&dict, "format_whitelist", "mov,mp4,m4a,3gp,3g2,mj2", 0);
        lib().av_dict_set(&dict, "probesize", std::to_string(FfmpegMovieProbe::kProbeBytes).c_str(), 0);
        lib().av_dict_set(&dict, "analyzeduration", "2000000", 0);
        const std::string url = "file:/proc/self/fd/" + std::to_string(fd_);
        int rc = lib().avformat_open_input(&raw, url.c_str(), nullptr, &dict);
        lib().av_dict_free(&dict);
        if (rc < 0) return rc == AVERROR_INVALIDDATA ? "it is not a movie file" : errorText(rc);
        format_ = raw;
        rc = lib().avformat_find_stream_info(format_, nullptr);
        if (rc < 0) return errorText(rc);
        deadline_ = {}; // reading on is bounded by the file itself

        if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0)
            info_.duration = double(format_->duration) / AV_TIME_BASE;
        const bool firstOpen = !opened_;
        opened_ = true;
        // Each stream the options do not ask for is skipped by the demuxer.
        for (unsigned i = 0; i < format_->nb_streams; ++i) format_->streams[i]->discard = AVDISCARD_ALL;

        const int v = lib().av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (v >= 0) {
            AVStream* s = format_->streams[v];
            const int w = s->codecpar->width, h = s->codecpar->height;
            if (w > 0 && h > 0 && static_cast<long long>(w) * h <= MovieProbe::kLargestFramePixels) {
                info_.width = w;
                info_.height = h;
                const AVRational rate = s->avg_frame_rate.num > 0 ? s->avg_frame_rate : s->r_frame_rate;
                if (rate.num > 0 && rate.den > 0) {
                    const double fps = av_q2d(rate);
                    if (fps >= 1 && fps <= 240) info_.frameRate = fps;
                }
                if (info_.duration <= 0 && s->duration != AV_NOPTS_VALUE && s->duration > 0)
                    info_.duration = double(s->duration) * av_q2d(s->time_base);
                if (options_.video) {
                    if (!firstOpen && video_) lib().avcodec_free_context(&video_);
                    const AVCodec* codec = lib().avcodec_find_decoder(s->codecpar->codec_id);
                    video_ = codec ? lib().avcodec_alloc_context3(codec) : nullptr;
                    // Decoded on as many threads as this process may use: a seek decodes every
                    // picture from the key frame before, up to two seconds of a recording.
                    if (video_) {
                        video_->thread_count = 0;
                        video_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
                    }
                    if (!video_ || lib().avcodec_parameters_to_context(video_, s->codecpar) < 0 ||
                        lib().avcodec_open2(video_, codec, nullptr) < 0)
                        return "its video cannot be decoded";
                    videoIndex_ = v;
                    videoBase_ = s->time_base;
                    videoStart_ = s->start_time != AV_NOPTS_VALUE ? s->start_time : 0;
                    s->discard = AVDISCARD_DEFAULT;
                }
            } else if (w > 0 && h > 0) {
                return "its pictures are too large";
            }
        }
        int tracks = 0;
        for (unsigned i = 0; i < format_->nb_streams; ++i) {
            AVStream* s = format_->streams[i];
            if (s->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
            ++tracks;
            if (!options_.audio || !firstOpen) continue;
            const AVCodec* codec = lib().avcodec_find_decoder(s->codecpar->codec_id);
            AudioTrackState t;
            t.index = int(i);
            t.timeBase = s->time_base;
            t.decoder = codec ? lib().avcodec_alloc_context3(codec) : nullptr;
            if (!t.decoder || lib().avcodec_parameters_to_context(t.decoder, s->codecpar) < 0 ||
                lib().avcodec_open2(t.decoder, codec, nullptr) < 0) {
                if (t.decoder) lib().avcodec_free_context(&t.decoder);
                continue; // a track that cannot be decoded is left out
            }
            AVChannelLayout stereo{};
            lib().av_channel_layout_default(&stereo, 2);
            if (lib().swr_alloc_set_opts2(&t.swr, &stereo, AV_SAMPLE_FMT_FLT, kRate, &t.decoder->ch_layout,
                                          t.decoder->sample_fmt, t.decoder->sample_rate, 0, nullptr) < 0 ||
                lib().swr_init(t.swr) < 0) {
                lib().avcodec_free_context(&t.decoder);
                if (t.swr) lib().swr_free(&t.swr);
                continue;
            }
            audio_.push_back(t);
        }
        for (AudioTrackState& a : audio_) format_->streams[a.index]->discard = AVDISCARD_DEFAULT;
        info_.audioTracks = tracks;
        return {};
    }

    // Reads one packet and decodes it; false once the movie is at its end (decoders drained).
    bool pump() {
        if (ended_ || !format_) return false;
        Packet packet;
        const int rc = lib().av_read_frame(format_, packet.p);
        if (rc < 0) {
            ended_ = true;
            if (video_) {
                lib().avcodec_send_packet(video_, nullptr);
                drainVideo();
                if (holding_) emitHeld();
                else giveCarried();
            }
            for (AudioTrackState& a : audio_) {
                lib().avcodec_send_packet(a.decoder, nullptr);
                drainAudio(a);
                a.ended = true;
            }
            return true; // what the drain produced is still to be read
        }
        if (video_ && packet.p->stream_index == videoIndex_) {
            lib().avcodec_send_packet(video_, packet.p); // a damaged packet is skipped
            drainVideo();
        } else {
            for (AudioTrackState& a : audio_)
                if (packet.p->stream_index == a.index) {
                    lib().avcodec_send_packet(a.decoder, packet.p);
                    drainAudio(a);
                }
        }
        lib().av_packet_unref(packet.p);
        return true;
    }

    double videoTime(const AVFrame& f) const {
        const std::int64_t pts = f.best_effort_timestamp != AV_NOPTS_VALUE ? f.best_effort_timestamp : f.pts;
        if (pts == AV_NOPTS_VALUE) return lastVideoTime_;
        return double(pts - videoStart_) * av_q2d(videoBase_);
    }

    void drainVideo() {
        Frame frame;
        while (lib().avcodec_receive_frame(video_, frame.f) >= 0) {
            const double t = videoTime(*frame.f);
            lastVideoTime_ = t;
            decodedSinceSeek_ = true;
            if (seeking_) {
                if (t <= target_ + 1e-6) {
                    // The latest picture not after the target so far: the one on screen there.
                    carried_.reset();
                    if (!held_) held_ = lib().av_frame_alloc();
                    lib().av_frame_unref(held_);
                    lib().av_frame_ref(held_, frame.f);
                    holding_ = true;
                    heldTime_ = t;
                    // When the picture lasts past the target, the next one starts after it: this
                    // is the one on screen there, without waiting for the decoder to give the next.
                    const double lasts =
                        frame.f->pkt_duration > 0 ? double(frame.f->pkt_duration) * av_q2d(videoBase_) : 0.0;
                    if (lasts > 0 && t + lasts > target_ + 1e-6) emitHeld();
                } else {
                    if (holding_) emitHeld();
                    else giveCarried();
                    seeking_ = false;
                    publish(*frame.f, t);
                }
            } else {
                publish(*frame.f, t);
            }
            lib().av_frame_unref(frame.f);
        }
    }

    void emitHeld() {
        holding_ = false;
        seeking_ = false;
        publish(*held_, heldTime_);
        lib().av_frame_unref(held_);
    }

    // A seek forward found no newer picture before its time: the one shown stays.
    void giveCarried() {
        if (!carried_) return;
        ready_.push_back(std::move(*carried_));
        carried_.reset();
        seeking_ = false;
    }

    void publish(const AVFrame& f, double t) {
        if (keepRaw_) {
            AVFrame* copy = lib().av_frame_alloc();
            if (copy && lib().av_frame_ref(copy, &f) >= 0) {
                raw_.push_back(copy);
                rawTimes_.push_back(t);
            } else if (copy) {
                lib().av_frame_free(&copy);
            }
            return;
        }
        QImage image = toImage(f);
        if (!image.isNull()) ready_.push_back({t, std::move(image)});
    }

    QImage toImage(const AVFrame& f) {
        if (f.width <= 0 || f.height <= 0 || static_cast<long long>(f.width) * f.height > MovieProbe::kLargestFramePixels)
            return {};
        int w = f.width, h = f.height;
        if (options_.fit.isValid() && !options_.fit.isEmpty() && (w > options_.fit.width() || h > options_.fit.height())) {
            const double k = std::min(double(options_.fit.width()) / w, double(options_.fit.height()) / h);
            w = std::max(1, int(std::lround(w * k)));
            h = std::max(1, int(std::lround(h * k)));
        }
        if (!scaler_ || scalerKey_ != std::make_tuple(f.width, f.height, f.format, w, h, int(f.colorspace))) {
            if (scaler_) lib().sws_freeContext(scaler_);
            scaler_ = lib().sws_getContext(f.width, f.height, AVPixelFormat(f.format), w, h, AV_PIX_FMT_BGRA,
                                           SWS_BICUBIC, nullptr, nullptr, nullptr);
            scalerKey_ = {f.width, f.height, f.format, w, h, int(f.colorspace)};
            if (scaler_) {
                const int space = f.colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
                const int* table = lib().sws_getCoefficients(space);
                const int* rgb = lib().sws_getCoefficients(SWS_CS_DEFAULT);
                lib().sws_setColorspaceDetails(scaler_, table, f.color_range == AVCOL_RANGE_JPEG ? 1 : 0, rgb, 1, 0,
                                               1 << 16, 1 << 16);
            }
        }
        if (!scaler_) return {};
        QImage image(w, h, QImage::Format_RGB32);
        if (image.isNull()) return {};
        std::uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
        const int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
        if (lib().sws_scale(scaler_, f.data, f.linesize, 0, f.height, planes, strides) != h) return {};
        return image;
    }

    void drainAudio(AudioTrackState& a) {
        Frame frame;
        std::vector<float> converted;
        while (lib().avcodec_receive_frame(a.decoder, frame.f) >= 0) {
            const std::int64_t pts = frame.f->best_effort_timestamp != AV_NOPTS_VALUE ? frame.f->best_effort_timestamp
                                                                                       : frame.f->pts;
            const int room = lib().swr_get_out_samples(a.swr, frame.f->nb_samples);
            converted.resize(std::size_t(std::max(0, room)) * 2);
            std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(converted.data())};
            const int got = room > 0 ? lib().swr_convert(a.swr, out, room, const_cast<const std::uint8_t**>(frame.f->extended_data),
                                                         frame.f->nb_samples)
                                     : 0;
            lib().av_frame_unref(frame.f);
            if (got <= 0) continue;
            // Where these samples belong on the time line from the last seek.
            std::int64_t at = pts == AV_NOPTS_VALUE
                                  ? audioCursor_ + std::int64_t(a.pending.size() / 2)
                                  : std::llround((double(pts) * av_q2d(a.timeBase) - audioOrigin_) * kRate);
            std::int64_t skip = 0;
            const std::int64_t end = audioCursor_ + std::int64_t(a.pending.size() / 2);
            if (at < end) {
                skip = end - at;
                at = end;
            }
            if (skip >= got) continue;
            if (at > end) a.pending.insert(a.pending.end(), std::size_t(2 * (at - end)), 0.0f);
            a.pending.insert(a.pending.end(), converted.begin() + std::ptrdiff_t(2 * skip),
                             converted.begin() + std::ptrdiff_t(2 * got));
        }
    }

    int fd_ = -1;
    MovieSource::OpenOptions options_;
    AVFormatContext* format_ = nullptr;
    Deadline deadline_{};
    bool opened_ = false;
    MovieInfo info_;
    AVCodecContext* video_ = nullptr;
    int videoIndex_ = -1;
    AVRational videoBase_{1, 1};
    std::int64_t videoStart_ = 0;
    SwsContext* scaler_ = nullptr;
    std::tuple<int, int, int, int, int, int> scalerKey_{};
    std::vector<AudioTrackState> audio_;
    std::deque<MovieFrame> ready_;
    std::optional<MovieFrame> lastHanded_; // the picture nextFrame() gave last
    std::optional<MovieFrame> carried_;    // while seeking forward: the picture shown until a newer one
    bool keepRaw_ = false;
    std::deque<AVFrame*> raw_;
    std::deque<double> rawTimes_;
    AVFrame* handedOut_ = nullptr;
    AVFrame* held_ = nullptr;
    bool holding_ = false;
    double heldTime_ = 0;
    bool seeking_ = true; // the first picture is the one on screen at 0
    bool decodedSinceSeek_ = false;       // a picture came out since the last flush
    std::optional<double> seekKey_;       // the key frame the last flush went back to, when indexed
    std::function<std::optional<double>()> newest_; // a newer seek waiting, while one is served
    double target_ = 0;
    double lastVideoTime_ = 0;
    bool ended_ = false;
    double audioOrigin_ = 0;
    std::int64_t audioCursor_ = 0;
};

} // namespace movie_source_ffmpeg

std::variant<std::unique_ptr<MovieDecoder>, std::string> FfmpegMovieSource::openRaw(const std::filesystem::path& movie) {
    return movie_source_ffmpeg::Reader::open(movie, {true, false, {}}, true);
}

std::variant<std::unique_ptr<MovieDecoder>, std::string> FfmpegMovieSource::open(const std::filesystem::path& movie,
                                                                               const OpenOptions& options) {
    return movie_source_ffmpeg::Reader::open(movie, options);
}

} // namespace tocka
