// The framework's passes, one member each, and their order in the frame. Adding a pass: a
// file of its own, its member here and its entry in InFrameOrder.
#pragma once

#include <memory>
#include <vector>

#include "debris/DebrisLayer.h"
#include "framework/FieldsReadyHook.h"
#include "framework/FrameRunner.h"
#include "framework/MainPass.h"
#include "framework/PrePass.h"
#include "framework/StatePass.h"
#include "pipeline/HistoryCapture.h"
#include "pipeline/InertiaGate.h"
#include "pipeline/InertiaPrefilter.h"
#include "pipeline/MaskField.h"
#include "pipeline/MotionField.h"
#include "pipeline/PassTimers.h"
#include "pipeline/Physics.h"
#include "pipeline/ScaledOutput.h"
#include "pipeline/Stabilisation.h"

struct FramePasses {
    // `debris`: the debris layer (a test's may see its programs or textures refused).
    FramePasses(EffectHooks& hooks, EffectPrograms& programs, std::unique_ptr<DebrisLayer> debrisLayer)
        : fieldsReady(hooks),
          pre(hooks, programs),
          state(hooks, programs),
          debris(debrisLayer ? std::move(debrisLayer) : std::make_unique<DebrisLayer>()),
          main(hooks, programs, {debris.get(), &scaled}) {}

    std::vector<FrameRunner::Entry> InFrameOrder() {
        return {
            {kPassStab, &stabilisation},
            {kPassFields, &mask},
            {kPassFields, &motion},
            {kPassFields, &physics},
            {kPassFields, &inertia},
            {kPassFields, &inertiaGate},
            {kPassFields, &fieldsReady},
            {kPassHist, &history},
            {kPassPre, &pre},
            {kPassState, &state},
            {kPassMain, &main},
            {kPassBlit, &scaled},
            {kPassDebris, debris.get()},
        };
    }

    pipeline::StabilisationPass stabilisation;
    pipeline::MaskFieldPass mask;
    pipeline::MotionFieldPass motion;
    pipeline::PhysicsPass physics;
    pipeline::InertiaPrefilterPass inertia;
    pipeline::InertiaGatePass inertiaGate;
    FieldsReadyHook fieldsReady;
    pipeline::HistoryPass history;
    PrePass pre;
    StatePass state;
    pipeline::ScaledOutput scaled;
    std::unique_ptr<DebrisLayer> debris;
    MainPass main;  // after the stages that may take its picture
};
