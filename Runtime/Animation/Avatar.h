#pragma once

#include "Runtime/AnimationRuntime/Blob.h"
#include "Runtime/AnimationRuntime/BlobTOS.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectUserList.h"

namespace Kinemot
{
struct AvatarConstant;
}

// Carries a character's skeleton and humanoid description to the animators
// that play on it. Its constant is one blob in its own allocator; the
// animators linked into its user list hear "OnDidModifyAvatar" whenever the
// content is replaced or goes away.
class Avatar : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(Avatar, NamedObject, Avatar)

public:
    Avatar(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Avatar() override;

    void CleanupBeforeDestroy() override;
    void OnAfterLoad(int mode) override;
    void CheckConsistency() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Null until the first transfer.
    const Kinemot::AvatarConstant* GetAsset() const { return m_Avatar; }
    Kinemot::AvatarConstant* GetAsset() { return m_Avatar; }
    bool IsHuman() const;

    const Kinemot::TOSMap& GetTOS() const { return m_TOS; }
    Kinemot::TOSMap& GetTOS() { return m_TOS; }
    uint32_t GetAvatarSize() const { return m_AvatarSize; }
    Kinemot::memory::ChainedAllocator& GetAllocator() { return m_Allocator; }
    ObjectUserList& GetObjectUsers() { return m_ObjectUsers; }

private:
    // Releases the blob and leaves a default constant in its place.
    void MakeEmpty();

    Kinemot::memory::ChainedAllocator m_Allocator;
    Kinemot::AvatarConstant* m_Avatar;
    Kinemot::TOSMap m_TOS;
    uint32_t m_AvatarSize;
    ObjectUserList m_ObjectUsers;
};
