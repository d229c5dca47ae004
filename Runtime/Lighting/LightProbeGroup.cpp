/*
 * Threads the listed groups through their own m_Next and m_Previous links, so listing and
 * unlisting take constant time and allocate nothing. AddToManager puts a group at the front,
 * RemoveFromManager and the destructor take it out, and s_FirstListed is the shared head that
 * walks start from.
 */
#include "Runtime/Lighting/LightProbeGroup.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace
{
// The first listed group; null while none is. Main thread only.
LightProbeGroup* s_FirstListed = nullptr;
}  // namespace

LightProbeGroup::LightProbeGroup(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

LightProbeGroup::~LightProbeGroup()
{
    RemoveFromManager();
}

// The class stores nothing beyond its behaviour part.
template <class TransferFunction>
void LightProbeGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

void LightProbeGroup::AddToManager()
{
    // Linking a listed group a second time would make the list loop, so it is unlinked first and
    // moves to the front.
    if (m_Listed)
        RemoveFromManager();
    m_Next = s_FirstListed;
    m_Previous = nullptr;
    if (s_FirstListed != nullptr)
        s_FirstListed->m_Previous = this;
    s_FirstListed = this;
    m_Listed = true;
}

void LightProbeGroup::RemoveFromManager()
{
    if (!m_Listed)
        return;
    // Without a predecessor the group is the head: removing C from C, B, A makes B the first.
    if (m_Previous != nullptr)
        m_Previous->m_Next = m_Next;
    else
        s_FirstListed = m_Next;
    if (m_Next != nullptr)
        m_Next->m_Previous = m_Previous;
    m_Next = nullptr;
    m_Previous = nullptr;
    m_Listed = false;
}

LightProbeGroup* LightProbeGroup::GetFirstListed()
{
    return s_FirstListed;
}

LightProbeGroup* LightProbeGroup::GetNextListed() const
{
    return m_Next;
}

VANTU_INSTANTIATE_TRANSFER(LightProbeGroup)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(LightProbeGroup)
VANTU_IMPLEMENT_OBJECT_CLASS(LightProbeGroup, "LightProbeGroup")

VANTU_CORE_CLASS_REGISTRATION(LightProbeGroup)
{
    RegisterClassCallbacks(ClassID(LightProbeGroup), &LightProbeGroup::RegisterClassRecord, nullptr, nullptr, nullptr);
}
