// The prelude program and every program the framework assembles, checked by the
// reference GLSL front end (glslangValidator). Drivers differ in what they let through; this
// catches GLSL that only a lenient driver accepts. Skipped when the tool is not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "debris/MaterialVariant.h"
#include "debris/Materials.h"
#include "effects/lightning/VELT_Lightning.h"
#include "glsl/blob_cell_sums.h"
#include "glsl/pass_blit.h"
#include "glsl/pass_blur.h"
#include "glsl/pass_blur_vertical.h"
#include "glsl/pass_flow_derivatives.h"
#include "glsl/pass_history_copy.h"
#include "glsl/pass_inertia.h"
#include "glsl/pass_inertia_gate_pool.h"
#include "glsl/pass_inertia_gate_spread.h"
#include "glsl/pass_mask.h"
#include "glsl/pass_motion.h"
#include "glsl/pass_physics.h"
#include "glsl/pass_quad_vertex.h"
#include "glsl/pass_reveal.h"
#include "glsl/pass_smooth.h"
#include "glsl/pass_stabilise.h"
#include "glsl/debris_atlas.h"
#include "glsl/debris_bin.h"
#include "glsl/debris_bin_vertex.h"
#include "glsl/debris_draw.h"
#include "glsl/debris_draw_empty.h"
#include "glsl/debris_sim.h"
#include "glsl/debris_tile_vertex.h"
#include "tests/gl/GlslEval.h"
#include "tests/plugins/ReferenceLightningEffect.h"
#include "tests/plugins/TestFXEffect.h"
#include "tests/plugins/TestMixer.h"
#include "tests/plugins/TestSource.h"

#ifndef VRK_GLSLANG_VALIDATOR
// An empty path makes every test here skip rather than fail.
#define VRK_GLSLANG_VALIDATOR ""
#endif

namespace {

namespace fs = std::filesystem;

// ran stays false only when a stage could not be written, valid is true when the validator exits
// with status 0, and output holds everything it printed on both streams.
struct Outcome {
    bool ran = false;
    bool valid = false;
    std::string output;
};

// One stage of a program: the validator tells the stage by the file's extension.
struct Stage {
    // The validator picks the shader stage from this extension, so it must match the text's stage.
    const char* extension;  // "vert", "frag"
    std::string text;
};

// Writes each stage to a file and runs the validator on them; several stages are linked, which
// also checks that what one stage passes on the next one takes in, type and interpolation.
Outcome Validate(const std::string& validator, const std::vector<Stage>& stages) {
    // The steady clock's count gives the temporary files of each call a fresh name, so one
    // validation does not read another's sources or log.
    const std::string stem =
        "vrk_glsl_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    const fs::path dir = fs::temp_directory_path();
    const fs::path log = dir / (stem + ".log");
    std::vector<fs::path> sources;
    Outcome outcome;
    // -l asks the validator to link the stages, which is only needed when there is more than one.
    std::string command = "\"" + validator + "\"" + (stages.size() > 1 ? " -l" : "");
    for (const Stage& stage : stages) {
        sources.push_back(dir / (stem + "." + stage.extension));
        std::ofstream out(sources.back(), std::ios::binary);
        out << stage.text;
        // A write failure returns an outcome with ran false, before the validator is run.
        if (!out) return outcome;
        command += " \"" + sources.back().string() + "\"";
    }
    // Both output streams go to the log so the test can print the validator's messages on failure.
    command += " > \"" + log.string() + "\" 2>&1";
#if defined(_WIN32)
    command = "\"" + command + "\"";  // cmd.exe strips one pair of outer quotes
#endif
    // Only the exit status decides validity; the log is read afterwards for the message.
    const int status = std::system(command.c_str());
    std::ifstream in(log, std::ios::binary);
    std::stringstream printed;
    printed << in.rdbuf();
    in.close();
    // The error code form of remove reports a missing file in ignored instead of throwing.
    std::error_code ignored;
    for (const fs::path& source : sources) fs::remove(source, ignored);
    fs::remove(log, ignored);
    outcome.ran = true;
    outcome.valid = status == 0;
    outcome.output = printed.str();
    return outcome;
}

// A fragment shader alone.
Outcome Validate(const std::string& validator, const std::string& fragment) { return Validate(validator, {{"frag", fragment}}); }

}  // namespace

