// The pre pass names, per tile, the bolt pieces that can be the nearest one somewhere in the
// tile; a pixel visits only those. The nearest distance is then the same as over all pieces
// wherever it is within the cutoff reach, so the picture must match the same effect with
// every pixel visiting every piece (AllPiecesLightningEffect). Beyond the reach both keep
// core and glow below 1/8192, where a listed piece other than the true nearest one may be
// used: at most a rare flip of one 8-bit step.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "headless/SyntheticClip.h"
#include "tests/gl/LightningSession.h"
#include "tests/plugins/ReferenceLightningEffect.h"

using namespace vrk::test;

TEST(LightningTileLists, SamePictureAsVisitingEveryPiece) {
    struct Case {
        const char* name;
        uint32_t width, height;
        std::vector<std::pair<const char*, float>> params;
        bool transparent = false;
    };
    const Case cases[] = {
        {"defaults", 320, 180, {}},
        {"defaults at 1280 x 720", 1280, 720, {}},
        {"six long wide jagged bolts", 320, 180, {{"Bolts", 6}, {"Length", 1.2f}, {"Glow", 1}, {"Jagged", 1}, {"Spread", 90}}},
        // The shortest reach, where the lists are shortest.
        {"no glow, short straight bolts", 320, 180, {{"Glow", 0}, {"Length", 0.05f}, {"Jagged", 0}}},
        {"no glow, long jagged bolts", 640, 360, {{"Glow", 0}, {"Bolts", 6}, {"Length", 1.2f}, {"Jagged", 1}}},
        {"origin in a corner", 320, 180, {{"Origin", 1}, {"Origin_X", 0}, {"Origin_Y", 1}, {"Glow", 0.2f}}},
        {"origin off to one side", 320, 180, {{"Origin", 1}, {"Origin_X", 0.9f}, {"Origin_Y", 0.1f}, {"Glow", 0}}},
        // The picture displaced past its edges, where pixels fall back to every piece.
        {"strongest sway", 320, 180, {{"Inertia", 2}, {"Glow", 0}}},
        {"studio relief", 320, 180, {{"Studio_3D", 1}, {"Glow", 0.3f}}},
        {"portrait", 180, 320, {{"Glow", 0}}},
        {"transparent input", 320, 180, {{"Glow", 0.1f}}, true},
        // Rendered at a size other than the table's (the render size is at least 16 x 16): every piece.
        {"8 x 1", 8, 1, {}},
        {"1 x 1", 1, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string whyNot;
        auto all = LightningSession::Open(c.width, c.height, &whyNot, CreatePluginInstance<AllPiecesLightningEffect>);
        if (!all) GTEST_SKIP() << whyNot;
        auto listed = LightningSession::Open(c.width, c.height, &whyNot);
        ASSERT_TRUE(listed);
        for (const auto& [name, value] : c.params) {
            all->Set(name, value);
            listed->Set(name, value);
        }
        const vrk::headless::SyntheticClip clip(c.width, c.height, 30.0);
        size_t compared = 0, flipped = 0;
        float worst = 0.0f;
        for (int frame = 0; frame < 5; ++frame) {
            const double seconds = 1.0 + frame / 6.0;  // a new bolt shape each frame at Flicker 8
            for (LightningSession* s : {all.get(), listed.get()}) {
                s->SetTime(seconds);
                if (c.transparent)
                    s->ProcessTransparent();
                else
                    s->Process(clip.Frame(20 + uint64_t(frame)));
            }
            const std::vector<float> expected = all->Output(), actual = listed->Output();
            ASSERT_EQ(expected.size(), actual.size());
            for (size_t i = 0; i < actual.size(); ++i) {
                const long a = std::lround(actual[i] * 255.0f), e = std::lround(expected[i] * 255.0f);
                ++compared;
                flipped += a != e;
                worst = std::max(worst, std::fabs(actual[i] - expected[i]));
            }
        }
        EXPECT_LE(worst, 1.0f / 255.0f) << "worst " << worst * 255.0f << " steps";
        EXPECT_LE(double(flipped), 1e-4 * double(compared)) << flipped << " of " << compared << " values flipped";
        EXPECT_EQ(listed->Violations(), "");
    }
}
