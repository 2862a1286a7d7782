// The plans exports are made with: which zoom a request gets, and what it keeps in view.

#include "app/preview/export_plans.h"

#include <gtest/gtest.h>

namespace tocka {
namespace {

TEST(ExportPlans, FollowKeepsAMovingPointerInViewAndClicksNeedClicks) {
    ExportRequest request;
    request.zoomScale = 2;
    request.trimEnd = 6;
    std::vector<CursorSample> cursor;
    for (int i = 0; i <= 180; ++i) { // across the frame and back in 6 s
        const double t = i / 30.0, u = t < 3 ? t / 3 : 2 - t / 3;
        cursor.push_back({t, 0.1 + 0.8 * u, 0.3 + 0.4 * u});
    }
    request.log = RecordingEventLog::make(6, 1280, 800, {}, cursor);
    request.zoom = ZoomMode::clicks;
    EXPECT_FALSE(makeZoomPlan(request)); // no clicks: no plan
    request.zoom = ZoomMode::off;
    EXPECT_FALSE(makeZoomPlan(request));
    request.zoom = ZoomMode::follow;
    const CropFunction follow = makeZoomPlan(request, 6, QSize(1280, 800));
    ASSERT_TRUE(follow);
    for (const CursorSample& at : cursor) {
        const ZoomState::Rect r = follow(at.t);
        EXPECT_GE(at.x, r.x) << at.t;
        EXPECT_LE(at.x, r.x + r.width) << at.t;
        EXPECT_GE(at.y, r.y) << at.t;
        EXPECT_LE(at.y, r.y + r.height) << at.t;
    }
    EXPECT_NEAR(follow(3).width, 0.5, 1e-9); // fully zoomed in the middle
}

TEST(ExportPlans, HandEditedLogsStayBounded) {
    ExportRequest request;
    request.zoom = ZoomMode::clicks;
    request.zoomScale = 1e9;
    request.trimEnd = 2;
    request.log = RecordingEventLog::make(1e300, 100000, 1, {{1, 5, -3}});
    // The movie's own size counts, and the crop keeps at least 16 source pixels.
    const CropFunction plan = makeZoomPlan(request, 10, QSize(320, 160));
    ASSERT_TRUE(plan);
    const ZoomState::Rect r = plan(1.5);
    EXPECT_NEAR(r.width * 160, 16, 1e-6);
    EXPECT_GE(r.x, 0);
    EXPECT_LE(r.x + r.width, 1 + 1e-12);

    request.zoom = ZoomMode::follow;
    request.log.cursor = {{0, 0.5, 0.5}};
    EXPECT_TRUE(makeZoomPlan(request, 10, QSize(320, 160))); // 10 s of samples, not 1e300

    const MovieExportJob clip = verticalClipJob(request, "/tmp/x clip.mp4", 10, QSize(1600, 900));
    EXPECT_EQ(clip.outputSize, QSize(1080, 1920));
    EXPECT_EQ(clip.format, ExportFormat::mp4);
    EXPECT_NEAR(clip.crop(0).width, 0.5625 / (1600.0 / 900.0), 1e-9); // the movie's aspect, not the log's
}

} // namespace
} // namespace tocka