// A negative case runs next to the positive one, so a validator that passes everything, or that is
// not really run, fails the test.
TEST(GlslValidate, PreludeProgramIsValidGlsl) {
    const std::string validator = VRK_GLSLANG_VALIDATOR;
    std::error_code error;
    if (validator.empty() || !fs::exists(validator, error)) GTEST_SKIP() << "glslangValidator was not found at configure time";

    struct Case {
        const char* what;
        std::string main;
        bool valid;
    } cases[] = {
        {"trivial main", "void main() { fragColor = vec4( 0.0 ); }\n", true},
        // The validator must really be judging the text: an undeclared name fails.
        {"undeclared name", "void main() { fragColor = vec4( undeclaredName ); }\n", false},
    };
    for (const Case& c : cases) {
        // Only main is given; the assembler adds the prelude around it, so the prelude's
        // declarations are validated with it.
        const Outcome outcome = Validate(validator, vrk::test::AssemblePreludeFragment(c.main));
        ASSERT_TRUE(outcome.ran) << "could not write a temporary shader file";
        EXPECT_EQ(outcome.valid, c.valid) << c.what << ":\n" << outcome.output;
    }
}

// Each effect and test plugin builds its full fragment text through BuildFragmentSource, so the
// text validated is the one the framework would compile.
TEST(GlslValidate, EveryAssembledProgramIsValidGlsl) {
    const std::string validator = VRK_GLSLANG_VALIDATOR;
    std::error_code error;
    if (validator.empty() || !fs::exists(validator, error)) GTEST_SKIP() << "glslangValidator was not found at configure time";

    VELT_Lightning lightning;
    ReferenceLightningEffect reference;
    UnmendedGlowLightningEffect unmended;
    AllPiecesLightningEffect allPieces;
    TestFXConfig config;
    // Pre, state and a history of four are switched on so that the effect text may call preAt,
    // stateAt, echoAt, stateCell and preCell, and the assembled program must declare each of them.
    config.pre = config.state = true;
    config.history = 4;
    config.effectText =
        "vec4 fxPre( vec2 uv ) { return preAt( uv ) + vec4( uv, 0.0, 1.0 ); }\n"
        "vec4 fxState( vec2 uv ) { return stateAt( uv ) * 0.9 + echoAt( 1, uv ); }\n"
        "void main() { fragColor = safePM( texture( inputTexture, i_uv ) + stateCell( fxUV ) + preCell( fxUV0 ) ); }\n";
    TestFXEffect passes(config);
    TestSource source;
    TestMixer mixer;
    struct Case {
        std::string what;
        std::string source;
    };
    std::vector<Case> cases = {
        {"lightning main", lightning.BuildFragmentSource(lightning.GetFragmentCode())},
        {"lightning pre", lightning.BuildFragmentSource(lightning.PreSource())},
        {"former lightning main (test reference)", reference.BuildFragmentSource(reference.GetFragmentCode())},
        {"former lightning pre (test reference)", reference.BuildFragmentSource(reference.PreSource())},
        {"lightning main without the glow mend (test reference)", unmended.BuildFragmentSource(unmended.GetFragmentCode())},
        {"lightning main visiting every piece (test reference)", allPieces.BuildFragmentSource(allPieces.GetFragmentCode())},
        {"framework main with motion reveal", passes.BuildFragmentSource(passes.GetFragmentCode())},
        {"framework pre", passes.BuildFragmentSource(passes.PreSource())},
        {"framework state", passes.BuildFragmentSource(passes.StateSource())},
        {"test source", source.BuildFragmentSource(source.GetFragmentCode())},
        {"test mixer", mixer.BuildFragmentSource(mixer.GetFragmentCode())},
    };
    // Every material variant of the lightning is validated by its key, up to the count the variant
    // table reports.
    for (size_t key = 0; key < lightning.Variants().Count(); ++key)
        cases.push_back({"lightning main variant " + std::to_string(key),
                         lightning.BuildFragmentSource(lightning.Variants().Source(key))});
    cases.push_back({"lightning relief", lightning.BuildFragmentSource(lightning.Variants().ReliefSource())});
    // An ASSERT stops at the first file that could not be written, while an invalid program only
    // fails its own case and the loop goes on.
    for (const Case& c : cases) {
        const Outcome outcome = Validate(validator, c.source);
        ASSERT_TRUE(outcome.ran) << "could not write a temporary shader file";
        EXPECT_TRUE(outcome.valid) << c.what << ":\n" << outcome.output;
    }
}

