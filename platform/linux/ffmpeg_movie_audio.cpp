/*
 * Turns the last audio stream of a movie into mono 16-bit samples at a rate the caller picks.
 * Opening checks the file, then sets up demuxer, decoder and resampler in that order, and hands
 * all of them, with the descriptor, to a track object that owns them from then on. The track is
 * read once, front to back: a read pulls packets through decoder and resampler into a buffer until
 * enough samples wait there or the stream ends. Refusals come back as values with a reason, and a
 * movie without sound has a kind of its own.
 */
#include "platform/linux/ffmpeg_movie_audio.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/linux/ffmpeg_library.h"

namespace tocka {

namespace {

struct ResamplerFreer {
    // swr_free wants the address of a pointer so that it can null it; the by-value parameter
    // provides one.
    void operator()(SwrContext* s) const { ff().swr_free(&s); }
};

class FfmpegAudioTrack final : public MovieAudioTrack {
public:
    // Takes over `fd` as well as the contexts. The packet and frame allocations may fail here;
    // decodeMore checks for that.
    FfmpegAudioTrack(int fd, std::unique_ptr<AVFormatContext, FFmpegFormatCloser> format,
                     std::unique_ptr<AVCodecContext, FFmpegCodecFreer> decoder,
                     std::unique_ptr<SwrContext, ResamplerFreer> resampler, int streamIndex, double start,
                     std::optional<double> stated)
        : fd_(fd), format_(std::move(format)), decoder_(std::move(decoder)), resampler_(std::move(resampler)),
          stream_(streamIndex), start_(start), stated_(stated), packet_(ff().av_packet_alloc()),
          frame_(ff().av_frame_alloc()) {}
    ~FfmpegAudioTrack() override {
        // The format context reads through the descriptor: close it first.
        format_.reset();
        ::close(fd_);
    }

    // Seconds from the start of the movie, not below zero (openLastTrack clamps it).
    double start() const override { return start_; }
    // What the file claims, in seconds, not a count of decoded samples; empty when it claims
    // nothing usable.
    std::optional<double> statedDuration() const override { return stated_; }

    // Returns fewer than `max` samples only once the stream is over, so a short count means the
    // end. With 300 samples waiting and `max` 1000, a packet that yields 1024 makes 1324: 1000 go
    // out and 324 stay for the next call.
    std::size_t read(std::int16_t* out, std::size_t max) override {
        while (pending_.size() - taken_ < max && !finished_) decodeMore();
        const std::size_t n = std::min(max, pending_.size() - taken_);
        std::copy_n(pending_.begin() + std::ptrdiff_t(taken_), n, out);
        taken_ += n;
        if (taken_ == pending_.size()) {
            pending_.clear();
            taken_ = 0;
        } else if (taken_ > (1u << 16)) {
            // Erasing the front moves all that follows, so it is done only after more than 65536
            // samples have been handed out, not on each call.
            pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(taken_));
            taken_ = 0;
        }
        return n;
    }

private:
    // Reads one packet of the stream (or, at the end, drains the decoder and the converter) and
    // converts what it decodes.
    void decodeMore() {
        // Ends the track at once, otherwise the loop in read would never stop.
        if (!packet_ || !frame_) {
            finished_ = true;
            return;
        }
        if (!draining_) {
            // One packet a call. It may belong to another stream or yield nothing yet, so a call
            // can add no samples; the loop in read simply calls again.
            const int rc = ff().av_read_frame(format_.get(), packet_.get());
            if (rc < 0) {
                // The end, or a cut-off file: what was there has been read.
                draining_ = true;
                // A null packet tells the decoder that no more input comes, so the loop below also
                // gets the frames it was holding back.
                ff().avcodec_send_packet(decoder_.get(), nullptr);
            } else {
                if (packet_->stream_index == stream_) ff().avcodec_send_packet(decoder_.get(), packet_.get()); // a bad packet is skipped
                ff().av_packet_unref(packet_.get());
            }
        }
        // Takes every frame that is ready, because a decoder with output waiting can refuse the
        // next packet.
        while (ff().avcodec_receive_frame(decoder_.get(), frame_.get()) == 0) {
            convert(const_cast<const std::uint8_t**>(frame_->extended_data), frame_->nb_samples);
            ff().av_frame_unref(frame_.get());
        }
        if (draining_) {
            convert(nullptr, 0); // what the converter still holds
            finished_ = true;
        }
    }

