#pragma once
// FFmpeg, loaded when the first sound is decoded rather than when tocka starts. Linked
// directly, FFmpeg and the codec libraries it pulls in cost every launch of tocka about 30 ms
// (a later launch that only hands its links to the running instance among them), so the decoder
// reaches the few functions it uses through this table, filled once from the libraries of the
// FFmpeg version tocka was built against.

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace tocka {

struct FFmpegLibrary {
#define TOCKA_FFMPEG_FUNCTIONS(X)                                                                               \
    X(av_strerror) X(av_dict_set) X(av_dict_free) X(av_find_best_stream) X(av_read_frame) X(av_packet_alloc)      \
    X(av_packet_free) X(av_packet_unref) X(av_frame_alloc) X(av_frame_free) X(av_frame_unref)                     \
    X(av_channel_layout_default) X(av_channel_layout_copy) X(av_channel_layout_uninit) X(avformat_open_input)   \
    X(avformat_find_stream_info) X(avformat_close_input) X(avformat_alloc_context) X(avcodec_alloc_context3)      \
    X(avcodec_free_context)                                                                                     \
    X(avcodec_parameters_to_context) X(avcodec_open2) X(avcodec_send_packet) X(avcodec_receive_frame)            \
    X(swr_alloc_set_opts2) X(swr_set_matrix) X(swr_init) X(swr_free) X(swr_get_out_samples) X(swr_convert)
#define TOCKA_FFMPEG_MEMBER(name) decltype(&::name) name = nullptr;
    TOCKA_FFMPEG_FUNCTIONS(TOCKA_FFMPEG_MEMBER)
#undef TOCKA_FFMPEG_MEMBER

    // Empty when every function was found; else what was missing.
    std::string error;

    // The one table of the process, loaded on first use (thread-safe); check `error`.
    static const FFmpegLibrary& shared();
};

// The encoding side (movie writing), a table of its own: it also loads libswscale, and only
// when the first movie is written, so the sound decoder's start stays as cheap as it was.
struct FFmpegEncoderLibrary {
#define TOCKA_FFMPEG_ENCODER_FUNCTIONS(X)                                                                       \
    X(av_strerror) X(av_dict_set) X(av_dict_free) X(av_opt_set) X(av_malloc) X(av_free) X(av_packet_alloc)      \
    X(av_packet_free) X(av_packet_unref) X(av_packet_rescale_ts) X(av_frame_alloc) X(av_frame_free)             \
    X(av_frame_get_buffer) X(av_frame_make_writable) X(av_channel_layout_default) X(av_channel_layout_copy)     \
    X(avcodec_find_encoder_by_name) X(avcodec_alloc_context3) X(avcodec_free_context) X(avcodec_open2)           \
    X(avcodec_send_frame) X(avcodec_receive_packet) X(avcodec_parameters_from_context)                          \
    X(avformat_alloc_output_context2) X(avformat_new_stream) X(avformat_write_header)                          \
    X(av_interleaved_write_frame) X(av_write_trailer) X(avformat_free_context) X(avio_alloc_context)            \
    X(avio_context_free) X(avio_flush) X(sws_getContext) X(sws_freeContext) X(sws_scale)                       \
    X(sws_setColorspaceDetails) X(sws_getCoefficients) X(av_log_set_level)
#define TOCKA_FFMPEG_MEMBER(name) decltype(&::name) name = nullptr;
    TOCKA_FFMPEG_ENCODER_FUNCTIONS(TOCKA_FFMPEG_MEMBER)
#undef TOCKA_FFMPEG_MEMBER

    // Empty when every function was found; else what was missing.
    std::string error;

    // The one table of the process, loaded on first use (thread-safe); check `error`.
    static const FFmpegEncoderLibrary& shared();
};

// The camera side: capture devices (libavdevice) decoded and converted to RGB, loaded when the
// first camera opens.
struct FFmpegCameraLibrary {
#define TOCKA_FFMPEG_CAMERA_FUNCTIONS(X)                                                                        \
    X(avdevice_register_all) X(av_find_input_format) X(avformat_alloc_context) X(avformat_open_input)           \
    X(avformat_find_stream_info) X(avformat_close_input) X(av_find_best_stream) X(avcodec_find_decoder)          \
    X(avcodec_alloc_context3) X(avcodec_free_context) X(avcodec_parameters_to_context) X(avcodec_open2)          \
    X(avcodec_send_packet) X(avcodec_receive_frame) X(av_packet_alloc) X(av_packet_free) X(av_packet_unref)      \
    X(av_read_frame) X(av_frame_alloc) X(av_frame_free) X(av_dict_set) X(av_dict_free) X(sws_getCachedContext)   \
    X(sws_scale) X(sws_freeContext) X(av_log_set_level) X(av_strerror)
#define TOCKA_FFMPEG_MEMBER(name) decltype(&::name) name = nullptr;
    TOCKA_FFMPEG_CAMERA_FUNCTIONS(TOCKA_FFMPEG_MEMBER)
#undef TOCKA_FFMPEG_MEMBER

    // Empty when every function was found; else what was missing.
    std::string error;

    // The one table of the process, loaded on first use (thread-safe); check `error`. The
    // capture devices are registered once it is loaded.
    static const FFmpegCameraLibrary& shared();
};

// Movies read picture by picture and exported (the preview's player and the exports), with
// libavfilter for the GIF palette: a table of its own, loaded when the first movie is opened for
// it, so nothing of it costs a launch.
struct FFmpegMovieLibrary {
#define TOCKA_FFMPEG_MOVIE_FUNCTIONS(X)                                                                         \
    X(av_strerror) X(av_dict_set) X(av_dict_free) X(av_opt_set) X(av_opt_set_int) X(av_opt_set_bin)              \
    X(av_log_set_level) X(av_frame_alloc) X(av_frame_free) X(av_frame_unref) X(av_frame_ref)                     \
    X(av_frame_get_buffer) X(av_frame_make_writable) X(av_frame_copy) X(av_channel_layout_default)               \
    X(av_channel_layout_uninit)                                                                                  \
    X(av_packet_alloc) X(av_packet_free) X(av_packet_unref) X(av_packet_rescale_ts)                              \
    X(avformat_alloc_context) X(avformat_open_input) X(avformat_find_stream_info) X(avformat_close_input)        \
    X(av_find_best_stream) X(av_read_frame) X(av_seek_frame) X(avformat_alloc_output_context2)                   \
    X(av_index_search_timestamp) X(avformat_index_get_entry)                                                     \
    X(avformat_new_stream) X(avformat_write_header) X(av_interleaved_write_frame) X(av_write_trailer)           \
    X(avformat_free_context) X(avio_open2) X(avio_closep)                                                        \
    X(avcodec_find_decoder) X(avcodec_find_encoder_by_name) X(avcodec_alloc_context3) X(avcodec_free_context)    \
    X(avcodec_parameters_to_context) X(avcodec_parameters_from_context) X(avcodec_open2) X(avcodec_send_packet)  \
    X(avcodec_receive_frame) X(avcodec_send_frame) X(avcodec_receive_packet) X(avcodec_flush_buffers)            \
    X(swr_alloc_set_opts2) X(swr_init) X(swr_free) X(swr_convert) X(swr_get_out_samples)                         \
    X(sws_getContext) X(sws_freeContext) X(sws_scale) X(sws_setColorspaceDetails) X(sws_getCoefficients)        \
    X(avfilter_get_by_name) X(avfilter_graph_alloc) X(avfilter_graph_free) X(avfilter_graph_create_filter)       \
    X(avfilter_link) X(avfilter_graph_config) X(av_buffersrc_add_frame_flags) X(av_buffersink_get_frame)
#define TOCKA_FFMPEG_MEMBER(name) decltype(&::name) name = nullptr;
    TOCKA_FFMPEG_MOVIE_FUNCTIONS(TOCKA_FFMPEG_MEMBER)
#undef TOCKA_FFMPEG_MEMBER

    // Empty when every function was found; else what was missing.
    std::string error;

    // The one table of the process, loaded on first use (thread-safe); check `error`.
    static const FFmpegMovieLibrary& shared();
};

// The decoding side's table, loaded on first use.
inline const FFmpegLibrary& ff() { return FFmpegLibrary::shared(); }

// Deleters for the objects the decoding side makes, through the loaded table (for unique_ptr).
struct FFmpegFormatCloser {
    void operator()(AVFormatContext* c) const { FFmpegLibrary::shared().avformat_close_input(&c); }
};
struct FFmpegCodecFreer {
    void operator()(AVCodecContext* c) const { FFmpegLibrary::shared().avcodec_free_context(&c); }
};
struct FFmpegPacketFreer {
    void operator()(AVPacket* p) const { FFmpegLibrary::shared().av_packet_free(&p); }
};
struct FFmpegFrameFreer {
    void operator()(AVFrame* f) const { FFmpegLibrary::shared().av_frame_free(&f); }
};

} // namespace tocka
