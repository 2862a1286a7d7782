/*
 * Decoding runs in one pass: packets from the file go to the codec, its frames go to a Converter,
 * and that appends mono samples at the engine's rate to a vector which becomes the SoundBuffer.
 * The Converter sets itself up from the first decoded frame and must be drained with finish() at
 * the end. Failures come back as text in the result, not as exceptions. If the stream breaks off
 * or changes format after some audio was converted, that audio is still returned as a success.
 */
#include "platform/linux/ffmpeg_decoder.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/linux/ffmpeg_library.h"

namespace tocka {

namespace {


// swr_free() wants the address of the pointer, so it gets the address of the local copy that
// unique_ptr passes in.
struct SwrFreer {
    void operator()(SwrContext* s) const { ff().swr_free(&s); }
};

std::string describe(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ff().av_strerror(code, text, sizeof text);
    return text;
}

DecodedSound failure(std::string why) { return {{}, std::move(why)}; }

// Checked on the file's header and again on the first decoded frame, since the two can differ. It
// also keeps zero out of the later divisions by rate and channel count.
bool absurd(int rate, int channels) {
    return rate <= 0 || rate > FfmpegDecoder::kHighestSampleRate || channels < 1 ||
           channels > FfmpegDecoder::kMostChannels;
}

// Resamples and averages decoded frames into the output until `limit` input frames were taken.
class Converter {
public:
    // `out` is held by reference and must outlive the converter. The limit counts input frames at
    // the file's rate, not output samples.
    Converter(std::int64_t limitFrames, std::vector<float>& out) : limit_(limitFrames), out_(out) {}

    bool full() const { return taken_ >= limit_; }
    const std::string& error() const { return error_; }

    // False when conversion must stop (an error, or the stream changed its format midway).
    bool add(const AVFrame& frame) {
        if (!swr_ && !setUp(frame)) return false;
        // The resampler is set up for one input format only. `error_` stays empty here, which is
        // how decode() tells this early end from a failure.
        if (frame.sample_rate != rate_ || frame.ch_layout.nb_channels != channels_ ||
            frame.format != format_)
            return false; // keep what was converted so far
        // The frame that crosses the limit is cut: at 44100 Hz the limit is 176400, so after 172
        // frames of 1024 samples (176128) only 272 more are taken.
        const std::int64_t take = std::min<std::int64_t>(frame.nb_samples, limit_ - taken_);
        // An empty frame is no error, and it must not reach the resampler.
        if (take <= 0) return true;
        taken_ += take;
        return convert(const_cast<const std::uint8_t**>(frame.extended_data), static_cast<int>(take));
    }

    // Drains what the resampler still holds.
    bool finish() { return !swr_ || convert(nullptr, 0); }

private:
    bool setUp(const AVFrame& frame) {
        rate_ = frame.sample_rate;
        channels_ = frame.ch_layout.nb_channels;
        format_ = frame.format;
        if (absurd(rate_, channels_)) {
            error_ = "unsupported sample rate or channel count";
            return false;
        }
        // Some files give only a channel count without saying which speaker is which; the usual
        // layout for that count is then assumed.
        AVChannelLayout in{};
        if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            ff().av_channel_layout_default(&in, channels_);
        else
            ff().av_channel_layout_copy(&in, &frame.ch_layout);
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        SwrContext* raw = nullptr;
        const int rc = ff().swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_FLT, kEngineSampleRate, &in,
                                           static_cast<AVSampleFormat>(format_), rate_, 0, nullptr);
        // The resampler has its own copy of the layout by now.
        ff().av_channel_layout_uninit(&in);
        swr_.reset(raw);
        if (rc < 0 || !swr_) {
            error_ = "cannot convert: " + describe(rc);
            return false;
        }
        // One output row with equal weights that add up to 1: stereo samples 0.8 and 0.2 become
        // 0.5 × 0.8 + 0.5 × 0.2 = 0.5. The matrix has to be set before swr_init(), otherwise it is
        // refused.
        std::vector<double> matrix(static_cast<std::size_t>(channels_), 1.0 / channels_);
        if (ff().swr_set_matrix(swr_.get(), matrix.data(), channels_) < 0 || ff().swr_init(swr_.get()) < 0) {
            error_ = "cannot convert";
            return false;
        }
        return true;
    }

    // Null input with zero frames flushes the resampler, which is how finish() uses it.
    bool convert(const std::uint8_t** in, int frames) {
        // This is an upper bound that includes samples the resampler still holds. The output grows
        // by that much and is then cut to what was really made.
        const int room = ff().swr_get_out_samples(swr_.get(), frames);
        if (room < 0) {
            error_ = "cannot convert";
            return false;
        }
        const std::size_t at = out_.size();
        out_.resize(at + static_cast<std::size_t>(room));
        std::uint8_t* dest = reinterpret_cast<std::uint8_t*>(out_.data() + at);
        const int made = ff().swr_convert(swr_.get(), &dest, room, in, frames);
        if (made < 0) {
            // Removes the unused room again, so the output ends with the last good sample.
            out_.resize(at);
            error_ = "cannot convert: " + describe(made);
            return false;
        }
        out_.resize(at + static_cast<std::size_t>(made));
        return true;
    }

