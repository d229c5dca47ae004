#pragma once

#include "Runtime/BaseClasses/IntermediateUserList.h"

class Object;

// A one-frame draw of a mesh or a sprite.
class IntermediateRenderer : public IntermediateUser
{
public:
    IntermediateRenderer() { m_Node.user = this; }
    virtual ~IntermediateRenderer() { m_Node.Unlink(); }
    IntermediateRenderer(const IntermediateRenderer&) = delete;
    IntermediateRenderer& operator=(const IntermediateRenderer&) = delete;

    // Links this renderer to the asset's list; the asset is what it draws.
    void Attach(Object* asset, IntermediateUserList& users)
    {
        m_Asset = asset;
        users.Add(m_Node);
    }
    Object* GetAsset() const { return m_Asset; }
    // Mesh kinds keep no bounds of their own, so nothing to do.
    void OnAssetBoundsChanged() override {}
    void OnAssetDeleted() override { m_Asset = nullptr; }

private:
    IntermediateUserNode m_Node;
    Object* m_Asset = nullptr;
};
