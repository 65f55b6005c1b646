// FXBase set-up without GL: the framework parameter table and its conditions, display names,
// the setup results, and the exact program sources the assembly produces.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "framework/SafeMathRewrite.h"
#include "framework/ShaderAssembly.h"
#include "glsl/fx_prelude.h"
#include "glsl/fx_safe_math.h"
#include "pipeline/FrameParameters.h"
#include "tests/plugins/TestFXEffect.h"

namespace {

// One expected parameter. The range is checked for standard parameters only, option labels have
// their indices as values, and the group is empty unless given.
struct Row {
    const char* name;
    FFUInt32 type;
    float defaultValue;
    RangeStruct range;
    std::vector<const char*> labels;
    const char* group = "";
};

// Rows the framework adds only when the effect has no parameter named exactly Motion_Sens.
const std::vector<Row> kMotionRows = {
    {"Motion_Mode", FF_TYPE_OPTION, 0.0f, {0, 1}, {"No Motion", "Motion"}, "Motion"},
    {"Motion", FF_TYPE_STANDARD, 1.0f, {0, 1}, {}, "Motion"},
    {"Motion_Sens", FF_TYPE_STANDARD, 0.6f, {0, 1}, {}, "Motion"},
    {"Motion_Decay", FF_TYPE_STANDARD, 0.92f, {0, 0.99f}, {}, "Motion"},
};
// Added only for an effect configured with make3D, between the motion rows and the common rows.
const Row kStudio3D = {"Studio_3D", FF_TYPE_STANDARD, 0.0f, {0, 1}, {}, "3D"};
// Rows every effect gets, always last in the table.
const std::vector<Row> kCommonRows = {
    {"Debris", FF_TYPE_STANDARD, 0.35f, {0, 1}, {}, "Debris"},
    {"Collide", FF_TYPE_STANDARD, 1.0f, {0, 1}, {}, "Debris"},
    {"Ground", FF_TYPE_STANDARD, 1.0f, {0, 1}, {}, "Debris"},
    {"Material", FF_TYPE_OPTION, 0.0f, {0, 1},
     {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire", "Light", "Sparks", "Sand Dust", "Digital"},
     "Debris"},
    {"Edge_Smooth", FF_TYPE_STANDARD, 0.8f, {0, 1}, {}, "Person"},
    {"Inertia", FF_TYPE_STANDARD, 1.0f, {0, 2}, {}, "Motion"},
    {"Scope", FF_TYPE_OPTION, 1.0f, {0, 1}, {"Full Frame", "Person"}, "Person"},
    {"Mask_Source", FF_TYPE_OPTION, 0.0f, {0, 1}, {"Alpha (VrkAlpha)", "Luma Key"}, "Person"},
    {"Luma_Key", FF_TYPE_STANDARD, 0.12f, {0, 1}, {}, "Person"},
    {"Render_Scale", FF_TYPE_OPTION, 0.0f, {0, 1}, {"Auto", "Full", "75%", "50%"}, "Output"},
};

// Requires exactly first + rows.size() parameters, with the rows starting at index first. Each
// display name is the name with underscores as blanks, so Motion_Sens shows as Motion Sens.
void ExpectTable(const TestFXEffect& fx, FFUInt32 first, const std::vector<Row>& rows) {
    ASSERT_EQ(fx.GetNumParams(), first + rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const FFGLParamInfo* p = fx.GetParamInfo(FFUInt32(first + i));
        const Row& r = rows[i];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(p->name, r.name);
        EXPECT_EQ(p->type, r.type);
        EXPECT_EQ(p->group, r.group);
        EXPECT_EQ(p->defaultValue, r.defaultValue);
        if (r.type == FF_TYPE_STANDARD) {
            EXPECT_EQ(p->range.min, r.range.min);
            EXPECT_EQ(p->range.max, r.range.max);
        }
        ASSERT_EQ(p->elements.size(), r.labels.size());
        for (size_t e = 0; e < r.labels.size(); ++e) {
            EXPECT_EQ(p->elements[e].label, r.labels[e]);
            EXPECT_EQ(p->elements[e].value, float(e));
        }
        std::string shown = r.name;
        std::replace(shown.begin(), shown.end(), '_', ' ');
        EXPECT_EQ(p->displayName, shown);
    }
}

// Joins the expected lists in table order: own, motion, 3D, then common.
std::vector<Row> Concat(std::initializer_list<std::vector<Row>> parts) {
    std::vector<Row> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

}  // namespace

// Only an exact, case-sensitive Motion_Sens among the effect's own parameters removes the
// framework motion rows; motion_sens and Motion_Sensitivity leave them in.
TEST(FrameworkParameters, MotionRowsOnlyWithoutTheEffectsOwnMotionSens) {
    struct Case {
        const char* what;
        std::vector<std::string> own;
        bool make3D;
        bool frameworkMotion;
    } cases[] = {
        {"no parameters at all", {}, false, true},
        {"own Motion_Sens, 3D", {"Motion_Sens"}, true, false},
        {"a name differing in case", {"motion_sens"}, false, true},
        {"a longer name beginning with it", {"Motion_Sensitivity"}, true, true},
        {"other names", {"Speed", "Motion"}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestFXConfig config;
        config.ownParams = c.own;
        config.make3D = c.make3D;
        TestFXEffect fx(config);
        EXPECT_EQ(fx.FrameworkMotionParams(), c.frameworkMotion);
        EXPECT_EQ(fx.MotionAnalysis(), c.frameworkMotion);  // the framework switches it on with its rows
        std::vector<Row> own;
        // Own parameters as the test effect creates them: standard, default 0.5, range 0 to 1, no
        // group.
        for (const auto& n : c.own) own.push_back({n.c_str(), FF_TYPE_STANDARD, 0.5f, {0, 1}, {}});
        ExpectTable(fx, 0,
                    Concat({own, c.frameworkMotion ? kMotionRows : std::vector<Row>{},
                            c.make3D ? std::vector<Row>{kStudio3D} : std::vector<Row>{}, kCommonRows}));
    }
}

// With its own Motion_Sens, the effect's motionAnalysis setting holds both ways, unlike the
// framework case, where the rows switch it on.
TEST(FrameworkParameters, OwnMotionSensKeepsTheEffectsMotionSwitch) {
    TestFXConfig config;
    config.ownParams = {"Motion_Sens"};
    config.motionAnalysis = true;
    EXPECT_TRUE(TestFXEffect(config).MotionAnalysis());
    config.motionAnalysis = false;
    EXPECT_FALSE(TestFXEffect(config).MotionAnalysis());
}

// Kind 1 sets Mask_Source to Luma Key, and kind 2 sets Scope to Full Frame. Any other kind, 5 and
// -1 included, gets kind 0's defaults of Person and the alpha mask. The fallback of -1 would
// reveal a missing parameter.
TEST(FrameworkParameters, ScopeKindSetsTheScopeAndMaskDefaults) {
    struct Case {
        int kind;
        float scope, maskSource;
    } cases[] = {{0, 1, 0}, {1, 1, 1}, {2, 0, 0}, {5, 1, 0}, {-1, 1, 0}};
    for (const Case& c : cases) {
        TestFXConfig config;
        config.scopeKind = c.kind;
        TestFXEffect fx(config);
        EXPECT_EQ(pipeline::ParamValueOr(fx, "Scope", -1), c.scope) << c.kind;
        EXPECT_EQ(pipeline::ParamValueOr(fx, "Mask_Source", -1), c.maskSource) << c.kind;
    }
}

// The auto debris material is clamped to 0..9, so -3 is stored as 0 and 12 as 9.
TEST(FrameworkParameters, SetupResults) {
    struct Case {
        int material;
        int stored;
    } materials[] = {{-3, 0}, {0, 0}, {7, 7}, {9, 9}, {12, 9}};
    for (const auto& m : materials) {
        TestFXConfig config;
        config.autoDebrisMaterial = m.material;
        EXPECT_EQ(TestFXEffect(config).AutoDebrisMaterial(), m.stored) << m.material;
    }
    // Generic inertia stays on unless the effect text contains bodyVel or the lowercase word
    // inertia, even inside a comment. A capitalised Inertia does not count.
    struct Text {
        const char* text;
        bool generic;
    } texts[] = {
        {"void main() { fragColor = vec4( bodyVel( i_uv ), 0.0, 1.0 ); }", false},
        {"// inertia is handled here\nvoid main() { fragColor = vec4( 1.0 ); }", false},
        {"void main() { fragColor = vec4( Inertia ); }", true},
        {"void main() { fragColor = vec4( 1.0 ); }", true},
    };
    for (const auto& t : texts) {
        TestFXConfig config;
        config.effectText = t.text;
        EXPECT_EQ(TestFXEffect(config).GenericInertia(), t.generic) << t.text;
    }
}

TEST(ShaderAssembly, MainSourceStartsWithTheFrameworkBlockAndTheLibrary) {
    // Read from the expected text, the field order is: generic inertia, 3D, motion reveal, brand,
    // inertia source, own switches. ByUniform writes source 2 and Taps writes 0. FX_RELIEF_PASS is
    // 0 in both blocks, and the own switches follow it as 1 or 0.
    MainAssemblyFlags lightningLike{true, true, false, false, InertiaSource::ByUniform, {}};
    const std::string lightningBlock =
        "#define FX_GENERIC_INERTIA 1\n#define FX_MAKE_3D 1\n#define FX_MOTION_REVEAL 0\n#define FX_BRAND 0\n"
        "#define FX_INERTIA_SOURCE 2\n#define FX_RELIEF_PASS 0\n"
        "vec2 fxUV;\nvec2 fxUV0;\nuniform sampler2D revealField;\nuniform sampler2D inertiaField;\nuniform float fxInertiaPre;\n";
    EXPECT_EQ(MainFrameworkBlock(lightningLike), lightningBlock);
    MainAssemblyFlags other{false, false, true, true, InertiaSource::Taps, {{"FX_OWN_A", true}, {"FX_OWN_B", false}}};
    EXPECT_EQ(MainFrameworkBlock(other),
              "#define FX_GENERIC_INERTIA 0\n#define FX_MAKE_3D 0\n#define FX_MOTION_REVEAL 1\n#define FX_BRAND 1\n"
              "#define FX_INERTIA_SOURCE 0\n#define FX_RELIEF_PASS 0\n#define FX_OWN_A 1\n#define FX_OWN_B 0\n"
              "vec2 fxUV;\nvec2 fxUV0;\nuniform sampler2D revealField;\nuniform sampler2D inertiaField;\nuniform float fxInertiaPre;\n");
    const std::string source = AssembleMainSource("void main() { fragColor = vec4( 1.0 ); }", lightningLike);
    // rfind(x, 0) == 0 is a prefix test. The main source is the block, then the safe-math library,
    // then the rewritten prelude.
    EXPECT_EQ(source.rfind(lightningBlock + vrk::glsl::fx_safe_math, 0), 0u);
    const std::string rest = source.substr(lightningBlock.size() + std::string(vrk::glsl::fx_safe_math).size());
    EXPECT_EQ(rest.rfind(SafeMathRewrite(vrk::glsl::fx_prelude), 0), 0u) << "the rewritten prelude follows";
}

// The renaming is textual. The first void main() anywhere, a comment included, becomes fxMainVrk,
// while main () with a blank is left alone. i_uv is replaced even inside longer identifiers, and
// pow becomes fxPow.
TEST(ShaderAssembly, EffectTextQuirks) {
    const MainAssemblyFlags flags{true, false, false, false, InertiaSource::ByUniform, {}};
    struct Case {
        const char* what;
        const char* text;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    } cases[] = {
        {"the main becomes fxMainVrk and i_uv becomes fxUV",
         "void main() { fragColor = texture( inputTexture, i_uv ) * pow( 2.0, 1.0 ); }",
         {"void fxMainVrk() { fragColor = texture( inputTexture, fxUV ) * fxPow( 2.0, 1.0 ); }"},
         {"texture( inputTexture, i_uv ) *"}},
        {"a main in a comment is renamed instead of the real one",
         "// void main() was here\nvoid main() { fragColor = vec4( 1.0 ); }",
         {"// void fxMainVrk() was here\nvoid main() { fragColor = vec4( 1.0 ); }"},
         {}},
        {"a main with a blank keeps its name", "void main () { fragColor = vec4( 1.0 ); }",
         {"void main () { fragColor"}, {"fxMainVrk()\n"}},
        {"identifiers containing i_uv change too",
         "vec2 i_uv2; vec2 a = i_uv0; void main() { fragColor = vec4( i_uv2, a ); }",
         {"vec2 fxUV2; vec2 a = fxUV0;", "vec4( fxUV2, a )"},
         {"i_uv2"}},
    };
    for (const Case& c : cases) {
        const std::string source = AssembleMainSource(c.text, flags);
        for (const char* p : c.present) EXPECT_NE(source.find(p), std::string::npos) << c.what << ": " << p;
        for (const char* a : c.absent) EXPECT_EQ(source.find(a), std::string::npos) << c.what << ": " << a;
        // The wrapper after the effect keeps reading i_uv.
        EXPECT_NE(source.find("vec2 uv0 = i_uv / maxUV;"), std::string::npos) << c.what;
    }
}

TEST(ShaderAssembly, PassSources) {
    // Each pass source starts with its own define and a shorter declaration list without the
    // inertia field. It keeps i_uv, renames the effect's main to fxUnusedMainVrk and adds a main
    // that clamps fxPre to ±65000 or fxState to 0..65000.
    const std::string text = "vec4 fxPre( vec2 uv ) { return vec4( uv, i_uv ); }\nvec4 fxState( vec2 uv ) { return vec4( sqrt( uv.x ) ); }\n"
                             "void main() { fragColor = vec4( 1.0 ); }\n";
    const std::string declarations = "vec2 fxUV;\nvec2 fxUV0;\nuniform sampler2D revealField;\n";
    const std::string pre = AssemblePreSource(text);
    const std::string state = AssembleStateSource(text);
    EXPECT_EQ(pre.rfind("#define FX_PRE 1\n" + declarations + vrk::glsl::fx_safe_math, 0), 0u);
    EXPECT_EQ(state.rfind("#define FX_STATE 1\n" + declarations + vrk::glsl::fx_safe_math, 0), 0u);
    for (const std::string* s : {&pre, &state}) {
        EXPECT_NE(s->find("void fxUnusedMainVrk() { fragColor"), std::string::npos);
        EXPECT_NE(s->find("return vec4( uv, i_uv ); }"), std::string::npos) << "i_uv stays in pass sources";
        EXPECT_NE(s->find("vec4( fxSqrt( uv.x ) )"), std::string::npos);
        EXPECT_EQ(s->find("FX_GENERIC_INERTIA"), std::string::npos);
        EXPECT_EQ(s->find("inertiaField"), std::string::npos);
    }
    EXPECT_NE(pre.find("\nvoid main() { fragColor = clamp( fxPre( i_uv / maxUV ), vec4( -65000.0 ), vec4( 65000.0 ) ); }\n"),
              std::string::npos);
    EXPECT_NE(state.find("\nvoid main() { fragColor = clamp( fxState( i_uv / maxUV ), vec4( 0.0 ), vec4( 65000.0 ) ); }\n"),
              std::string::npos);
}

// Each variant is the general main with its switches set: the relief, the inertia source
// (the general program chooses by uniform) and the effect's own switches, all on in the
// general program and in the pass sources. An effect with nothing to leave out has none.
TEST(ShaderAssembly, VariantSourcesDifferOnlyInTheirSwitches) {
    // Applies each edit once, at its first match, in order. A missing pattern returns a message
    // instead, so the comparison fails and shows it.
    auto replaced = [](std::string text, const std::vector<std::pair<std::string, std::string>>& edits) {
        for (const auto& [from, to] : edits) {
            const size_t at = text.find(from);
            if (at == std::string::npos) return std::string("missing ") + from;
            text.replace(at, from.size(), to);
        }
        return text;
    };
    TestFXConfig config;
    config.make3D = true;
    config.pre = true;
    config.mainSwitches = {{"FX_OWN_PART", "Own_Amount"}};
    TestFXEffect fx(config);
    const std::string general = fx.GetFragmentCode();
    // Three switches give 2^3 variants. Bit 1 of the key is the relief, bit 2 the prefiltered
    // inertia source and bit 4 the own switch, so key 5 means relief, source 0 and the own part
    // on. The general program keeps source 2.
    ASSERT_EQ(fx.Variants().Count(), 8u);
    for (size_t key = 0; key < 8; ++key) {
        const bool relief = key & 1, prefiltered = key & 2, own = key & 4;
        EXPECT_EQ(fx.Variants().Source(key),
                  replaced(general, {{"#define FX_MAKE_3D 1\n", relief ? "#define FX_MAKE_3D 1\n" : "#define FX_MAKE_3D 0\n"},
                                     {"#define FX_INERTIA_SOURCE 2\n", prefiltered ? "#define FX_INERTIA_SOURCE 1\n"
                                                                                   : "#define FX_INERTIA_SOURCE 0\n"},
                                     {"#define FX_RELIEF_PASS 0\n", relief ? "#define FX_RELIEF_PASS 1\n" : "#define FX_RELIEF_PASS 0\n"},
                                     {"#define FX_OWN_PART 1\n", own ? "#define FX_OWN_PART 1\n" : "#define FX_OWN_PART 0\n"}}))
            << "key " << key;
    }
    // The pre pass keeps the effect switch on, like the general program.
    EXPECT_NE(fx.PreSource().find("#define FX_OWN_PART 1\n"), std::string::npos);
    // A key past Count gives an empty source.
    EXPECT_EQ(fx.Variants().Source(8), "");
    // The variants with the relief leave it to one relief program, which reads their colour.
    EXPECT_EQ(fx.Variants().ReliefSource(), replaced(general, {{"#define FX_RELIEF_PASS 0\n", "#define FX_RELIEF_PASS 2\n"}}));
    // SplitsRelief is true only for the odd keys below 8; key 8 lies outside the variants.
    for (size_t key = 0; key < 9; ++key) EXPECT_EQ(fx.Variants().SplitsRelief(key), key < 8 && (key & 1)) << key;

    // Past four effect switches the rest stay on in every variant.
    TestFXConfig many;
    // Five switches without make3D: two inertia sources times four varying switches give 32
    // variants, and FX_PART_4 stays 1 in all of them.
    for (int i = 0; i < 5; ++i) many.mainSwitches.emplace_back("FX_PART_" + std::to_string(i), "Amount_" + std::to_string(i));
    TestFXEffect manySwitches(many);
    ASSERT_EQ(manySwitches.Variants().Count(), 32u) << "inertia source and four switches";
    EXPECT_FALSE(manySwitches.Variants().SplitsRelief(1)) << "no relief, nothing to split";
    EXPECT_EQ(manySwitches.Variants().ReliefSource(), "");
    for (size_t key = 0; key < 32; ++key)
        EXPECT_NE(manySwitches.Variants().Source(key).find("#define FX_PART_4 1\n"), std::string::npos) << key;

    TestFXConfig plain;
    // The lowercase inertia in the comment turns generic inertia off, which leaves nothing to
    // vary.
    plain.effectText = "// inertia handled here\nvoid main() { fragColor = vec4( 1.0 ); }\n";
    EXPECT_EQ(TestFXEffect(plain).Variants().Count(), 0u) << "no relief, no generic inertia, no switch";
}

// A frame's key: the relief by the wrapper's own test, an effect switch off only at values of
// at most 0.001 (a NaN keeps the part in, as its runtime test would).
TEST(ShaderAssembly, TheFramesVariantFollowsTheParameters) {
    // 0.0011 is above 0.001 and sets relief bit 1, while 0.001 sets neither bit. A NaN Studio_3D
    // leaves the relief off, while a NaN Own_Amount keeps bit 4. Prefiltered adds bit 2, so 1, NaN
    // and true give 7.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    TestFXConfig config;
    config.make3D = true;
    config.mainSwitches = {{"FX_OWN_PART", "Own_Amount"}};
    TestFXEffect fx(config);
    auto set = [&fx](const char* name, float value) { fx.FindParam(name)->SetValue(value); };
    const struct {
        float studio, own;
        bool prefiltered;
        size_t key;
    } cases[] = {
        {0.0f, 0.0f, false, 0}, {0.0011f, 0.0f, false, 1}, {0.001f, 0.001f, true, 2},
        {nan, 0.0011f, false, 4}, {1.0f, nan, true, 7},    {-1.0f, -1.0f, false, 0},
    };
    for (const auto& c : cases) {
        set("Studio_3D", c.studio);
        set("Own_Amount", c.own);
        EXPECT_EQ(fx.VariantKey(c.prefiltered), c.key) << c.studio << " " << c.own << " " << c.prefiltered;
    }
}

// Passes are read at setup. A pass switched on afterwards reports on but has no source.
TEST(ShaderAssembly, SourcesFollowTheEffectsPasses) {
    TestFXConfig config;
    config.pre = true;
    TestFXEffect withPre(config);
    EXPECT_FALSE(withPre.PreSource().empty());
    EXPECT_TRUE(withPre.StateSource().empty());
    config.pre = false;
    config.preAfterSetup = true;  // too late: no source
    TestFXEffect late(config);
    EXPECT_TRUE(late.Pre().on);
    EXPECT_TRUE(late.PreSource().empty());
    // The same text assembled twice gives the same sources.
    TestFXConfig both;
    both.pre = both.state = true;
    TestFXEffect a(both), b(both);
    EXPECT_EQ(a.GetFragmentCode(), b.GetFragmentCode());
    EXPECT_EQ(a.PreSource(), b.PreSource());
    EXPECT_EQ(a.StateSource(), b.StateSource());
}
