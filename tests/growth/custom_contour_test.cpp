// The custom contour read through the host's real path suites: the host library's effect
// instance holds the masks, read_custom_contour and release_custom_contour talk to it through
// the basic suite exactly as a render does.
#include "growth/custom_contour.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/effect_instance.h"
#include "host/host_counters.h"
#include "host/masks.h"
#include "host/path_suites.h"
#include "host/suite_registry.h"
#include "platform/page_memory.h"

namespace {

struct Point {
    double x, y;
};

// A polygon as a mask whose tangent points lie at the thirds of each side, so that every
// segment is a straight line run at constant speed and its length is its chord exactly.
host_io::Mask polygon_mask(const std::vector<Point>& corners, bool closed, bool inverted) {
    host_io::Mask mask;
    mask.closed = closed;
    mask.inverted = inverted;
    const size_t n = corners.size();
    for (size_t k = 0; k < n; ++k) {
        const Point v = corners[k];
        const Point next = corners[(k + 1) % n];
        const Point prev = corners[(k + n - 1) % n];
        mask.vertices.push_back({v.x, v.y, v.x + (prev.x - v.x) / 3, v.y + (prev.y - v.y) / 3,
                                 v.x + (next.x - v.x) / 3, v.y + (next.y - v.y) / 3});
    }
    return mask;
}

// A 200 x 100 rectangle: sides 200, 100, 200, 100 from vertex 0 onwards.
const std::vector<Point> kRectangle = {{10, 20}, {210, 20}, {210, 120}, {10, 120}};

class CustomContourTest : public ::testing::Test {
  protected:
    void SetUp() override {
        before_ = host_counters();
        effect_ = create_effect(module_, 1920, 1080);
        effect_->timing.current_time = 7;
        effect_->timing.time_step = 2;
        effect_->timing.time_scale = 30;
        in_data_ = make_in_data(*effect_);
    }
    void TearDown() override {
        effect_.reset();
        const HostCounters now = host_counters();
        EXPECT_EQ(now.checked_out_paths, 0) << describe_host_counters(now);
        EXPECT_EQ(now.acquired_suites, 0) << describe_host_counters(now);
        EXPECT_EQ(now.path_misuses, before_.path_misuses + expected_misuses_)
            << describe_host_counters(now);
        EXPECT_EQ(now.suite_misuses, before_.suite_misuses) << describe_host_counters(now);
        EXPECT_EQ(page_live_blocks(), 0);
    }

    // Reads `mask` as a render would, checks that exactly the path and both suites are held
    // while the contour lives, and hands the contour back to the caller to inspect.
    CustomContour read(const host_io::Mask& mask) {
        const PF_PathID id = attach_mask(*effect_, mask);
        CustomContour contour;
        EXPECT_EQ(read_custom_contour(&in_data_, id, contour), PF_Err_NONE);
        EXPECT_EQ(host_checked_out_paths(), 1);
        EXPECT_EQ(host_acquired_suites(), 2);
        EXPECT_EQ(contour.path_id, id);
        return contour;
    }
    void release(CustomContour& contour) {
        release_custom_contour(&in_data_, contour);
        EXPECT_EQ(host_checked_out_paths(), 0);
        EXPECT_EQ(host_acquired_suites(), 0);
        EXPECT_EQ(contour.count, 0);
        EXPECT_EQ(contour.entries, nullptr);
    }

