#pragma once

#include <cstddef>

// What an asset's list tells each one-frame renderer drawing it. The
// renderers sit above the assets (meshes, sprites), which know them only
// through this.
class IntermediateUser
{
public:
    virtual void OnAssetBoundsChanged() = 0;
    // The user forgets the asset.
    virtual void OnAssetDeleted() = 0;

protected:
    ~IntermediateUser() = default;
};

// One link of an asset's list of the one-frame renderers drawing it.
struct IntermediateUserNode
{
    IntermediateUserNode* previous = nullptr;
    IntermediateUserNode* next = nullptr;
    IntermediateUser* user = nullptr;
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
