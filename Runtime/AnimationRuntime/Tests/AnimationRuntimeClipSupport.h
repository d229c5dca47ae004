/*
 * Builds a whole animator for a test from a controller description and clip recipes, then steps it
 * and gives access to its records. LineKeys and FloatClip help to make the recipes; the
 * AnimatorHarness constructor turns them into a controller, a clip set, avatar records, an
 * evaluation constant and controller records, in that order. A test has to check Bound() before it
 * steps or reads anything, since the accessors follow pointers that a failed build leaves null.
 */
#pragma once

// An animator around a controller and clips made by the builders, bound
// the way the animator binds and stepped through the batch evaluator.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/AnimationRuntime/AnimatorBatch.h"
#include "Runtime/AnimationRuntime/AnimatorBinding.h"
#include "Runtime/AnimationRuntime/ClipBuilder.h"
#include "Runtime/AnimationRuntime/ControllerBuilder.h"
#include "Runtime/AnimationRuntime/Tests/AnimationRuntimeControllerSupport.h"

namespace Kinemot
{
struct ClipRecipe
{
    ClipDescription description;
    std::vector<ClipValueBinding> values;
    // The clip set's record for it has no clip.
    bool missing = false;
};

inline std::vector<CurveKey> LineKeys(float from, float to, float length = 1)
{
    // Equal slopes at both keys make the cubic a straight line: LineKeys(2, 6, 2) has slope 2 and
    // runs from 2 at time 0 to 6 at time 2. The length must not be 0.
    float slope = (to - from) / length;
    return {{0, from, slope, slope}, {length, to, slope, slope}};
}

// A clip of one second driving one float value with one curve per value.
inline ClipRecipe FloatClip(std::vector<std::pair<uint32_t, std::vector<CurveKey>>> curves, bool loop = true)
{
    ClipRecipe recipe;
    recipe.description.loopTime = loop;
    for (auto& curve : curves)
    {
        // Curve and binding are added in step, so curve i drives value i.
        recipe.description.curves.streamed.push_back(curve.second);
        recipe.values.push_back({curve.first, kFloatType});
    }
    return recipe;
}

class AnimatorHarness
{
public:
    AnimatorHarness(const ControllerDescription& description, const std::vector<ClipRecipe>& clips,
                    const AvatarConstant* avatar = nullptr)
        : m_Blobs(16384), m_Records(kMemAnimation)
    {
        m_Controller = BuildControllerConstant(description, m_Blobs);
        // Leaving early keeps m_Bound false, which is how a test learns that a build step failed.
        if (m_Controller == nullptr)
            return;
        std::vector<ClipSetEntry> entries;
        // A missing recipe still adds an entry, with a null clip, so the clips after it keep their
        // index.
        for (const ClipRecipe& recipe : clips)
            entries.push_back(
                {recipe.missing ? nullptr : BuildClipMuscleConstant(recipe.description, m_Blobs), recipe.values, {}});
        m_Set = BuildClipSet(*m_Controller, entries, m_Blobs);
        if (m_Set == nullptr)
            return;
        m_Bound = BindAvatarRecords(m_Bind, avatar, true, xform(), m_Records);
        if (!m_Bound)
            return;
        // Reads the avatar constant that BindAvatarRecords has put into m_Bind, so it has to come
        // after that call.
        m_Constant = BuildEvaluationConstant(*m_Controller, *m_Bind.m_AvatarConstant, *m_Set, m_Blobs);
        // The && keeps BindControllerRecords from reading the defaults of a constant that was not
        // built.
        m_Bound = m_Constant != nullptr &&
                  BindControllerRecords(m_Bind, *m_Controller, *m_Set, *m_Set->m_DynamicValueConstant,
                                        m_Constant->m_DefaultValues, false, m_Records);
        m_Animator = MakeAnimatorEvaluation(m_Bind, *m_Constant);
    }
    ~AnimatorHarness()
    {
        // The records go before the set they were bound to.
        UnbindRecords(m_Bind, m_Records);
        ReleaseAnimationSet(m_Set, m_Blobs);
    }
    // The destructor releases the records and the set, and a copy would release them a second
    // time.
    AnimatorHarness(const AnimatorHarness&) = delete;
    AnimatorHarness& operator=(const AnimatorHarness&) = delete;

    bool Bound() const { return m_Bound; }
    void Step(float deltaTime) { UpdateAnimatorBatch(&m_Animator, 1, deltaTime); }

    // The output slot of a float value.
    float Float(uint32_t id) { return Output().m_FloatValues[FloatSlot(id)]; }
    // Matches id and type together and returns m_Index, the slot among the float values, not the
    // position in the loop. An unknown id fails the test but still returns 0, so the caller runs
    // on and reads slot 0.
    uint32_t FloatSlot(uint32_t id)
    {
        const ValueArrayConstant& values = *m_Set->m_DynamicValueConstant;
        for (uint32_t i = 0; i < values.m_Count; ++i)
            if (values.m_ValueArray[i].m_ID == id && values.m_ValueArray[i].m_Type == kFloatType)
                return values.m_ValueArray[i].m_Index;
        ADD_FAILURE() << "no float value " << id;
        return 0;
    }
    ValueArray& Output() { return *m_Bind.m_AvatarOutput->m_DynamicValuesOutput; }
    // Follows the motion output pointer, so it may be called only when the binding has made one.
    MotionOutput& Motion() { return *m_Bind.m_AvatarOutput->m_MotionOutput; }
    AvatarMemory& Memory() { return *m_Bind.m_AvatarMemory; }
    ControllerMemory& Controller() { return *m_Bind.m_AvatarMemory->m_ControllerMemory; }
    ControllerWorkspace& Workspace() { return *m_Bind.m_AvatarWorkspace->m_ControllerWorkspace; }
    AnimatorEvaluation& Animator() { return m_Animator; }
    AnimatorRecords& Records() { return m_Bind; }
    const AnimationSet& Set() const { return *m_Set; }
    const EvaluationConstant& Constant() const { return *m_Constant; }

private:
    // Both allocators are declared ahead of what is built from them, so they are destroyed after
    // it and outlive the destructor body that releases into them.
    memory::ChainedAllocator m_Blobs;
    memory::KinemotAllocator m_Records;
    ControllerConstant* m_Controller = nullptr;
    AnimationSet* m_Set = nullptr;
    EvaluationConstant* m_Constant = nullptr;
    AnimatorRecords m_Bind;
    AnimatorEvaluation m_Animator;
    bool m_Bound = false;
};
}  // namespace Kinemot