    LoadedModule module_;  // never loaded: the instance needs one only to point at
    std::unique_ptr<EffectInstance> effect_;
    PF_InData in_data_{};
    HostCounters before_;
    int64_t expected_misuses_ = 0;
};

void expect_fractions(const CustomContour& c, const std::vector<double>& expected) {
    ASSERT_EQ(c.count, static_cast<int>(expected.size()));
    for (size_t g = 0; g < expected.size(); ++g)
        EXPECT_NEAR(c.fractions[g], expected[g], 1e-12) << "fraction " << g;
}

TEST_F(CustomContourTest, EntriesAndFractionsByPathShape) {
    struct Case {
        const char* name;
        host_io::Mask mask;
        std::vector<double> fractions;
    };
    const Point p{50, 60};
    host_io::Mask single_loop = polygon_mask({p}, true, false);
    single_loop.vertices[0] = {p.x, p.y, p.x - 30, p.y + 40, p.x + 30, p.y + 40};
    const std::vector<Case> cases = {
        // The fourth segment closes the rectangle back to vertex 0.
        {"closed 4", polygon_mask(kRectangle, true, false), {1 / 3.0, 1 / 6.0, 1 / 3.0, 1 / 6.0}},
        // The last entry of an open path has no segment.
        {"open 4", polygon_mask(kRectangle, false, false), {0.4, 0.2, 0.4, 0}},
        // One segment from the vertex back to itself through its handles: no computed length,
        // so the near-zero rule gives it everything.
        {"closed 1", single_loop, {1}},
        {"all zero length", polygon_mask({p, p, p}, false, false), {1, 0, 0}},
        {"open 1", polygon_mask({p}, false, false), {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CustomContour contour = read(c.mask);
        expect_fractions(contour, c.fractions);
        for (int k = 0; k < contour.count; ++k) {
            const host_io::MaskVertex& v = c.mask.vertices[k];
            const CustomContourEntry& e = contour.entries[k];
            EXPECT_EQ(e.x, v.x);
            EXPECT_EQ(e.y, v.y);
            EXPECT_EQ(e.in_x, v.in_x);
            EXPECT_EQ(e.in_y, v.in_y);
            EXPECT_EQ(e.out_x, v.out_x);
            EXPECT_EQ(e.out_y, v.out_y);
        }
        release(contour);
    }
}

// Which mask vertex each entry holds once the mask is inverted, and the fractions of the
// reordered segments.
TEST_F(CustomContourTest, InvertedPathsReverseTheOrderAndSwapTheHandles) {
    struct Case {
        const char* name;
        bool closed;
        std::vector<int> vertex_of_entry;
        std::vector<double> fractions;
    };
    const std::vector<Case> cases = {
        // Fully reversed: 3, 2, 1, 0; sides 200, 100, 200 walked backwards.
        {"open", false, {3, 2, 1, 0}, {0.4, 0.2, 0.4, 0}},
        // Vertex 0 stays first, the others reversed: 0, 3, 2, 1; sides 100, 200, 100, 200.
        {"closed", true, {0, 3, 2, 1}, {1 / 6.0, 1 / 3.0, 1 / 6.0, 1 / 3.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const host_io::Mask mask = polygon_mask(kRectangle, c.closed, true);
        CustomContour contour = read(mask);
        ASSERT_EQ(contour.count, 4);
        for (int r = 0; r < 4; ++r) {
            const host_io::MaskVertex& v = mask.vertices[c.vertex_of_entry[r]];
            const CustomContourEntry& e = contour.entries[r];
            EXPECT_EQ(e.x, v.x) << "entry " << r;
            EXPECT_EQ(e.y, v.y) << "entry " << r;
            EXPECT_EQ(e.in_x, v.out_x) << "entry " << r;
            EXPECT_EQ(e.in_y, v.out_y) << "entry " << r;
            EXPECT_EQ(e.out_x, v.in_x) << "entry " << r;
            EXPECT_EQ(e.out_y, v.in_y) << "entry " << r;
        }
        expect_fractions(contour, c.fractions);
        release(contour);
    }
}

TEST_F(CustomContourTest, PathIsCheckedOutAtTheRendersTime) {
    const int64_t checkouts = host_path_checkouts();
    CustomContour contour = read(polygon_mask(kRectangle, true, false));
    EXPECT_EQ(host_path_checkouts(), checkouts + 1);
    const PathCheckoutCall call = host_last_path_checkout();
    EXPECT_EQ(call.path_id, contour.path_id);
    EXPECT_EQ(call.what_time, 7);
    EXPECT_EQ(call.time_step, 2);
    EXPECT_EQ(call.time_scale, 30u);
    release(contour);
}

// A path id the host does not know (a mask deleted since it was chosen) gives no contour; the
// suites were acquired and are released all the same.
TEST_F(CustomContourTest, UnknownPathGrowsNothingAndReleasesTheSuites) {
    CustomContour contour;
    EXPECT_EQ(read_custom_contour(&in_data_, 42, contour), PF_Err_NONE);
    EXPECT_EQ(contour.count, 0);
    EXPECT_EQ(contour.path, nullptr);
    EXPECT_EQ(host_checked_out_paths(), 0);
    EXPECT_EQ(host_acquired_suites(), 2);
    release(contour);
}

TEST_F(CustomContourTest, MissingBasicSuiteAcquiresNothing) {
    const PF_PathID id = attach_mask(*effect_, polygon_mask(kRectangle, true, false));
    in_data_.pica_basicP = nullptr;
    CustomContour contour;
    EXPECT_EQ(read_custom_contour(&in_data_, id, contour), PF_Err_NONE);
    EXPECT_EQ(contour.count, 0);
    EXPECT_EQ(host_acquired_suites(), 0);
    release(contour);
}

// The suites' own guards: a module that passes back something the host did not hand out, or
// asks for a vertex that is not there, gets an error and zeros and is counted, never crashes.
TEST_F(CustomContourTest, PathSuitesRefuseBadHandlesAndIndices) {
    const void* q = nullptr;
    const void* d = nullptr;
    ASSERT_EQ(in_data_.pica_basicP->AcquireSuite(kPFPathQuerySuite, 1, &q), kSPNoError);
    ASSERT_EQ(in_data_.pica_basicP->AcquireSuite(kPFPathDataSuite, 1, &d), kSPNoError);
    const auto* query = static_cast<const PF_PathQuerySuite1*>(q);
    const auto* data = static_cast<const PF_PathDataSuite1*>(d);
    const PF_ProgPtr ref = in_data_.effect_ref;

    const PF_PathID id = attach_mask(*effect_, polygon_mask(kRectangle, false, true));
    PF_PathOutlinePtr path = nullptr;
    ASSERT_EQ(query->PF_CheckoutPath(ref, id, 0, 1, 1, &path), PF_Err_NONE);
    ASSERT_NE(path, nullptr);

    int32_t segments = -1;
    bool open = false, inverted = false;
    EXPECT_EQ(data->PF_PathNumSegments(ref, path, &segments), PF_Err_NONE);
    EXPECT_EQ(segments, 3);
    EXPECT_EQ(data->PF_PathIsOpen(ref, path, &open), PF_Err_NONE);
    EXPECT_TRUE(open);
    EXPECT_EQ(data->PF_PathIsInverted(ref, id, &inverted), PF_Err_NONE);
    EXPECT_TRUE(inverted);

    PF_PathVertex v{1, 1, 1, 1, 1, 1};
    EXPECT_EQ(data->PF_PathVertexInfo(ref, path, 3, &v), PF_Err_NONE);
    EXPECT_EQ(v.x, 10);
    EXPECT_EQ(v.y, 120);
    for (int32_t which : {-1, 4, 1 << 30}) {
        v = PF_PathVertex{1, 1, 1, 1, 1, 1};
        EXPECT_EQ(data->PF_PathVertexInfo(ref, path, which, &v), PF_Err_BAD_CALLBACK_PARAM);
        EXPECT_EQ(v.x, 0);
        EXPECT_EQ(v.tan_out_y, 0);
        ++expected_misuses_;
    }

    // Handles the host never gave out, and a good handle under another path id or instance.
    int not_a_path = 0;
    auto* forged = reinterpret_cast<PF_PathOutlinePtr>(&not_a_path);
    segments = -1;
    EXPECT_EQ(data->PF_PathNumSegments(ref, forged, &segments), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(segments, 0);
    EXPECT_EQ(query->PF_CheckinPath(ref, id, false, forged), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(query->PF_CheckinPath(ref, id, false, nullptr), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(query->PF_CheckinPath(ref, id + 1, false, path), PF_Err_BAD_CALLBACK_PARAM);
    auto other = create_effect(module_, 100, 100);
    EXPECT_EQ(query->PF_CheckinPath(reinterpret_cast<PF_ProgPtr>(other.get()), id, false, path),
              PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(data->PF_PathIsInverted(ref, id + 1, &inverted), PF_Err_BAD_CALLBACK_PARAM);
    expected_misuses_ += 6;
    EXPECT_EQ(host_checked_out_paths(), 1);

    // The real check-in, then a second one of the same handle.
    EXPECT_EQ(query->PF_CheckinPath(ref, id, false, path), PF_Err_NONE);
    EXPECT_EQ(host_checked_out_paths(), 0);
    EXPECT_EQ(query->PF_CheckinPath(ref, id, false, path), PF_Err_BAD_CALLBACK_PARAM);
    ++expected_misuses_;

    // Path id 0 (no mask chosen) and unknown ids give a null handle and check nothing out.
    for (PF_PathID unknown : {0, id + 7}) {
        path = reinterpret_cast<PF_PathOutlinePtr>(&not_a_path);
        EXPECT_NE(query->PF_CheckoutPath(ref, unknown, 0, 1, 1, &path), PF_Err_NONE);
        EXPECT_EQ(path, nullptr);
    }
    EXPECT_EQ(host_checked_out_paths(), 0);

    in_data_.pica_basicP->ReleaseSuite(kPFPathDataSuite, 1);
    in_data_.pica_basicP->ReleaseSuite(kPFPathQuerySuite, 1);
}

}  // namespace
