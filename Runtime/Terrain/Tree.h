#pragma once

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameObjects/Component.h"
#include "Runtime/Terrain/TreeWind.h"

class Renderer;
class TreeWindAsset;

// The component a tree object carries beside its renderer. Just before the
// renderer draws it puts the wind into the renderer's own property block:
// the shared tree wind of its asset (one update per frame for a whole LOD
// group), or without an asset the summed wind-zone force as "_Wind".
class Tree : public Vantu::Component
{
    VANTU_DECLARE_OBJECT_CLASS(Tree, Vantu::Component, Tree)

public:
    Tree(MemLabelIdentifier label, ObjectCreationMode mode);

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The game object's renderer sends "OnWillRenderObject" for it.
    uint32_t GetSupportedMessages() override;
    // The mesh renderer keeps no wind values after the tree goes.
    void WillDestroyComponent() override;

    // The pre-draw step, run from "OnWillRenderObject".
    void OnWillRenderObject();

    PPtr<TreeWindAsset> GetTreeWindAsset() const { return m_TreeWindAsset; }
    void SetTreeWindAsset(PPtr<TreeWindAsset> asset) { m_TreeWindAsset = asset; }
    float GetLastWindUpdateTime() const { return m_LastWindUpdateTime; }
    const TreeWindInstanceTimes& GetInstanceTimes() const { return m_InstanceTimes; }

    static void InitializeClass();

private:
    // Whether the tree wind is enabled on the renderer.
    bool UpdateTreeWind(TreeWindAsset& asset, Renderer& renderer);

    PPtr<TreeWindAsset> m_TreeWindAsset;
    float m_LastWindUpdateTime;
    TreeWindInstanceTimes m_InstanceTimes;
};
