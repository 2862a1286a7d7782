// The exports of FfmpegMovieSource (see ffmpeg_movie_source.h): movies and GIFs written into a
// temp file beside the destination and renamed into place once complete.

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/export/gif_timing.h"
#include "core/foundation/atomic_file.h"
#include "platform/linux/ffmpeg_library.h"
#include "platform/linux/ffmpeg_movie_source.h"
#include "platform/linux/yuv420_picture.h"

namespace tocka {

namespace movie_export_ffmpeg {

// Audio times count in units of 1/48000 second, so a block's pts is the number of samples before
// it.
constexpr int kAudioRate = 48000;
// Video ticks per second. Common rates divide it evenly: 24 fps is 3750 ticks a picture, 25 is
// 3600, 30 is 3000 and 60 is 1500.
constexpr int kTicks = 90'000;
constexpr std::int64_t kAudioBitRate = 192'000;
// Set with fchmod, so the process umask does not narrow it.
constexpr mode_t kNewFileMode = 0644;

const FFmpegMovieLibrary& lib() { return FFmpegMovieLibrary::shared(); }

std::string ffError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // A negative result means FFmpeg has no text for the code, so the number itself is shown.
    if (lib().av_strerror(code, text, sizeof text) < 0) return "error " + std::to_string(code);
    return text;
}

// The file being written: a temp beside the destination, named the way AtomicFile names its
// temps (so its leftover sweep finds strays), removed unless it was put in place.
class TempOutput {
public:
    // The folder's descriptor is closed last because unlinkat still needs it. After a commit the
    // temp name no longer exists, so nothing is unlinked.
    ~TempOutput() {
        if (fd_ >= 0) ::close(fd_);
        if (!tempName_.empty() && !committed_) ::unlinkat(dirFd_, tempName_.c_str(), 0);
        if (dirFd_ >= 0) ::close(dirFd_);
    }