    std::int64_t limit_;
    // Input frames handed to the resampler so far.
    std::int64_t taken_ = 0;
    std::vector<float>& out_;
    std::unique_ptr<SwrContext, SwrFreer> swr_;
    int rate_ = 0;
    int channels_ = 0;
    int format_ = -1;
    std::string error_;
};

} // namespace

DecodedSound FfmpegDecoder::decode(const std::string& path) {
    // Must come first: with an error set, the table's function pointers may be null.
    if (!ff().error.empty()) return failure(ff().error);
    // Only the plain local file: a name such as "concat:..." or "http://..." must never make
    // the demuxer reach for anything else.
    AVDictionary* options = nullptr;
    ff().av_dict_set(&options, "protocol_whitelist", "file", 0);
    const std::string url = "file:" + path;
    AVFormatContext* rawFormat = nullptr;
    int rc = ff().avformat_open_input(&rawFormat, url.c_str(), nullptr, &options);
    ff().av_dict_free(&options);
    if (rc < 0) return failure("cannot open: " + describe(rc));
    // Ownership is taken only now because a failed open leaves nothing to close.
    std::unique_ptr<AVFormatContext, FFmpegFormatCloser> format(rawFormat);

    if ((rc = ff().avformat_find_stream_info(format.get(), nullptr)) < 0)
        return failure("cannot read: " + describe(rc));
    const AVCodec* codec = nullptr;
    const int stream = ff().av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0 || !codec) return failure("no audio stream");
    const AVCodecParameters* params = format->streams[stream]->codecpar;
    const int fileRate = params->sample_rate;
    if (absurd(fileRate, params->ch_layout.nb_channels))
        return failure("unsupported sample rate or channel count");

    std::unique_ptr<AVCodecContext, FFmpegCodecFreer> decoder(ff().avcodec_alloc_context3(codec));
    if (!decoder) return failure("out of memory");
    if ((rc = ff().avcodec_parameters_to_context(decoder.get(), params)) < 0 ||
        (rc = ff().avcodec_open2(decoder.get(), codec, nullptr)) < 0)
        return failure("cannot decode: " + describe(rc));

    // At 44100 Hz this is 4 × 44100 = 176400 input frames.
    const auto limit = static_cast<std::int64_t>(kLongestSoundSeconds * fileRate);
    std::vector<float> samples;
    // For 44100 Hz: 176400 × 48000 / 44100 + 1024 = 193024 samples. The product needs 64 bits; at
    // 384000 Hz it is over 73 billion. A low estimate would only cost a reallocation.
    samples.reserve(static_cast<std::size_t>(limit * kEngineSampleRate / fileRate + kConverterHeadroomFrames));
    Converter converter(limit, samples);

    std::unique_ptr<AVPacket, FFmpegPacketFreer> packet(ff().av_packet_alloc());
    std::unique_ptr<AVFrame, FFmpegFrameFreer> frame(ff().av_frame_alloc());
    if (!packet || !frame) return failure("out of memory");

    // Hands the decoder's frames to the converter; false once decoding should end (the limit is
    // reached, the stream ended, or a frame could not be used).
    auto drain = [&]() -> bool {
        for (;;) {
            const int got = ff().avcodec_receive_frame(decoder.get(), frame.get());
            // The decoder wants another packet before it can give more frames.
            if (got == AVERROR(EAGAIN)) return true;
            if (got < 0) return false;
            const bool used = converter.add(*frame);
            ff().av_frame_unref(frame.get());
            if (!used || converter.full()) return false;
        }
    };
    for (bool more = true; more;) {
        if (ff().av_read_frame(format.get(), packet.get()) < 0) {
            // A null packet tells the decoder that no more input comes, so drain() also gets the
            // frames it was holding back.
            ff().avcodec_send_packet(decoder.get(), nullptr);
            drain();
            break;
        }
        if (packet->stream_index == stream) {
            int sent = ff().avcodec_send_packet(decoder.get(), packet.get());
            // The decoder is full and has not taken the packet. Once its frames are fetched, the
            // same packet is sent again; otherwise its sound would be lost.
            if (sent == AVERROR(EAGAIN)) {
                more = drain();
                if (more) sent = ff().avcodec_send_packet(decoder.get(), packet.get());
            }
            // A damaged packet is skipped; the decoder picks up again at the next one.
            if (more && sent < 0 && sent != AVERROR_INVALIDDATA) more = false;
            if (more) more = drain();
        }
        ff().av_packet_unref(packet.get());
    }
    // Has to precede finish(): a failed setup can leave a resampler that was never initialised.
    if (!converter.error().empty()) return failure(converter.error());
    if (!converter.finish()) return failure(converter.error());
    // Upholds the promise that a result without an error holds at least one frame.
    if (samples.empty()) return failure("no audio frames");
    return {SoundBuffer{std::move(samples)}, {}};
}

} // namespace tocka
