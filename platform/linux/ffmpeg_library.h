#pragma once
// FFmpeg, loaded when the first sound is decoded rather than when tocka starts. Linked
// directly, FFmpeg and the codec libraries it pulls in cost every launch of tocka about 30 ms
// (a later launch that only hands its links to the running instance among them), so the decoder
// reaches the few functions it uses through this table, filled once from the libraries of the
// FFmpeg version tocka was built against.

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
}

namespace tocka {

struct FFmpegLibrary {
#define TOCKA_FFMPEG_FUNCTIONS(X)                                                                               \
    X(av_strerror) X(av_dict_set) X(av_dict_free) X(av_find_best_stream) X(av_read_frame) X(av_packet_alloc)      \
    X(av_packet_free) X(av_packet_unref) X(av_frame_alloc) X(av_frame_free) X(av_frame_unref)                     \
    X(av_channel_layout_default) X(av_channel_layout_copy) X(av_channel_layout_uninit) X(avformat_open_input)   \
    X(avformat_find_stream_info) X(avformat_close_input) X(avcodec_alloc_context3) X(avcodec_free_context)       \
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

} // namespace tocka