// The pipeline's and the debris layer's own programs, which are complete texts.
TEST(GlslValidate, PassProgramsAreValidGlsl) {
    // Each of these texts carries its own version line and declarations, so it is validated as
    // given, without the prelude.
    const std::string validator = VRK_GLSLANG_VALIDATOR;
    std::error_code error;
    if (validator.empty() || !fs::exists(validator, error)) GTEST_SKIP() << "glslangValidator was not found at configure time";

    struct Case {
        const char* what;
        const char* source;
    } cases[] = {
        {"stabilisation", vrk::glsl::pass_stabilise},
        {"mask field", vrk::glsl::pass_mask},
        {"horizontal mask blur", vrk::glsl::pass_blur},
        {"vertical mask blur", vrk::glsl::pass_blur_vertical},
        {"motion field", vrk::glsl::pass_motion},
        {"flow smoothing", vrk::glsl::pass_smooth},
        {"flow derivatives", vrk::glsl::pass_flow_derivatives},
        {"physics", vrk::glsl::pass_physics},
        {"inertia prefilter", vrk::glsl::pass_inertia},
        {"inertia gate pooling", vrk::glsl::pass_inertia_gate_pool},
        {"inertia gate spread", vrk::glsl::pass_inertia_gate_spread},
        {"reveal field", vrk::glsl::pass_reveal},
        {"history copy", vrk::glsl::pass_history_copy},
        {"blit", vrk::glsl::pass_blit},
        {"blob cell sums", vrk::glsl::blob_cell_sums},
        {"debris simulation", vrk::glsl::debris_sim},
        {"debris atlas", vrk::glsl::debris_atlas},
        {"debris draw", vrk::glsl::debris_draw},
    };
    for (const Case& c : cases) {
        const Outcome outcome = Validate(validator, c.source);
        ASSERT_TRUE(outcome.ran) << "could not write a temporary shader file";
        EXPECT_TRUE(outcome.valid) << c.what << ":\n" << outcome.output;
    }
    // The pass programs' shared vertex stage.
    const Outcome quadVertex = Validate(validator, {{"vert", vrk::glsl::pass_quad_vertex}});
    // The vertex stage alone, with the extension telling the validator it is one.
    ASSERT_TRUE(quadVertex.ran) << "could not write a temporary shader file";
    EXPECT_TRUE(quadVertex.valid) << "pass quad vertex stage:\n" << quadVertex.output;
    // The debris draws as the layer builds them: the piece draw once per material with the tile
    // quads' vertex stage, the tile masks with their per-piece rectangles, and the plain copy with
    // the pass quad.
    struct Linked {
        std::string what;
        const char* vertex;
        std::string fragment;
    };
    std::vector<Linked> linked;
    // The draw program is validated once for each material row, as MaterialVariant specialises it,
    // and linked with the tile vertex stage it runs with.
    for (int row = 0; row < debris::kMaterialCount; ++row)
        linked.push_back({"debris draw of material row " + std::to_string(row), vrk::glsl::debris_tile_vertex,
                          debris::MaterialVariant(vrk::glsl::debris_draw, debris::MaterialAt(row))});
    linked.push_back({"debris tile masks", vrk::glsl::debris_bin_vertex, vrk::glsl::debris_bin});
    linked.push_back({"debris plain copy", vrk::glsl::pass_quad_vertex, vrk::glsl::debris_draw_empty});
    for (const Linked& l : linked) {
        // Two stages make Validate link them, so outputs and inputs must agree in type and
        // interpolation.
        const Outcome outcome = Validate(validator, {{"vert", l.vertex}, {"frag", l.fragment}});
        ASSERT_TRUE(outcome.ran) << "could not write a temporary shader file";
        EXPECT_TRUE(outcome.valid) << l.what << ":\n" << outcome.output;
    }
    // The link must really be judged: a fragment stage that takes the mask in as floats fails.
    const Outcome mismatched = Validate(validator, {{"vert", vrk::glsl::debris_tile_vertex},
                                                    {"frag", "#version 410 core\nflat in vec3 pieces;\nout vec4 o;\n"
                                                             "void main() { o = vec4( pieces, 1.0 ); }\n"}});
    // Without this failing case a validator that ignored the link would still pass the linked
    // programs above.
    ASSERT_TRUE(mismatched.ran) << "could not write a temporary shader file";
    EXPECT_FALSE(mismatched.valid) << "a vertex stage passing a uvec3 on to a fragment stage reading a vec3";
}
