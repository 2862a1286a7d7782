/*
 * Exercises the screenshot editor's model without any window: plain geometry first, then single
 * annotations, the document that holds them in drawing order, its JSON form, the undo stack and
 * the tools that start new marks. Most tables sit right on a limit, with one value just inside and
 * one just outside. The last test covers the choice of windows offered for capture, which shares
 * the ShotRect and ShotPoint types.
 */
#include "core/screenshot/make_annotation.h"
#include "core/screenshot/screenshot_document.h"
#include "core/screenshot/undo_stack.h"

#include <gtest/gtest.h>

namespace tocka {
namespace {

namespace G = ScreenshotGeometry;

// A fresh random id per call means that two marks made from the same shape still compare as
// different annotations, and that the document can find each by its id.
Annotation mark(AnnotationShape shape, double lineWidth = 4) { return {Uuid::random(), std::move(shape), "#FF5A1F", lineWidth}; }

void expectNear(ShotPoint got, ShotPoint want) {
    EXPECT_NEAR(got.x, want.x, 1e-9);
    EXPECT_NEAR(got.y, want.y, 1e-9);
}

TEST(ScreenshotGeometryTest, RectsDistancesAndFits) {
    // The corners may come in any order: x runs from 10 to 30 and y from 5 to 40, so the size is
    // 20 by 35 and never negative.
    EXPECT_EQ(G::rect({30, 40}, {10, 5}), (ShotRect{10, 5, 20, 35}));
    EXPECT_DOUBLE_EQ(G::distanceToSegment({5, 5}, {0, 0}, {10, 0}), 5);
    // Beyond the end of the segment the distance is taken to the end point, 15 - 10 = 5. A segment
    // of no length counts as a point, giving the 3-4-5 triangle in the next line.
    EXPECT_DOUBLE_EQ(G::distanceToSegment({15, 0}, {0, 0}, {10, 0}), 5);
    EXPECT_DOUBLE_EQ(G::distanceToSegment({3, 4}, {0, 0}, {0, 0}), 5);
    // The three values fit four times the line width, at least 14 and at most 0.6 of the arrow's
    // length: 8 is raised to 14, 20 stays, and 20 on an arrow of length 20 is cut to 12.
    EXPECT_DOUBLE_EQ(G::arrowHeadLength(2, 100), 14);
    EXPECT_DOUBLE_EQ(G::arrowHeadLength(5, 100), 20);
    EXPECT_DOUBLE_EQ(G::arrowHeadLength(5, 20), 12);
    // A rectangle that fits is moved and keeps its size, 90 + 20 going past 100 and so starting at
    // 80. One that is too large is cut to the limits, as in the next line.
    EXPECT_EQ(G::clamp({90, 90, 20, 20}, {0, 0, 100, 100}), (ShotRect{80, 80, 20, 20}));
    EXPECT_EQ(G::clamp({-10, 5, 300, 20}, {0, 0, 100, 100}), (ShotRect{0, 5, 100, 20}));
    // The smaller of 1000 / 2000 and 800 / 1000 wins. The last argument caps the result, so 400 by
    // 300 stays at 1 instead of growing 2.5 times, and an empty size gives 1 without a division by
    // zero.
    EXPECT_DOUBLE_EQ(G::fitScale(2000, 1000, 1000, 800, 1), 0.5);
    EXPECT_DOUBLE_EQ(G::fitScale(400, 300, 1000, 800, 1), 1);
    EXPECT_DOUBLE_EQ(G::fitScale(0, 0, 1000, 800, 1), 1);
    // A side of 40 limits the radius to half of it, 20; the larger rectangle reaches the full 24.
    EXPECT_DOUBLE_EQ(G::spotlightCornerRadius({0, 0, 40, 300}, 2), 20);
    EXPECT_DOUBLE_EQ(G::spotlightCornerRadius({0, 0, 400, 300}, 2), 24);
}

TEST(ScreenshotGeometryTest, ArrowOutlineHasSevenPointsOrNone) {
    const std::vector<ShotPoint> outline = G::arrowPolygon({0, 0}, {100, 0}, 4);
    // The points run from the tail along one side to the tip at index 3 and back along the other,
    // mirrored in y. The shaft widens from 0.9 to 2 on either side, and the head starts 16 before
    // the tip. Order matters, since the outline is compared point by point.
    const std::vector<ShotPoint> want{{0, 0.9}, {86.88, 2}, {84, 9.92}, {100, 0}, {84, -9.92}, {86.88, -2}, {0, -0.9}};
    ASSERT_EQ(outline.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) expectNear(outline[i], want[i]);
    // Arrows of length 0.5 and about 0.42 give no outline, so callers have to cope with an empty
    // list.
    EXPECT_TRUE(G::arrowPolygon({0, 0}, {0.5, 0}, 4).empty());
    EXPECT_TRUE(G::arrowPolygon({10, 10}, {10.3, 10.3}, 4).empty());
}

TEST(AnnotationTest, BoundsAndHitsOfEachKind) {
    struct Case {
        const char* what;
        Annotation mark;
        ShotRect bounds;
        ShotPoint hit;
        ShotPoint miss;
    };
    // With tolerance 0, the rectangular marks include their left and top edges but not the right
    // and bottom ones: the box spans 8 to 112, and x = 112 misses. Round marks include their rim,
    // so the ripple of diameter 30 is hit at 15 and missed at 15.1. The arrow reaches 6 from its
    // line, also past its tip, which is less than the 10 its bounds add.
    const std::vector<Case> cases{
        {"arrow", mark(ArrowMark{{0, 0}, {100, 0}}, 4), {-10, -10, 120, 20}, {50, 6}, {50, 6.5}},
        {"arrow end", mark(ArrowMark{{0, 0}, {100, 0}}, 4), {-10, -10, 120, 20}, {106, 0}, {106.5, 0}},
        {"box", mark(BoxMark{{10, 10, 100, 50}, 6}, 4), {8, 8, 104, 54}, {8, 8}, {112, 30}},
        {"box inside", mark(BoxMark{{10, 10, 100, 50}, 6}, 4), {8, 8, 104, 54}, {60, 35}, {7.9, 30}},
        {"step", mark(StepMark{{50, 50}, 1}, 2), {40, 40, 20, 20}, {60, 50}, {60.5, 50}},
        {"redact", mark(RedactMark{{0, 0, 10, 10}, true}), {0, 0, 10, 10}, {0, 0}, {10, 5}},
        {"spotlight", mark(SpotlightMark{{5, 5, 10, 10}}), {5, 5, 10, 10}, {14.9, 14.9}, {15, 15}},
        {"ripple", mark(RippleMark{{0, 0}, RippleStyle::glow, 30}), {-15, -15, 30, 30}, {0, 15}, {0, 15.1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.mark.bounds(), c.bounds);
        EXPECT_TRUE(c.mark.hitTest(c.hit, 0));
        EXPECT_FALSE(c.mark.hitTest(c.miss, 0));
    }
    // The step in the table is 20 across at line width 2, so the diameter is not simply
    // proportional to the width.
    EXPECT_DOUBLE_EQ(Annotation::stepDiameter(4), 28);
}

TEST(AnnotationTest, ReshapeMoveAndDegenerate) {
    Annotation box = mark(BoxMark{{0, 0, 0, 0}, 12});
    // Dragging up and to the left still gives a positive size, and the corner radius is left
    // alone.
    box.reshape({50, 40}, {10, 20});
    EXPECT_EQ(std::get<BoxMark>(box.shape), (BoxMark{{10, 20, 40, 20}, 12}));
    box.move(5, -5);
    EXPECT_EQ(std::get<BoxMark>(box.shape).rect, (ShotRect{15, 15, 40, 20}));
    Annotation step = mark(StepMark{{1, 2}, 3});
    // A step has no extent to drag out, so reshaping leaves both its centre and its number as they
    // were.
    step.reshape({0, 0}, {90, 90});
    EXPECT_EQ(std::get<StepMark>(step.shape), (StepMark{{1, 2}, 3}));

    struct Case {
        AnnotationShape shape;
        bool degenerate;
    };
    // The limits are a length of 6 for arrows and 4 for either side of a rectangle, and the limit
    // itself is still accepted. Text counts as empty when it holds nothing but white space. Steps
    // pass whatever their size, and so does a ripple of diameter 0.
    const std::vector<Case> cases{
        {ArrowMark{{0, 0}, {5.9, 0}}, true},        {ArrowMark{{0, 0}, {6, 0}}, false},
        {BoxMark{{0, 0, 3.9, 100}, 0}, true},        {RedactMark{{0, 0, 4, 4}, false}, false},
        {SpotlightMark{{0, 0, 100, 3.9}}, true},     {TextMark{{0, 0}, " \n ", 20}, true},
        {TextMark{{0, 0}, "a", 20}, false},          {StepMark{{0, 0}, 1}, false},
        {RippleMark{{0, 0}, RippleStyle::dot, 0}, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(mark(cases[i].shape).isDegenerate(), cases[i].degenerate) << "case " << i;
}

TEST(ScreenshotDocumentTest, StepsHitTestAndLayout) {
    ScreenshotDocument doc = ScreenshotDocument::make(300, 200, 0.5);
    // make() raises a scale below 1 to 1, whereas reading a document from JSON keeps 0.5 as it
    // stands.
    EXPECT_EQ(doc.scale, 1);
    EXPECT_EQ(doc.hitTest({1, 1}, 0), std::nullopt);
    EXPECT_EQ(doc.nextStepNumber(), 1);
    const Annotation one = mark(StepMark{{10, 10}, 1}), two = mark(StepMark{{50, 10}, 2}),
                     five = mark(StepMark{{90, 10}, 5}), box = mark(BoxMark{{0, 50, 100, 100}, 0}),
                     upper = mark(BoxMark{{50, 50, 100, 100}, 0});
    for (const Annotation& m : {one, two, five, box, upper}) doc.add(m);
    // The next number is the highest one plus one, 5 + 1, not the count of steps plus one.
    EXPECT_EQ(doc.nextStepNumber(), 6);
    EXPECT_EQ(doc.hitTest({60, 60}, 0), upper.id); // the later of two overlapping boxes
    doc.remove(box.id);
    // Removing a mark that is not a step leaves the gap in the numbering alone.
    EXPECT_EQ(doc.stepNumbers(), (std::vector<std::int64_t>{1, 2, 5}));
    doc.remove(Uuid::random());
    EXPECT_EQ(doc.annotations.size(), 4u);
    doc.remove(two.id);
    // Removing a step renumbers the remaining ones without gaps, so the former 5 becomes 2.
    EXPECT_EQ(doc.stepNumbers(), (std::vector<std::int64_t>{1, 2}));

    struct Case {
        double padding;
        FrameLayout layout;
    };
    // The padding is rounded to whole pixels before it is added on both sides: 10.5 becomes 11 and
    // gives 322, not 321. A negative padding counts as 0.
    for (const Case& c : std::vector<Case>{{96, {{492, 392}, {96, 96, 300, 200}}},
                                           {10.4, {{320, 220}, {10, 10, 300, 200}}},
                                           {10.5, {{322, 222}, {11, 11, 300, 200}}},
                                           {-5, {{300, 200}, {0, 0, 300, 200}}}}) {
        BackgroundFrame frame = BackgroundFrame::presets()[0];
        frame.padding = c.padding;
        EXPECT_EQ(frame.layout({300, 200}), c.layout) << c.padding;
    }
    doc.frame = BackgroundFrame::presets()[0];
    // Passing false leaves the frame out of the layout even though the document has one.
    EXPECT_EQ(doc.layout(false), (FrameLayout{{300, 200}, {0, 0, 300, 200}}));
}

TEST(ScreenshotDocumentTest, JsonRoundTripAndShapeKeys) {
    ScreenshotDocument doc = ScreenshotDocument::make(640, 480, 2);
    doc.add(mark(ArrowMark{{1, 2}, {3, 4}}));
    doc.add(mark(BoxMark{{1, 2, 3, 4}, 5}));
    doc.add(mark(TextMark{{1, 2}, "two\nlines", 20}));
    doc.add(mark(RedactMark{{1, 2, 3, 4}, true}));
    doc.add(mark(StepMark{{1, 2}, -3}));
    doc.add(mark(SpotlightMark{{1, 2, 3, 4}}));
    doc.add(mark(RippleMark{{1, 2}, RippleStyle::doubleRing, 48}));
    const nlohmann::json bare = doc.toJson();
    EXPECT_FALSE(bare.contains("frame"));
    // A rectangle is stored as origin and size, not as two corners. The indices 1 and 6 follow the
    // order in which the marks were added above.
    EXPECT_EQ(bare["annotations"][1]["shape"]["box"]["_0"], nlohmann::json::parse("[[1,2],[3,4]]"));
    EXPECT_EQ(bare["annotations"][6]["shape"]["ripple"]["style"], "double");
    EXPECT_EQ(ScreenshotDocument::fromJson(bare), doc);
    doc.frame = BackgroundFrame::presets()[5];
    EXPECT_EQ(ScreenshotDocument::fromJson(doc.toJson()), doc);

    nlohmann::json half = bare;
    half["scale"] = 0.5;
    EXPECT_EQ(ScreenshotDocument::fromJson(half)->scale, 0.5);

    std::string error;
    // A shape needs exactly one known key: none and two are both refused with the same message. An
    // unknown key beside a known one is ignored, as the "note" below shows.
    for (const char* shape : {R"({})", R"({"arrow": {"from": [0,0], "to": [1,1]}, "box": {"_0": [[0,0],[1,1]], "cornerRadius": 0}})"}) {
        EXPECT_EQ(AnnotationShapeJson::fromJson(nlohmann::json::parse(shape), &error), std::nullopt);
        EXPECT_EQ(error, "Invalid number of keys found, expected one.");
    }
    EXPECT_TRUE(AnnotationShapeJson::fromJson(nlohmann::json::parse(R"({"arrow": {"from": [0,0], "to": [1,1]}, "note": 1})")));
    // An unreadable id or an unknown ripple style makes the whole annotation fail; no default
    // takes its place.
    nlohmann::json badId = bare["annotations"][0];
    badId["id"] = "not-a-uuid";
    EXPECT_EQ(Annotation::fromJson(badId), std::nullopt);
    nlohmann::json badStyle = bare["annotations"][6];
    badStyle["shape"]["ripple"]["style"] = "wave";
    EXPECT_EQ(Annotation::fromJson(badStyle), std::nullopt);
}

TEST(UndoStackTest, LimitsTrimsAndSwaps) {
    // A limit of 0 is treated as 1, so the latest state can still be undone.
    UndoStack<char> one(0);
    one.record('a');
    one.record('b');
    EXPECT_EQ(one.undoStates(), (std::deque<char>{'b'}));

    UndoStack<char> stack(3);
    EXPECT_FALSE(stack.canUndo() || stack.canRedo());
    EXPECT_EQ(stack.redo('x'), std::nullopt);
    // The fourth record goes over the limit of 3 and drops the oldest state, 'a'.
    for (char c : {'a', 'b', 'c', 'd'}) stack.record(c);
    // The caller passes in the current state and gets back the one to show; 'e' is kept for redo.
    // Redo works the same way in the other direction, putting 'd' back among the undo states.
    EXPECT_EQ(stack.undo('e'), 'd');
    EXPECT_EQ(stack.undoStates(), (std::deque<char>{'b', 'c'}));
    EXPECT_EQ(stack.redo('d'), 'e');
    EXPECT_EQ(stack.undoStates(), (std::deque<char>{'b', 'c', 'd'}));
    EXPECT_FALSE(stack.canRedo());
    stack.undo('e');
    // Recording after an undo discards what could have been redone, since it no longer follows
    // from the present state.
    stack.record('f');
    EXPECT_FALSE(stack.canRedo());
    stack.clear();
    EXPECT_FALSE(stack.canUndo() || stack.canRedo());
}

TEST(MakeAnnotationTest, EachToolStartsItsMark) {
    ScreenshotDocument doc = ScreenshotDocument::make(100, 100, 2);
    doc.add(mark(StepMark{{0, 0}, 1}));
    doc.add(mark(StepMark{{0, 0}, 3}));
    // The expected width of 6 is the 3 given here times 2. The ripple's 48 and 2 are not plain
    // products of its size and weight with 2, which would be 20 and 1.
    NewMarkStyle style{"#2F5BFF", 3, 2, RippleSettings{}};
    style.ripple.size = 10;
    style.ripple.lineWeight = 0.5;
    EXPECT_EQ(makeAnnotation(AnnotationTool::select, {1, 1}, doc, style), std::nullopt);
    EXPECT_EQ(makeAnnotation(AnnotationTool::text, {1, 1}, doc, style), std::nullopt);
    const auto arrow = makeAnnotation(AnnotationTool::arrow, {1, 1}, doc, style);
    EXPECT_EQ(arrow->lineWidth, 6);
    EXPECT_EQ(arrow->color, "#2F5BFF");
    EXPECT_EQ(std::get<BoxMark>(makeAnnotation(AnnotationTool::box, {1, 1}, doc, style)->shape).cornerRadius, 12);
    // The steps present are 1 and 3, so the new one gets 4, not 3.
    EXPECT_EQ(std::get<StepMark>(makeAnnotation(AnnotationTool::step, {1, 1}, doc, style)->shape).number, 4);
    EXPECT_TRUE(std::get<RedactMark>(makeAnnotation(AnnotationTool::pixelate, {1, 1}, doc, style)->shape).pixelate);
    const auto ripple = makeAnnotation(AnnotationTool::ripple, {1, 1}, doc, style);
    EXPECT_EQ(std::get<RippleMark>(ripple->shape).diameter, 48);
    EXPECT_EQ(ripple->lineWidth, 2);
    EXPECT_NE(makeAnnotation(AnnotationTool::box, {1, 1}, doc, style)->id, arrow->id);
}

} // namespace
} // namespace tocka

#include "core/screenshot/capture_window_list.h"

namespace tocka {
namespace {

// The list runs from front to back, and capturable() keeps that order, which windowAt() relies on
// to pick the front window. `front` is exactly 80 wide, 40 points at scale 2, and stays; 79 is
// dropped. The panel, hidden and elsewhere windows are large enough and fail on one flag each.
TEST(CaptureWindowListTest, KeepsCapturableWindowsFrontToBackAndLabelsThem) {
    auto window = [](std::uint32_t id, ShotRect frame) {
        DesktopWindow w;
        w.id = id;
        w.frame = frame;
        w.appName = "XTerm";
        w.title = "shell";
        return w;
    };
    DesktopWindow front = window(1, {0, 0, 80, 60});
    DesktopWindow narrow = window(2, {0, 0, 79, 400});   // 39.5 points at scale 2
    DesktopWindow panel = window(3, {0, 0, 500, 500});
    panel.normalOrDialog = false;
    DesktopWindow hidden = window(4, {0, 0, 500, 500});
    hidden.minimised = true;
    DesktopWindow elsewhere = window(5, {0, 0, 500, 500});
    elsewhere.onCurrentDesktop = false;
    DesktopWindow back = window(6, {50, 50, 300, 300});
    const std::vector<DesktopWindow> kept =
        CaptureWindowList::capturable({front, narrow, panel, hidden, elsewhere, back}, 2);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].id, 1u);
    EXPECT_EQ(kept[1].id, 6u);
    EXPECT_EQ(CaptureWindowList::windowAt(kept, {60, 55})->id, 1u); // the nearer one wins
    EXPECT_EQ(CaptureWindowList::windowAt(kept, {80, 55})->id, 6u); // right edge belongs outside
    EXPECT_EQ(CaptureWindowList::windowAt(kept, {400, 400}), std::nullopt);

    EXPECT_EQ(CaptureWindowList::label(front), "XTerm \u2014 shell");
    DesktopWindow untitled = front;
    untitled.title.clear();
    EXPECT_EQ(CaptureWindowList::label(untitled), "XTerm");
    DesktopWindow odd = front;
    odd.appName.clear();
    odd.title = "<b>two\nlines</b>" + std::string(10000, 'x');
    const std::string label = CaptureWindowList::label(odd, 20);
    // With no application name the title stands alone, its line break turned into a space and its
    // tags kept as text. The first 20 characters stay, 16 up to the closing tag and four x, and
    // the ellipsis comes on top of the 20.
    EXPECT_EQ(label, "<b>two lines</b>xxxx\u2026");
}

} // namespace
} // namespace tocka
