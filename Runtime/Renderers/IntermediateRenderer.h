#pragma once

#include <cstddef>

class Object;
class IntermediateRenderer;

// One link of an asset's list of the one-frame renderers drawing it.
struct IntermediateUserNode
{
    IntermediateUserNode* previous = nullptr;
    IntermediateUserNode* next = nullptr;
    IntermediateRenderer* user = nullptr;
    bool IsLinked() const { return next != nullptr; }
    void Unlink();
};

// The list a mesh or sprite keeps of its intermediate users. Nodes unlink
// themselves when their renderer goes; the asset tells the rest when its
// bounds change and when it is deleted.
class IntermediateUserList
{
public:
    IntermediateUserList();
    ~IntermediateUserList();
    IntermediateUserList(const IntermediateUserList&) = delete;
    IntermediateUserList& operator=(const IntermediateUserList&) = delete;

    void Add(IntermediateUserNode& node);
    size_t Count() const;
    // Every user's bounds-changed hook.
    void NotifyBoundsChanged();
    // Every user's deleted hook (the user forgets the asset), then every node unlinked.
    void NotifyDeletedAndUnlinkAll();

private:
    IntermediateUserNode m_Head;
};

// A one-frame draw of a mesh or a sprite.
class IntermediateRenderer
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
    virtual void OnAssetBoundsChanged() {}
    virtual void OnAssetDeleted() { m_Asset = nullptr; }

private:
    friend class IntermediateUserList;
    IntermediateUserNode m_Node;
    Object* m_Asset = nullptr;
};
