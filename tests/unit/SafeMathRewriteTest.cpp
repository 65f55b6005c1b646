// The safe-math rewrite: which calls become their guarded twins, and which text is left alone.
#include <gtest/gtest.h>

#include "framework/SafeMathRewrite.h"

TEST(SafeMathRewrite, RewritesCallsAndOnlyCalls) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"pow(x, 2.0)", "fxPow(x, 2.0)"},
        {"pow (x, 2.0)", "fxPow (x, 2.0)"},
        {"pow\t(x, 2.0)", "fxPow\t(x, 2.0)"},
        {"pow\n(x, 2.0)", "pow\n(x, 2.0)"},               // a newline ends the call test
        {"a.pow(x)", "a.pow(x)"},                          // method-like use
        {"my_sqrt(x)", "my_sqrt(x)"},                      // end of a longer identifier
        {"slog(x)", "slog(x)"},
        {"(pow(x,y))", "(fxPow(x,y))"},
        {"y=sqrt(x);", "y=fxSqrt(x);"},
        {"inversesqrt(x)", "inversesqrt(x)"},
        {"log2(x) + log(x)", "fxLog2(x) + fxLog(x)"},
        {"atan(y, x)", "fxAtan(y, x)"},
        {"normalize(v)", "fxNormalize(v)"},
        {"smoothstep(0.0, 1.0, t)", "fxSmoothstep(0.0, 1.0, t)"},
        {"float pow(float a) { return a; }", "float fxPow(float a) { return a; }"},  // declarations too
        {"// pow(x) in a comment", "// fxPow(x) in a comment"},
        {"x = pow", "x = pow"},                            // the text ends after the name
        {"pow", "pow"},
        {"powder(x)", "powder(x)"},                        // no '(' right after the name
        {"sqrt(sqrt(x))", "fxSqrt(fxSqrt(x))"},
        {"exp(x) + length(v) + mod(a, b) + acos(c)", "exp(x) + length(v) + mod(a, b) + acos(c)"},
        {"2pow(x)", "2pow(x)"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(SafeMathRewrite(c.in), c.out) << "input: " << c.in;
}

TEST(SafeMathRewrite, ItsOwnOutputIsAFixedPoint) {
    const std::string text =
        "float f(float x) { return pow(x, 2.0) + sqrt(x) + log(x) + log2(x) + atan(x, 1.0); }\n"
        "vec3 g(vec3 v) { return normalize(v) * smoothstep(0.0, 1.0, v.x); }\n";
    const std::string once = SafeMathRewrite(text);
    EXPECT_EQ(SafeMathRewrite(once), once);
    for (const char* raw : {"pow(", "sqrt(", "log(", "log2(", "atan(", "normalize(", "smoothstep("})
        EXPECT_EQ(once.find(raw), std::string::npos) << raw;
}

TEST(SafeMathRewrite, ALongTextIsRewrittenCompletely) {
    // About 30 kB: the size of an assembled effect program.
    std::string text, expected;
    for (int i = 0; i < 600; ++i) {
        const std::string v = std::to_string(i);
        text.append("v").append(v).append(" = pow(a, b) + my_log(c) + inversesqrt(d);\n");
        expected.append("v").append(v).append(" = fxPow(a, b) + my_log(c) + inversesqrt(d);\n");
    }
    ASSERT_GT(text.size(), 28000u);
    EXPECT_EQ(SafeMathRewrite(text), expected);
}

TEST(ReplaceCalls, ContinuesAfterEachReplacement) {
    std::string text = "ff(ff(x))";
    ReplaceCalls(text, "ff", "fff");  // the replacement contains the name: no endless loop
    EXPECT_EQ(text, "fff(fff(x))");
    std::string empty = "abc(";
    ReplaceCalls(empty, "", "x");
    EXPECT_EQ(empty, "abc(");
}
