// The effect's main program once for each combination of the parts a frame can leave out:
// the 3D relief while Studio_3D is off, the inertia source the frame does not use, and the
// effect's own switches (a part the effect guards with `#if NAME`). A software renderer runs
// a uniform branch's body for every pixel, so a part that is off still costs unless it is
// compiled out. The general program (every part behind its runtime test) is not kept here:
// it stays the plugin's own, and the fallback for a variant that fails to build.
// Each variant is a program slot that its owner queues when it likes: a link per variant is
// the largest build cost of an instance, so none is built before something can use it.
// A variant with the relief draws the effect's colour only; the relief program (one for all
// of them) then adds the relief, the motion reveal and the logo, so that no single program
// holds both halves: together they take over 100 ms to link on Intel's compiler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ffgl/ffglex/FFGLShader.h"
#include "framework/ShaderAssembly.h"

class MainVariants {
public:
    // Effect switches beyond these stay on in every variant (their runtime tests decide).
    static constexpr size_t kMaxSwitches = 4;

    // What a frame draws with: each bit of the key it makes.
    struct Choice {
        bool relief = false;       // Studio_3D passes the wrapper's test
        bool prefiltered = false;  // the inertia reads the prefiltered field
        uint32_t switchesOn = 0;   // bit i: the effect's switch i is on
    };

    MainVariants() = default;
    MainVariants(const MainVariants&) = delete;
    MainVariants& operator=(const MainVariants&) = delete;

    // The sources of every variant of `general` (whose own relief, inertia source and switch
    // values are ignored). Dimensions the effect does not have (no make-3D flag, no generic
    // inertia) get no variants.
    void Setup(std::string_view effectText, const MainAssemblyFlags& general);

    size_t Count() const { return sources_.size(); }
    // The key of a choice; bits of absent dimensions are left out.
    size_t KeyOf(const Choice& choice) const;
    // The key of a variant's program slot; -1 for any other program.
    int KeyOf(const ffglex::FFGLShader& program) const;
    // Empty for a key past Count().
    const std::string& Source(size_t key) const;

    // The program slot of a variant (requested or not); null for a key past Count().
    ffglex::FFGLShader* At(size_t key);
    // Null when the variant is not built (yet).
    ffglex::FFGLShader* Built(size_t key);
    // Whether the key leaves the inertia prefiltered (such variants serve outputs over 4 Mpx).
    bool Prefiltered(size_t key) const;
    // Whether the variant leaves the relief to the relief program.
    bool SplitsRelief(size_t key) const { return relief_ && key < sources_.size() && (key & 1u); }
    // The same for a program slot: false for any program that is not one of the variants.
    bool SplitsRelief(const ffglex::FFGLShader& program) const;
    // The relief program's slot (null without the relief dimension) and source.
    ffglex::FFGLShader* Relief() { return reliefProgram_.get(); }
    const std::string& ReliefSource() const { return reliefSource_; }
    void Release();

private:
    bool relief_ = false, inertia_ = false;
    size_t switchCount_ = 0;
    std::vector<std::string> sources_;
    std::vector<std::unique_ptr<ffglex::FFGLShader>> programs_;
    std::string reliefSource_;
    std::unique_ptr<ffglex::FFGLShader> reliefProgram_;
};