    // The reason in plain words, or empty.
    std::string create(const std::filesystem::path& destination) {
        // A bare "clip.mp4" has no parent path and means the current folder.
        folder_ = destination.parent_path().empty() ? std::filesystem::path(".") : destination.parent_path();
        name_ = destination.filename().string();
        // Kept open so that creating, renaming and removing all act on this same folder, even if
        // its path changes during a long export.
        dirFd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd_ < 0) return "the folder " + folder_.string() + " cannot be opened (" + std::strerror(errno) + ")";
        // Only a name that is already taken leads to another try; any other error ends the attempt
        // at once.
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            tempName_ = AtomicFile::temporaryName(name_);
            // O_EXCL refuses an existing name, so no other file is overwritten. Mode 0600 keeps
            // the unfinished file to its owner until commit sets the final mode.
            fd_ = ::openat(dirFd_, tempName_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd_ < 0 && errno != EEXIST) {
                const std::string why = std::strerror(errno);
                // Cleared so that the destructor does not unlink a name this object did not
                // create.
                tempName_.clear();
                return "cannot write in " + folder_.string() + " (" + why + ")";
            }
        }
        if (fd_ < 0) {
            tempName_.clear();
            return "cannot create a temporary file";
        }
        return {};
    }

    // The temp through its descriptor, for FFmpeg's file protocol (which may reopen it to move the
    // index to the front).
    std::string url() const { return "file:/proc/self/fd/" + std::to_string(fd_); }

    // Puts the file in place: over an older file (keeping its mode), or, with `keepExisting`, at
    // the first free numbered name. The final path, or the reason it could not be done.
    std::variant<std::filesystem::path, std::string> commit(bool keepExisting) {
        // Flushed before the rename, so that a crash afterwards cannot leave the final name on a
        // file whose data never reached the disk. FFmpeg writes through a descriptor of its own,
        // but fsync covers the file whichever descriptor wrote it.
        if (::fsync(fd_) != 0) return std::string("the file could not be flushed to disk (") + std::strerror(errno) + ")";
        struct stat st {};
        mode_t mode = kNewFileMode;
        // The old file's permission bits carry over: replacing a 0600 file gives a 0600 file. A
        // symbolic link is not followed and not a regular file, so it leaves the default mode, and
        // the rename replaces the link itself.
        if (!keepExisting && ::fstatat(dirFd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            mode = st.st_mode & 07777;
        ::fchmod(fd_, mode);
        if (!keepExisting) {
            // A rename within one folder is atomic: the name shows either the old file or the
            // complete new one.
            if (::renameat(dirFd_, tempName_.c_str(), dirFd_, name_.c_str()) != 0)
                return std::string("the file could not be put in place (") + std::strerror(errno) + ")";
            // From here the destructor must leave the file alone.
            committed_ = true;
            ::fsync(dirFd_);
            return folder_ / name_;
        }
        const std::filesystem::path base(name_);
        const std::string stem = base.stem().string(), ext = base.extension().string();
        // For "clip.mp4", n = 1 gives "clip.mp4" and n = 2 gives "clip 2.mp4".
        const std::variant<std::string, int> placed = AtomicFile::placeUnderFreeName(
            dirFd_, tempName_, [&](int n) { return n == 1 ? name_ : stem + " " + std::to_string(n) + ext; }, 999);
        // The int alternative carries an errno value, the string the name that was used.
        if (const int* err = std::get_if<int>(&placed)) {
            if (*err == EEXIST) return std::string("every name is taken");
            return std::string("the file could not be put in place (") + std::strerror(*err) + ")";
        }
        committed_ = true;
        ::fsync(dirFd_);
        return folder_ / std::get<std::string>(placed);
    }

private:
    std::filesystem::path folder_;
    std::string name_;
    // Empty when there is no temp file to remove.
    std::string tempName_;
    int dirFd_ = -1;
    int fd_ = -1;
    bool committed_ = false;
};

// The pictures of one pass over the range: the one on screen at each asked time.
class PictureCursor {
public:
    // Keeps a reference, so the reader must outlive the cursor and must not be moved by others
    // while it is in use.
    explicit PictureCursor(MovieDecoder& reader) : reader_(reader) {}
    // Must return true before at() is called, which uses current_ unchecked. One picture is read
    // ahead, since only the next one's time tells how long the current one stays.
    bool start(double t) {
        if (!reader_.seek(t)) return false;
        current_ = reader_.nextFrame();
        next_ = current_ ? reader_.nextFrame() : std::nullopt;
        return current_.has_value();
    }
    // The picture on screen at `t` (times only go forward).
    const QImage& at(double t) {
        // With pictures at 0, 0.03 and 0.1, asking for 0.05 gives the one at 0.03. The tiny slack
        // keeps rounding from missing a picture due exactly at `t`. After the last picture next_
        // is empty and the current one stays.
        while (next_ && next_->time <= t + 1e-9) {
            current_ = std::move(next_);
            next_ = reader_.nextFrame();
        }
        return current_->image;
    }

private:
    MovieDecoder& reader_;
    std::optional<MovieFrame> current_, next_;
};

// The output file and the packet its encoders share. Its methods return false on failure and leave
// the reason in `error`.
struct Muxer {
    AVFormatContext* out = nullptr;
    AVPacket* packet = lib().av_packet_alloc();
    std::string error;

    ~Muxer() {
        if (out) {
            // Freeing the context does not close the file, so that comes first. After a normal
            // finish pb is already null and this is skipped.
            if (out->pb) lib().avio_closep(&out->pb);
            lib().avformat_free_context(out);
        }
        lib().av_packet_free(&packet);
    }

    bool open(const char* format, const std::string& url) {
        int rc = lib().avformat_alloc_output_context2(&out, nullptr, format, url.c_str());
        if (rc < 0 || !out) return fail("no " + std::string(format) + " writer: " + ffError(rc));
        rc = lib().avio_open2(&out->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, nullptr);
        if (rc < 0) return fail(ffError(rc));
        return true;
    }
    bool fail(std::string why) {
        // The first reason is kept, since later failures often only follow from it.
        if (error.empty()) error = std::move(why);
        return false;
    }
    // Sends one frame (or the end) and writes what comes out.
    bool encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
        // A null `frame` means no more come. An encoder that was already told so answers
        // AVERROR_EOF, which is no failure here.
        int rc = lib().avcodec_send_frame(codec, frame);
        if (rc < 0 && rc != AVERROR_EOF) return fail("the encoder failed: " + ffError(rc));
        // One frame may give no packet, while the encoder holds pictures back to reorder them, or
        // several. Emptying it each time keeps it ready for the next frame.
        for (;;) {
            rc = lib().avcodec_receive_packet(codec, packet);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
            if (rc < 0) return fail("the encoder failed: " + ffError(rc));
            packet->stream_index = stream->index;
            // The muxer may have changed the stream's time base when the header was written. With
            // a base of 1/15360, 3000 ticks of 1/90000 become 512.
            lib().av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            // Orders the packets of both streams by time, holding some back until the other stream
            // catches up.
            rc = lib().av_interleaved_write_frame(out, packet);
            lib().av_packet_unref(packet);
            if (rc < 0) return fail(ffError(rc));
        }
    }
};