    // Appends to pending_: the buffer grows to the most that could come out, then shrinks to what
    // did. A null input with count 0 flushes the resampler.
    void convert(const std::uint8_t** input, int count) {
        // An upper bound that includes samples the resampler still holds from earlier calls, so it
        // can exceed the plain rate ratio.
        const int room = ff().swr_get_out_samples(resampler_.get(), count);
        if (room <= 0) return;
        const std::size_t before = pending_.size();
        pending_.resize(before + std::size_t(room));
        // Taken after the resize, which may move the storage. Mono needs a single output plane.
        std::uint8_t* output = reinterpret_cast<std::uint8_t*>(pending_.data() + before);
        const int made = ff().swr_convert(resampler_.get(), &output, room, input, count);
        // A negative result is an error and counts as no samples, which puts the buffer back to
        // its earlier length.
        pending_.resize(before + std::size_t(std::max(made, 0)));
    }

    int fd_;
    std::unique_ptr<AVFormatContext, FFmpegFormatCloser> format_;
    std::unique_ptr<AVCodecContext, FFmpegCodecFreer> decoder_;
    std::unique_ptr<SwrContext, ResamplerFreer> resampler_;
    int stream_;
    double start_;
    std::optional<double> stated_;
    std::unique_ptr<AVPacket, FFmpegPacketFreer> packet_;
    std::unique_ptr<AVFrame, FFmpegFrameFreer> frame_;
    std::vector<std::int16_t> pending_;
    // Index in pending_ of the first sample not yet handed out; never beyond its size.
    std::size_t taken_ = 0;
    bool draining_ = false;
    // Once set, nothing more is added to pending_; read only empties it.
    bool finished_ = false;
};

MovieAudioFailure unreadableMovie(const QString& why) { return {MovieAudioFailure::Kind::unreadable, why}; }

} // namespace

