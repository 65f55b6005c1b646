/*
 * Builds the main program's variants: Setup assembles one source for every combination of the
 * dimensions the effect has, and gives each an unbuilt program slot. Key bits from the lowest are
 * the relief, the inertia source, then the switches. KeyOf, At and Built map between keys, choices
 * and slots. When the relief dimension exists, a separate relief program is assembled alongside
 * the variants.
 */
#include "framework/MainVariants.h"

#include <algorithm>
#include <memory>

namespace {
// Source returns this by reference for an out-of-range key, so it must outlive every caller; a
// static empty string does.
const std::string kNoSource;
}

// Key bits, from the lowest: the relief (with the make-3D flag), the prefiltered inertia (with
// generic inertia), then one per effect switch.
size_t MainVariants::KeyOf(const Choice& choice) const {
    size_t key = 0, bit = 0;
    // With relief, inertia and two switches, a choice with the relief and switch 1 on gives bit 0
    // and bit 3: key 1 | 8 = 9.
    if (relief_) key |= size_t(choice.relief) << bit++;
    if (inertia_) key |= size_t(choice.prefiltered) << bit++;
    // Switches past switchCount_ take no bit, so they never select a variant.
    for (size_t i = 0; i < switchCount_; ++i, ++bit)
        if ((choice.switchesOn >> i) & 1u) key |= size_t(1) << bit;
    return key;
}

void MainVariants::Setup(std::string_view effectText, const MainAssemblyFlags& general) {
    relief_ = general.make3D;
    inertia_ = general.genericInertia;
    switchCount_ = std::min(general.switches.size(), kMaxSwitches);
    const size_t bits = size_t(relief_) + size_t(inertia_) + switchCount_;
    sources_.clear();
    programs_.clear();
    reliefSource_.clear();
    reliefProgram_.reset();
    // With nothing to leave out, the general program is the only one.
    if (bits == 0) return;
    // With relief, inertia and four switches that is 2^6 = 64 sources.
    for (size_t key = 0; key < (size_t(1) << bits); ++key) {
        MainAssemblyFlags flags = general;
        size_t bit = 0;
        if (relief_) {
            flags.make3D = (key >> bit++) & 1;
            // reliefPass 1 marks a variant that draws the colour for the relief program, and 0 one
            // that has no relief.
            flags.reliefPass = flags.make3D ? 1 : 0;
        }
        if (inertia_) flags.inertia = (key >> bit++) & 1 ? InertiaSource::Prefiltered : InertiaSource::Taps;
        for (size_t i = 0; i < switchCount_; ++i) flags.switches[i].second = (key >> bit++) & 1;
        sources_.push_back(AssembleMainSource(effectText, flags));
    }
    // These are slots only; nothing is compiled here.
    for (size_t key = 0; key < sources_.size(); ++key) programs_.push_back(std::make_unique<ffglex::FFGLShader>());
    if (relief_) {
        MainAssemblyFlags flags = general;
        // reliefPass 2 assembles the relief program itself, which every variant with bit 0 set
        // shares.
        flags.reliefPass = 2;
        reliefSource_ = AssembleMainSource(effectText, flags);
        reliefProgram_ = std::make_unique<ffglex::FFGLShader>();
    }
}

const std::string& MainVariants::Source(size_t key) const { return key < sources_.size() ? sources_[key] : kNoSource; }

ffglex::FFGLShader* MainVariants::At(size_t key) { return key < programs_.size() ? programs_[key].get() : nullptr; }

ffglex::FFGLShader* MainVariants::Built(size_t key) {
    ffglex::FFGLShader* program = At(key);
    return program && program->IsReady() ? program : nullptr;
}

int MainVariants::KeyOf(const ffglex::FFGLShader& program) const {
    for (size_t key = 0; key < programs_.size(); ++key)
        if (programs_[key].get() == &program) return int(key);
    return -1;
}

bool MainVariants::SplitsRelief(const ffglex::FFGLShader& program) const {
    const int key = KeyOf(program);
    return key >= 0 && SplitsRelief(size_t(key));
}

// When the relief bit exists, the prefiltered bit sits just above it: key 2 is prefiltered with
// relief, key 1 without it.
bool MainVariants::Prefiltered(size_t key) const { return inertia_ && ((key >> size_t(relief_)) & 1u); }

void MainVariants::Release() {
    // Sources and slots are kept, so the same variants can be built again.
    for (auto& program : programs_) program->FreeGLResources();
    if (reliefProgram_) reliefProgram_->FreeGLResources();
}
