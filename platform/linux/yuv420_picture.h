#pragma once
// Pictures in planar YUV 4:2:0 with the BT.709 matrix in limited range (what movie exports
// encode), worked on in place so an export need not go through RGB: a premultiplied overlay
// blended in, and a part of a picture scaled into another.

#include <cstdint>

#include <QImage>
#include <QPoint>
#include <QRectF>

namespace tocka {

// Three planes (Y, then U and V at half width and height, rounded up) of `width` × `height`.
struct Yuv420Planes {
    std::uint8_t* data[3] = {};
    int stride[3] = {};
    int width = 0;
    int height = 0;
};

struct Yuv420ConstPlanes {
    const std::uint8_t* data[3] = {};
    int stride[3] = {};
    int width = 0;
    int height = 0;
};

namespace yuv420 {

// Blends `image` (premultiplied ARGB, any format QImage converts) with its top-left corner at
// `topLeft` over `frame`, as converting the picture composited in RGB would give it: luma per
// pixel, chroma per 2×2 block from the block's average (pixels outside the image count as
// transparent). Only the samples under the image's part inside the frame are touched.
void blendPremultiplied(Yuv420Planes& frame, const QImage& image, QPoint topLeft);

// The instructions the scaler may use. Every choice gives the same samples; plain is portable C++.
enum class ScaleKernels { plain, sse2, avx2 };

// The widest kernels this processor runs.
ScaleKernels bestScaleKernels();

// `from` (source pixels, sub-pixel precise, inside the source) scaled into the whole of `to`,
// bicubic on each plane; shrinking widens the filter so nothing aliases. Without `kernels`,
// the best this processor runs; a choice it cannot run falls back to the best it can.
void scaleArea(const Yuv420ConstPlanes& source, const QRectF& from, Yuv420Planes& to);
void scaleArea(const Yuv420ConstPlanes& source, const QRectF& from, Yuv420Planes& to, ScaleKernels kernels);

} // namespace yuv420
} // namespace tocka