std::variant<std::unique_ptr<MovieAudioTrack>, MovieAudioFailure> FfmpegMovieAudio::openLastTrack(
    const std::filesystem::path& movie, int sampleRate) {
    if (!ff().error.empty()) return unreadableMovie(QString::fromStdString(ff().error));
    // Non-blocking, so a FIFO under the name is opened (and refused) at once.
    const int fd = ::open(movie.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return unreadableMovie(QStringLiteral("The recording could not be opened (%1).").arg(QString::fromLocal8Bit(std::strerror(errno))));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) {
        ::close(fd);
        return unreadableMovie(QStringLiteral("The recording is not a movie file."));
    }
    AVFormatContext* raw = ff().avformat_alloc_context();
    if (!raw) {
        ::close(fd);
        return unreadableMovie(QStringLiteral("Out of memory."));
    }
    // The very file examined above, through its descriptor; no other protocol, and no demuxer but
    // the QuickTime one (which also reads MPEG-4).
    AVDictionary* options = nullptr;
    ff().av_dict_set(&options, "protocol_whitelist", "file", 0);
    ff().av_dict_set(&options, "format_whitelist", "mov,mp4,m4a,3gp,3g2,mj2", 0);
    // Descriptor 7 gives "file:/proc/self/fd/7", so renaming or replacing the movie in the
    // meantime cannot change which file is read.
    const std::string url = "file:/proc/self/fd/" + std::to_string(fd);
    const int rc = ff().avformat_open_input(&raw, url.c_str(), nullptr, &options); // frees `raw` on failure
    // Entries that were not used are left in the dictionary, so it is freed on success and failure
    // alike.
    ff().av_dict_free(&options);
    if (rc < 0) {
        ::close(fd);
        return unreadableMovie(QStringLiteral("The recording is not a movie tocka can read."));
    }
    std::unique_ptr<AVFormatContext, FFmpegFormatCloser> format(raw);
    // From here on each refusal goes through this, which releases the format context before the
    // descriptor, as the track's destructor does.
    auto fail = [&](MovieAudioFailure failure) -> std::variant<std::unique_ptr<MovieAudioTrack>, MovieAudioFailure> {
        format.reset();
        ::close(fd);
        return failure;
    };
    if (ff().avformat_find_stream_info(format.get(), nullptr) < 0)
        return fail(unreadableMovie(QStringLiteral("The recording is not a movie tocka can read.")));

    int last = -1;
    // Later streams overwrite earlier ones: video, audio, audio gives 2.
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) last = int(i);
    if (last < 0) return fail({MovieAudioFailure::Kind::noAudio, {}});
    const AVCodec* codec = nullptr;
    // Asked for one given stream, this returns its number or an error, and finds its decoder on
    // the way.
    if (ff().av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, last, -1, &codec, 0) != last || !codec)
        return fail(unreadableMovie(QStringLiteral("The recording's sound is in a form tocka cannot decode.")));
    AVStream* stream = format->streams[last];
    const AVCodecParameters& par = *stream->codecpar;
    if (par.sample_rate <= 0 || par.sample_rate > kHighestSampleRate || par.ch_layout.nb_channels <= 0 ||
        par.ch_layout.nb_channels > kMostChannels)
        return fail(unreadableMovie(QStringLiteral("The recording's sound is in a form tocka cannot decode.")));

    std::unique_ptr<AVCodecContext, FFmpegCodecFreer> decoder(ff().avcodec_alloc_context3(codec));
    if (!decoder || ff().avcodec_parameters_to_context(decoder.get(), &par) < 0)
        return fail(unreadableMovie(QStringLiteral("The recording's sound could not be decoded.")));
    decoder->thread_count = 1;
    if (ff().avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return fail(unreadableMovie(QStringLiteral("The recording's sound could not be decoded.")));
    // The stream's own layout; an unspecified one counts as the default for its channel count.
    AVChannelLayout inLayout{};
    if (par.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) ff().av_channel_layout_default(&inLayout, par.ch_layout.nb_channels);
    else ff().av_channel_layout_copy(&inLayout, &par.ch_layout);
    AVChannelLayout mono{};
    ff().av_channel_layout_default(&mono, 1);
    SwrContext* swr = nullptr;
    // The decoder's sample format is read only now because opening the decoder can set it.
    const int made = ff().swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_S16, sampleRate, &inLayout,
                                              decoder->sample_fmt, decoder->sample_rate, 0, nullptr);
    // The resampler keeps its own copies of both layouts.
    ff().av_channel_layout_uninit(&inLayout);
    ff().av_channel_layout_uninit(&mono);
    std::unique_ptr<SwrContext, ResamplerFreer> resampler(swr);
    if (made < 0 || !resampler || ff().swr_init(resampler.get()) < 0)
        return fail(unreadableMovie(QStringLiteral("The recording's sound could not be converted.")));

    const double base = av_q2d(stream->time_base);
    double start = 0;
    // Ticks to seconds: 96000 ticks of 1/48000 are 2.0.
    if (stream->start_time != AV_NOPTS_VALUE) start = double(stream->start_time) * base;
    // Makes the start relative to the movie's own: a stream at 2.0 in a movie that starts at 0.5
    // begins at 1.5.
    if (format->start_time != AV_NOPTS_VALUE) start -= double(format->start_time) / AV_TIME_BASE;
    std::optional<double> stated;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) stated = double(stream->duration) * base;
    else if (format->duration != AV_NOPTS_VALUE && format->duration > 0) stated = double(format->duration) / AV_TIME_BASE;
    // The track owns the descriptor from here, so `fail` must not be used after this point.
    return std::unique_ptr<MovieAudioTrack>(new FfmpegAudioTrack(fd, std::move(format), std::move(decoder),
                                                                 std::move(resampler), last, std::max(0.0, start), stated));
}

} // namespace tocka