struct CodecFreer {
    void operator()(AVCodecContext* c) const { lib().avcodec_free_context(&c); }
};
using Codec = std::unique_ptr<AVCodecContext, CodecFreer>;
struct FrameFreer {
    void operator()(AVFrame* f) const { lib().av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
struct ScaleFreer {
    void operator()(SwsContext* s) const { lib().sws_freeContext(s); }
};
struct GraphFreer {
    void operator()(AVFilterGraph* g) const { lib().avfilter_graph_free(&g); }
};
using Graph = std::unique_ptr<AVFilterGraph, GraphFreer>;

// A job without a cancel flag is never cancelled.
bool cancelled(const MovieExportJob& job) { return job.cancel && job.cancel->load(); }
void report(const MovieExportJob& job, double fraction) {
    if (job.progress) job.progress->store(std::clamp(fraction, 0.0, 1.0));
}

// A frame over a QImage's pixels (not owned; FFmpeg copies what it keeps).
void wrapImage(AVFrame* f, const QImage& image) {
    // Blue first in memory, which is how a little-endian machine stores a 32-bit ARGB QImage. The
    // image must stay alive until the frame has been handed on.
    f->format = AV_PIX_FMT_BGRA;
    f->width = image.width();
    f->height = image.height();
    f->data[0] = const_cast<std::uint8_t*>(image.constBits());
    // Rows may be padded, so the stride comes from the image and not from its width.
    f->linesize[0] = int(image.bytesPerLine());
}

// A decoded picture already in the form movies are encoded in: 4:2:0, BT.709 (or unsaid), limited range.
bool isPlainYuv420(const AVFrame& f) {
    // An unsaid range counts as limited. Size is not looked at; the caller compares that.
    return f.format == AV_PIX_FMT_YUV420P && (f.colorspace == AVCOL_SPC_BT709 || f.colorspace == AVCOL_SPC_UNSPECIFIED) &&
           f.color_range != AVCOL_RANGE_JPEG;
}

// Only points into the frame, so the result is good as long as the frame keeps its buffers. A
// caller that draws into it makes the frame writable first.
Yuv420Planes planesOf(AVFrame& f) {
    Yuv420Planes planes;
    for (int p = 0; p < 3; ++p) planes.data[p] = f.data[p], planes.stride[p] = f.linesize[p];
    planes.width = f.width;
    planes.height = f.height;
    return planes;
}

// Decoded pictures of any form turned into BT.709 limited-range 4:2:0 of a given size, bicubic.
class YuvConverter {
public:
    // `out` gets buffers of that size when it has none or others.
    bool convert(const AVFrame& f, AVFrame& out, QSize size) {
        // All that the scaling context depends on. A recording whose pictures change size or
        // format midway gets a new context at that point.
        const std::tuple<int, int, int, int, int, int, int> key{f.width, f.height, f.format, int(f.colorspace),
                                                               int(f.color_range), size.width(), size.height()};
        if (!context_ || key_ != key) {
            context_.reset(lib().sws_getContext(f.width, f.height, AVPixelFormat(f.format), size.width(), size.height(),
                                                AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
            key_ = key;
            // With no context the next call tries again, even though the key already matches.
            if (!context_) return false;
            // Pictures marked with another colour space are read with libswscale's default
            // coefficients.
            const int from = f.colorspace == AVCOL_SPC_BT709 || f.colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_ITU709
                                                                                                    : SWS_CS_DEFAULT;
            // The 1 or 0 after the coefficients is full or limited range, and the output is
            // limited. Brightness 0 with contrast and saturation at 1 << 16, which is 1.0 in fixed
            // point, leaves the picture's levels alone.
            lib().sws_setColorspaceDetails(context_.get(), lib().sws_getCoefficients(from),
                                           f.color_range == AVCOL_RANGE_JPEG ? 1 : 0,
                                           lib().sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
        }
        if (out.width != size.width() || out.height != size.height() || out.format != AV_PIX_FMT_YUV420P || !out.data[0]) {
            // Unref also resets the frame's fields, so format, size and colour are set after it.
            lib().av_frame_unref(&out);
            out.format = AV_PIX_FMT_YUV420P;
            out.width = size.width();
            out.height = size.height();
            out.colorspace = AVCOL_SPC_BT709;
            out.color_range = AVCOL_RANGE_MPEG;
            if (lib().av_frame_get_buffer(&out, 0) < 0) return false;
        }
        // The encoder may still hold the buffer from the previous picture; this gives the frame a
        // fresh one in that case instead of overwriting it.
        if (lib().av_frame_make_writable(&out) < 0) return false;
        // sws_scale returns the number of rows written; fewer than the full height counts as
        // failure.
        return lib().sws_scale(context_.get(), f.data, f.linesize, 0, f.height, out.data, out.linesize) == size.height();
    }

private:
    std::unique_ptr<SwsContext, ScaleFreer> context_;
    std::tuple<int, int, int, int, int, int, int> key_{};
};

// The decoded pictures of one pass over the range: the one on screen at each asked time, held
// by reference.
class RawPictureCursor {
public:
    explicit RawPictureCursor(FfmpegRawPictures& reader) : reader_(reader) {}
    // After the reader's seek: its first picture is the one on screen at the start.
    bool start() {
        // Also false when a frame could not be allocated. The first picture's own time is dropped,
        // because it counts as on screen from the start whatever it says.
        if (!current_ || !next_ || !take(*current_)) return false;
        hasNext_ = take(*next_, &nextTime_);
        return true;
    }
    // The picture on screen at `t` (times only go forward).
    const AVFrame* at(double t) {
        while (hasNext_ && nextTime_ <= t + 1e-9) {
            // The two frames trade places, so a step moves references and copies no pixels. If no
            // further picture comes, the current one stays for all later times.
            std::swap(current_, next_);
            hasNext_ = take(*next_, &nextTime_);
        }
        return current_.get();
    }

private:
    // Fills `into` with a new reference to the reader's next picture. False means that the
    // pictures ended or that no reference could be made.
    bool take(AVFrame& into, double* time = nullptr) {
        double t = 0;
        const AVFrame* f = reader_.nextRawPicture(t);
        // av_frame_ref needs an empty destination, so the old reference goes first.
        lib().av_frame_unref(&into);
        if (!f || lib().av_frame_ref(&into, f) < 0) return false;
        if (time) *time = t;
        return true;
    }

    FfmpegRawPictures& reader_;
    FramePtr current_{lib().av_frame_alloc()};
    FramePtr next_{lib().av_frame_alloc()};
    double nextTime_ = 0;
    bool hasNext_ = false;
};

// Encodes the range as H.264, with AAC sound when `audio` is given, and returns nothing on
// success. The order is fixed: encoders are opened, streams described from them, the header
// written, then pictures and sound fed in turn, both encoders flushed and the trailer written.
// `url` names a file that already exists; putting it in place is up to the caller.
std::optional<ExportError> writeMovie(const MovieExportJob& job, const MovieInfo& info, MovieDecoder& video,
                                      MovieDecoder* audio, const std::string& url) {
    const double range = job.trimEnd - job.trimStart;
    // 4:2:0 stores colour at half size, so both sides must be even: 1281x721 becomes 1280x720. The
    // floor of 2 keeps a tiny size from becoming 0.
    const QSize render = job.outputSize.isValid() && !job.outputSize.isEmpty()
                             ? QSize(std::max(2, job.outputSize.width() & ~1), std::max(2, job.outputSize.height() & ~1))
                             : QSize(std::max(2, info.width & ~1), std::max(2, info.height & ~1));
    // A crop or an overlay makes pictures at the movie's rate; else each keeps its own time.
    const bool composed = bool(job.crop) || bool(job.overlay);
    // Stands in when the file states no rate.
    const double fps = info.frameRate > 0 ? info.frameRate : 30;

    Muxer mux;
    if (!mux.open(job.format == ExportFormat::mp4 ? "mp4" : "mov", url)) return ExportError::failed(mux.error);
    const AVCodec* h264 = lib().avcodec_find_encoder_by_name("libx264");
    if (!h264) return ExportError::failed("FFmpeg has no H.264 encoder (libx264)");
    Codec venc(lib().avcodec_alloc_context3(h264));
    AVCodecContext* v = venc.get();
    v->width = render.width();
    v->height = render.height();
    v->pix_fmt = AV_PIX_FMT_YUV420P;
    v->time_base = AVRational{1, kTicks};
    // Thousandths keep fractional rates: 29.97 becomes 29970/1000. The pictures' real times come
    // from their pts.
    v->framerate = AVRational{int(std::lround(fps * 1000)), 1000};
    v->color_primaries = AVCOL_PRI_BT709;
    v->color_trc = AVCOL_TRC_BT709;
    v->colorspace = AVCOL_SPC_BT709;
    v->color_range = AVCOL_RANGE_MPEG;
    // These containers keep the codec's parameters in the file header and not in the stream. The
    // flag takes effect only if set before the encoder is opened.
    if (mux.out->oformat->flags & AVFMT_GLOBALHEADER) v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    lib().av_dict_set(&options, "preset", "medium", 0);
    lib().av_dict_set(&options, "crf", std::to_string(FfmpegMovieSource::kCrf).c_str(), 0);
    int rc = lib().avcodec_open2(v, h264, &options);
    // This also nulls the pointer, so the dictionary starts empty for the muxer's options further
    // down.
    lib().av_dict_free(&options);
    if (rc < 0) return ExportError::failed("the video encoder could not start: " + ffError(rc));
    AVStream* vs = lib().avformat_new_stream(mux.out, nullptr);
    if (!vs) return ExportError::failed("out of memory");
    vs->time_base = v->time_base;
    vs->avg_frame_rate = v->framerate;
    // Copied after opening, because the encoder's header data exists only then.
    lib().avcodec_parameters_from_context(vs->codecpar, v);

    Codec aenc;
    AVStream* as = nullptr;
    if (audio) {
        const AVCodec* aac = lib().avcodec_find_encoder_by_name("aac");
        if (!aac) return ExportError::failed("FFmpeg has no AAC encoder");
        aenc.reset(lib().avcodec_alloc_context3(aac));
        AVCodecContext* a = aenc.get();
        // Planar floats: left and right lie in separate buffers, which is why the mixed samples
        // are split further down.
        a->sample_fmt = AV_SAMPLE_FMT_FLTP;
        a->sample_rate = kAudioRate;
        lib().av_channel_layout_default(&a->ch_layout, 2);
        a->bit_rate = kAudioBitRate;
        a->time_base = AVRational{1, kAudioRate};
        if (mux.out->oformat->flags & AVFMT_GLOBALHEADER) a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        rc = lib().avcodec_open2(a, aac, nullptr);
        if (rc < 0) return ExportError::failed("the audio encoder could not start: " + ffError(rc));
        as = lib().avformat_new_stream(mux.out, nullptr);
        if (!as) return ExportError::failed("out of memory");
        as->time_base = a->time_base;
        lib().avcodec_parameters_from_context(as->codecpar, a);
    }

    // "faststart" moves the index to the front once the trailer is written, for which FFmpeg
    // reopens the file by its url. "write_colr" stores the BT.709 marks in the container.
    lib().av_dict_set(&options, "movflags", "+faststart+write_colr", 0);
    rc = lib().avformat_write_header(mux.out, &options);
    lib().av_dict_free(&options);
    if (rc < 0) return ExportError::failed(ffError(rc));

    // The one frame that cropped, scaled, converted or overlaid pictures are drawn into, reused
    // for each.
    FramePtr yuv(lib().av_frame_alloc());
    yuv->format = AV_PIX_FMT_YUV420P;
    yuv->width = render.width();
    yuv->height = render.height();
    yuv->color_primaries = AVCOL_PRI_BT709;
    yuv->color_trc = AVCOL_TRC_BT709;
    yuv->colorspace = AVCOL_SPC_BT709;
    yuv->color_range = AVCOL_RANGE_MPEG;
    if (lib().av_frame_get_buffer(yuv.get(), 0) < 0) return ExportError::failed("out of memory");
    // Audio: the mixed tracks from the start of the range, exactly as many samples as it lasts.
    const std::int64_t totalSamples = std::llround(range * kAudioRate);
    std::int64_t samplesWritten = 0;
    FramePtr aframe;
    std::vector<float> mixed;
    if (aenc) {
        aframe.reset(lib().av_frame_alloc());
        if (!audio->seek(job.trimStart)) return ExportError::failed("the sound could not be read");
        // Left and right alternate, hence twice the frame size: 1024 samples need 2048 floats. A
        // frame size of 0 means that the encoder takes any length, and 1024 is used.
        mixed.resize(std::size_t(aenc->frame_size > 0 ? aenc->frame_size : 1024) * 2);
    }
    // Sends whole blocks until `seconds` of the range is covered, so it can run past by part of a
    // block: 1.0 second asks for 48000 samples and gets 47 blocks of 1024, or 48128. The total
    // caps it, and a call for a time already covered does nothing.
    auto sendAudioUntil = [&](double seconds) -> bool {
        if (!aenc) return true;
        const std::int64_t until = std::min<std::int64_t>(totalSamples, std::llround(seconds * kAudioRate));
        const int block = int(mixed.size() / 2);
        while (samplesWritten < until) {
            // Only the last block may be short: of 120000 samples, 117 full blocks leave 192.
            const int n = int(std::min<std::int64_t>(block, totalSamples - samplesWritten));
            const int got = audio->readAudio(mixed.data(), n);
            std::fill(mixed.begin() + 2 * got, mixed.begin() + 2 * n, 0.0f); // the tracks ended: silence
            AVFrame* f = aframe.get();
            // A new buffer for each block, since the encoder may still hold the last one.
            lib().av_frame_unref(f);
            f->format = AV_SAMPLE_FMT_FLTP;
            f->sample_rate = kAudioRate;
            f->nb_samples = n;
            lib().av_channel_layout_default(&f->ch_layout, 2);
            if (lib().av_frame_get_buffer(f, 0) < 0) return mux.fail("out of memory");
            auto* left = reinterpret_cast<float*>(f->data[0]);
            auto* right = reinterpret_cast<float*>(f->data[1]);
            for (int i = 0; i < n; ++i) {
                left[i] = mixed[std::size_t(2 * i)];
                right[i] = mixed[std::size_t(2 * i + 1)];
            }
            f->pts = samplesWritten;
            samplesWritten += n;
            if (!mux.encode(aenc.get(), as, f)) return false;
        }
        return true;
    };

    if (!video.seek(job.trimStart)) return ExportError::failed("the recording could not be read");
    // Pictures go from the decoder to the encoder in YUV, never through RGB: converted (or
    // scaled) only when their form or size differs from the movie's, cropped by scaling the
    // shown part, with an overlay blended in only where it covers them.
    auto* raw = dynamic_cast<FfmpegRawPictures*>(&video);
    if (!raw) return ExportError::failed("the recording could not be read");
    // toRender goes straight to the output size. toPlain keeps the source's size, for crops, where
    // scaleArea does the scaling.
    YuvConverter toRender, toPlain;
    FramePtr plain(lib().av_frame_alloc()); // a source not in the movie's form, converted at its own size
    FramePtr passed(lib().av_frame_alloc());
    // Encodes one picture at `pts` ticks; `t` is the same moment in the recording's time, for the
    // crop and the overlay. A picture that needs no change skips `yuv` altogether.
    auto sendPicture = [&](const AVFrame& f, std::int64_t pts, double t) -> bool {
        const std::optional<ExportOverlay::Placed> placed = job.overlay ? job.overlay->image(t, render) : std::nullopt;
        const bool asEncoded = isPlainYuv420(f) && f.width == render.width() && f.height == render.height();
        if (!job.crop && asEncoded && !placed) {
            // Handed on as decoded (the encoder copies what it keeps).
            lib().av_frame_unref(passed.get());
            if (lib().av_frame_ref(passed.get(), &f) < 0) return mux.fail("out of memory");
            // Cleared because the encoder takes a set type as a demand: the recording's key frames
            // would be forced on the new movie.
            passed->pict_type = AV_PICTURE_TYPE_NONE;
            passed->pts = pts;
            return mux.encode(v, vs, passed.get());
        }
        // The encoder may still hold this buffer from the picture before.
        if (lib().av_frame_make_writable(yuv.get()) < 0) return mux.fail("out of memory");
        if (job.crop) {
            const AVFrame* from = &f;
            if (!isPlainYuv420(f)) {
                if (!toPlain.convert(f, *plain, QSize(f.width, f.height))) return mux.fail("the picture could not be converted");
                from = plain.get();
            }
            Yuv420ConstPlanes source;
            for (int p = 0; p < 3; ++p) source.data[p] = from->data[p], source.stride[p] = from->linesize[p];
            source.width = from->width;
            source.height = from->height;
            Yuv420Planes target = planesOf(*yuv);
            // The area is worked out in the source's pixels and scaled to fill the whole output
            // picture.
            yuv420::scaleArea(source, MovieSource::cropArea(job.crop(t), QSizeF(from->width, from->height)), target);
        } else if (asEncoded) {
            // Reached only with an overlay: the picture already fits, but it needs a copy to draw
            // on.
            if (lib().av_frame_copy(yuv.get(), &f) < 0) return mux.fail("the picture could not be converted");
        } else if (!toRender.convert(f, *yuv, render)) {
            return mux.fail("the picture could not be converted");
        }
        if (placed) {
            Yuv420Planes target = planesOf(*yuv);
            // Comes after scaling and cropping, since the overlay was made for the output size and
            // must not be zoomed along.
            yuv420::blendPremultiplied(target, placed->image, placed->topLeft);
        }
        yuv->pts = pts;
        return mux.encode(v, vs, yuv.get());
    };
    if (!composed) {
        // Each picture at its own time; the first is the one on screen at the start.
        FramePtr last(lib().av_frame_alloc());
        // Below any real pts, so a first picture at 0 passes the check for rising times.
        std::int64_t lastPts = -1;
        bool first = true;
        double time = 0;
        while (const AVFrame* frame = raw->nextRawPicture(time)) {
            if (cancelled(job)) return ExportError::cancelled();
            // The first picture may have appeared before the range began, which would give a
            // negative pts; it counts from the start of the range instead.
            const double t = first ? job.trimStart : time;
            first = false;
            // The end of the range itself is not included.
            if (t >= job.trimEnd) break;
            const std::int64_t pts = std::llround((t - job.trimStart) * kTicks);
            // Encoders need rising times, so a picture that lands on the same tick as the last, or
            // before it, is dropped.
            if (pts <= lastPts) continue;
            // The sound runs about a second ahead of the pictures, so the muxer has both to
            // interleave and need not hold much back.
            if (!sendPicture(*frame, pts, t) || !sendAudioUntil(t - job.trimStart + 1.0))
                return ExportError::failed(mux.error);
            lastPts = pts;
            // Keeps the latest picture by reference, to be shown once more after the loop.
            lib().av_frame_unref(last.get());
            if (lib().av_frame_ref(last.get(), frame) < 0) return ExportError::failed("out of memory");
            report(job, (t - job.trimStart) / range);
        }
        if (lastPts < 0) return ExportError::failed("the recording has no pictures in that range");
        // The last picture stays until the end of the range.
        const std::int64_t endPts = std::llround((range - 1.0 / fps) * kTicks);
        if (endPts > lastPts && !sendPicture(*last, endPts, job.trimStart + double(endPts) / kTicks))
            return ExportError::failed(mux.error);
    } else {
        RawPictureCursor pictures(*raw);
        if (!pictures.start()) return ExportError::failed("the recording has no pictures in that range");
        // 2 seconds at 30 fps are 60 pictures. The slack keeps a product such as 60.0000000001
        // from rounding up to 61, and even the shortest range gets one.
        const std::int64_t count = std::max<std::int64_t>(1, std::int64_t(std::ceil(range * fps - 1e-9)));
        for (std::int64_t k = 0; k < count; ++k) {
            if (cancelled(job)) return ExportError::cancelled();
            // Worked out from `k` each time and not summed up, so rounding errors do not grow over
            // a long movie.
            const double t = job.trimStart + double(k) / fps;
            const AVFrame* picture = pictures.at(t);
            if (!picture) return ExportError::failed("out of memory");
            // At 29.97 fps picture 1 lands on tick 3003.
            if (!sendPicture(*picture, std::llround(double(k) * kTicks / fps), t) || !sendAudioUntil(double(k) / fps + 1.0))
                return ExportError::failed(mux.error);
            report(job, double(k + 1) / double(count));
        }
    }
    if (cancelled(job)) return ExportError::cancelled();
    // A null frame flushes the video encoder's held pictures. The rest of the sound follows, where
    // `range + 1` simply means all of it, and then the audio encoder is flushed; no packet may
    // come after the trailer.
    if (!mux.encode(v, vs, nullptr) || !sendAudioUntil(range + 1) || (aenc && !mux.encode(aenc.get(), as, nullptr)))
        return ExportError::failed(mux.error);
    rc = lib().av_write_trailer(mux.out);
    if (rc < 0) return ExportError::failed(ffError(rc));
    // Writes are buffered, so an earlier failure such as a full disk may show only here.
    if (mux.out->pb->error < 0) return ExportError::failed(ffError(mux.out->pb->error));
    // Closing flushes the last bytes and can fail too. It also nulls pb, so that the Muxer's
    // destructor does not close it again.
    rc = lib().avio_closep(&mux.out->pb);
    if (rc < 0) return ExportError::failed(ffError(rc));
    return std::nullopt;
}

// A filter of `graph` made from its name and arguments.
AVFilterContext* makeFilter(AVFilterGraph* graph, const char* filter, const char* name, const std::string& args) {
    // Null on failure. The filter belongs to the graph and goes with it, so callers never free it.
    AVFilterContext* context = nullptr;
    const AVFilter* f = lib().avfilter_get_by_name(filter);
    if (!f || lib().avfilter_graph_create_filter(&context, f, name, args.empty() ? nullptr : args.c_str(), nullptr,
                                                 graph) < 0)
        return nullptr;
    return context;
}

// Tells a buffer source no more frames come; a refusal shows up as a missing frame at its end.
void endOfFrames(AVFilterContext* source) {
    if (lib().av_buffersrc_add_frame_flags(source, nullptr, 0) < 0) return;
}

std::string bufferArgs(QSize size) {
    // The time base is hundredths of a second, the unit of GIF delays. The size must be that of
    // the frames sent in.
    return "video_size=" + std::to_string(size.width()) + "x" + std::to_string(size.height()) +
           ":pix_fmt=" + std::to_string(int(AV_PIX_FMT_BGRA)) + ":time_base=1/100:pixel_aspect=1/1";
}

// Goes over the range twice, because the palette must be known before the first picture can be
// mapped onto it. `frames` must not be empty: its last delay is used. The progress shows each pass
// as one half.
std::optional<ExportError> writeGif(const MovieExportJob& job, const MovieInfo& info, MovieDecoder& video,
                                    const std::vector<GIFTiming::Frame>& frames, const std::string& url) {
    const GIFTiming::Size gif = GIFTiming::size(info.width, info.height, job.gifMaxWidth);
    const QSize size(gif.width, gif.height);
    if (size.isEmpty()) return ExportError::failed("nothing to export");
    const std::size_t count = frames.size();
    std::vector<std::int64_t> pts(count);
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Times are running sums of the rounded delays: 0.03, 0.04 and 0.03 seconds give 0, 3 and
        // 7.
        pts[i] = sum;
        sum += std::llround(frames[i].delay * 100);
    }
    // Both passes take their pictures from here, so the palette is built from the very pictures it
    // is used on. Frame times count from the start of the range.
    auto picture = [&](PictureCursor& cursor, std::size_t i) {
        const double t = job.trimStart + frames[i].time;
        return MovieSource::compositeFrame(cursor.at(t), job.crop ? job.crop(t) : ZoomState::Rect{}, size);
    };
    FramePtr in(lib().av_frame_alloc());
    FramePtr out(lib().av_frame_alloc());

    // Pass 1: the palette of the whole range.
    Graph first(lib().avfilter_graph_alloc());
    AVFilterContext* src = makeFilter(first.get(), "buffer", "in", bufferArgs(size));
    AVFilterContext* gen = makeFilter(first.get(), "palettegen", "palettegen", "stats_mode=full");
    AVFilterContext* sink = makeFilter(first.get(), "buffersink", "out", {});
    // The links must be in place before the graph is configured, which settles formats and sizes.
    if (!src || !gen || !sink || lib().avfilter_link(src, 0, gen, 0) < 0 || lib().avfilter_link(gen, 0, sink, 0) < 0 ||
        lib().avfilter_graph_config(first.get(), nullptr) < 0)
        return ExportError::failed("the GIF palette could not be made");
    {
        PictureCursor cursor(video);
        if (!cursor.start(job.trimStart)) return ExportError::failed("the recording has no pictures in that range");
        for (std::size_t i = 0; i < count; ++i) {
            if (cancelled(job)) return ExportError::cancelled();
            const QImage image = picture(cursor, i);
            // The frame only borrows the image's pixels and holds no counted buffer, so the filter
            // source makes its own copy and `image` may go at the end of the turn.
            wrapImage(in.get(), image);
            in->pts = pts[i];
            if (lib().av_buffersrc_add_frame_flags(src, in.get(), 0) < 0)
                return ExportError::failed("the GIF palette could not be made");
            lib().av_frame_unref(in.get());
            if (i % 5 == 0) report(job, 0.5 * double(i) / double(count));
        }
    }
    // palettegen gives out its palette only once its input has ended, so this must come before the
    // sink is asked.
    endOfFrames(src);
    FramePtr palette(lib().av_frame_alloc());
    if (lib().av_buffersink_get_frame(sink, palette.get()) < 0) return ExportError::failed("the GIF palette could not be made");

    // Pass 2: every frame mapped onto it and written.
    Graph second(lib().avfilter_graph_alloc());
    AVFilterContext* frameSrc = makeFilter(second.get(), "buffer", "in", bufferArgs(size));
    AVFilterContext* paletteSrc = makeFilter(second.get(), "buffer", "palette", bufferArgs(QSize(palette->width, palette->height)));
    AVFilterContext* use = makeFilter(second.get(), "paletteuse", "paletteuse", {});
    AVFilterContext* sink2 = makeFilter(second.get(), "buffersink", "out", {});
    // paletteuse takes the pictures on input 0 and the palette on input 1.
    if (!frameSrc || !paletteSrc || !use || !sink2 || lib().avfilter_link(frameSrc, 0, use, 0) < 0 ||
        lib().avfilter_link(paletteSrc, 0, use, 1) < 0 || lib().avfilter_link(use, 0, sink2, 0) < 0 ||
        lib().avfilter_graph_config(second.get(), nullptr) < 0)
        return ExportError::failed("the GIF palette could not be used");
    // At time 0 it is there for the first picture. Once its input has ended, the filter keeps
    // using it for all the others.
    palette->pts = 0;
    if (lib().av_buffersrc_add_frame_flags(paletteSrc, palette.get(), 0) < 0)
        return ExportError::failed("the GIF palette could not be used");
    endOfFrames(paletteSrc);

    Muxer mux;
    if (!mux.open("gif", url)) return ExportError::failed("could not create the GIF file");
    const AVCodec* gifCodec = lib().avcodec_find_encoder_by_name("gif");
    if (!gifCodec) return ExportError::failed("FFmpeg has no GIF encoder");
    Codec enc(lib().avcodec_alloc_context3(gifCodec));
    enc->width = size.width();
    enc->height = size.height();
    // Matches what paletteuse puts out: one byte a pixel, with the palette beside it.
    enc->pix_fmt = AV_PIX_FMT_PAL8;
    enc->time_base = AVRational{1, 100};
    int rc = lib().avcodec_open2(enc.get(), gifCodec, nullptr);
    if (rc < 0) return ExportError::failed("could not create the GIF file");
    AVStream* stream = lib().avformat_new_stream(mux.out, nullptr);
    if (!stream) return ExportError::failed("out of memory");
    stream->time_base = enc->time_base;
    lib().avcodec_parameters_from_context(stream->codecpar, enc.get());
    AVDictionary* options = nullptr;
    // 0 repeats the GIF forever.
    lib().av_dict_set(&options, "loop", "0", 0);
    // A frame's delay normally follows from the time of the next one; the last has none, so its
    // delay is given here, in hundredths: 0.5 seconds is 50.
    lib().av_dict_set(&options, "final_delay", std::to_string(std::llround(frames.back().delay * 100)).c_str(), 0);
    rc = lib().avformat_write_header(mux.out, &options);
    lib().av_dict_free(&options);
    if (rc < 0) return ExportError::failed("could not create the GIF file");

    // Encodes each picture the filter graph has finished. EAGAIN only means that it wants more
    // input, so it counts as success.
    auto drain = [&]() -> bool {
        for (;;) {
            rc = lib().av_buffersink_get_frame(sink2, out.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
            if (rc < 0) return mux.fail(ffError(rc));
            out->pict_type = AV_PICTURE_TYPE_NONE;
            const bool ok = mux.encode(enc.get(), stream, out.get());
            lib().av_frame_unref(out.get());
            if (!ok) return false;
        }
    };
    {
        // A new cursor seeks the same decoder back to the start of the range.
        PictureCursor cursor(video);
        if (!cursor.start(job.trimStart)) return ExportError::failed("the recording has no pictures in that range");
        for (std::size_t i = 0; i < count; ++i) {
            if (cancelled(job)) return ExportError::cancelled();
            const QImage image = picture(cursor, i);
            wrapImage(in.get(), image);
            in->pts = pts[i];
            if (lib().av_buffersrc_add_frame_flags(frameSrc, in.get(), 0) < 0) return ExportError::failed("could not write the GIF");
            lib().av_frame_unref(in.get());
            // Emptied after each picture, so finished ones do not pile up in memory.
            if (!drain()) return ExportError::failed("could not write the GIF: " + mux.error);
            if (i % 5 == 0) report(job, 0.5 + 0.5 * double(i) / double(count));
        }
    }
    endOfFrames(frameSrc);
    // The graph may still hold pictures after its input ends, so it is drained before the encoder
    // is flushed.
    if (!drain() || !mux.encode(enc.get(), stream, nullptr)) return ExportError::failed("could not write the GIF: " + mux.error);
    // The close runs only if the earlier steps succeed; otherwise the Muxer's destructor does it.
    if (lib().av_write_trailer(mux.out) < 0 || mux.out->pb->error < 0 || lib().avio_closep(&mux.out->pb) < 0)
        return ExportError::failed("could not write the GIF");
    return std::nullopt;
}

bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat sa {}, sb {};
    // Device and inode identify a file however its path is spelled, and through links too. A
    // destination that does not exist yet fails stat and so is not the same.
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace movie_export_ffmpeg

// Checks the job, opens the decoders, writes to a temp file and puts that in place as the last
// step. A failure or a cancel before then leaves an older file at the destination as it was.
MovieExportResult FfmpegMovieSource::exportMovie(const MovieExportJob& job) {
    using namespace movie_export_ffmpeg;
    if (!lib().error.empty()) return ExportError::failed(lib().error);
    // Putting the export in place could otherwise replace the recording it was made from.
    if (sameFile(job.source, job.destination))
        return ExportError::failed("that is the recording itself; choose another name");
    // A GIF is composed from QImages, while writeMovie works on raw pictures and fails without
    // them.
    auto opened = job.format == ExportFormat::gif ? open(job.source, {true, false, {}}) : openRaw(job.source);
    if (auto* why = std::get_if<std::string>(&opened)) return ExportError::failed(*why);
    std::unique_ptr<MovieDecoder> video = std::move(std::get<std::unique_ptr<MovieDecoder>>(opened));
    const MovieInfo info = video->info();
    if (!info.hasVideo()) return ExportError::noVideo();
    // Written as a negation so that a NaN, for which each comparison is false, is refused too.
    if (!(job.trimEnd - job.trimStart > 0.000001)) return ExportError::failed("nothing to export");

    std::vector<GIFTiming::Frame> frames;
    if (job.format == ExportFormat::gif) {
        // A movie that claims an absurd length (a damaged file) never makes a list of billions.
        if ((job.trimEnd - job.trimStart) * std::min(double(job.gifFPS), GIFTiming::kMaxFramesPerSecond) > 1e7)
            return ExportError::failed("the range is too long for a GIF");
        frames = GIFTiming::frames(job.trimEnd - job.trimStart, job.gifFPS);
        if (frames.empty()) return ExportError::failed("nothing to export");
    }
    std::unique_ptr<MovieDecoder> audio;
    if (job.format != ExportFormat::gif && info.audioTracks > 0) {
        // A decoder of its own, so that sound and pictures can be read at different positions. If
        // it cannot be opened, `audio` stays null and the movie is written without sound.
        auto sound = open(job.source, {false, true, {}});
        if (auto* reader = std::get_if<std::unique_ptr<MovieDecoder>>(&sound)) audio = std::move(*reader);
    }

    // Any return between here and a successful commit removes the temp file through the
    // destructor.
    TempOutput temp;
    if (std::string why = temp.create(job.destination); !why.empty()) return ExportError::failed(why);
    std::optional<ExportError> error =
        job.format == ExportFormat::gif ? writeGif(job, info, *video, frames, temp.url())
                                        : writeMovie(job, info, *video, audio.get(), temp.url());
    if (error) return *error;
    // The last look at the cancel flag; from the commit on, the export counts as done.
    if (cancelled(job)) return ExportError::cancelled();
    auto placed = temp.commit(job.keepExisting);
    if (auto* why = std::get_if<std::string>(&placed)) return ExportError::failed(*why);
    // Only now is it complete: the file has its final name.
    report(job, 1.0);
    return std::get<std::filesystem::path>(placed);
}

} // namespace tocka
