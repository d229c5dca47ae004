// Editing the transform tree (re-parenting, detaching, sibling order) and
// finding transforms by path.

#include <cstring>

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GameObjects/TransformHierarchyWalk.h"
#include "Runtime/Logging/LogAssert.h"

namespace TransformHierarchy
{
// The step budget of every AncestorBudget and WalkSubtree is read from here, so a count that is
// too low would make a sound hierarchy look like a cycle.
int32_t g_LiveTransformCount = 0;
uint64_t g_PathGeneration = 0;
uint64_t g_FatherLinkGeneration = 1;
uint64_t g_CycleWalk = 0;

void ReportCycle(const Transform& start)
{
    ErrorStringObject("Transform hierarchy contains a cycle. The walk through it was cut short.",
                      start.GetInstanceID());
}

// Push calls this when all frames are in use. The first growth copies the 64 inline frames to the
// heap and doubles the capacity to 128; later ones only enlarge the heap array. m_Frames is read
// again each time because the resize may move the array.
void WalkStack::Grow()
{
    if (m_Frames == m_Inline)
        m_Overflow.assign(m_Inline, m_Inline + m_Depth);
    m_Capacity *= 2;
    m_Overflow.resize_uninitialized(m_Capacity);
    m_Frames = m_Overflow.data();
}

AncestorChain::AncestorChain(const Transform& start) : m_Overflow(kMemTempAlloc), m_Entries(m_Inline), m_Count(0)
{
    AncestorBudget budget(start);
    for (const Transform* t = &start; t != nullptr; t = t->GetParent())
    {
        // The first 32 entries stay inline. The 33rd moves them all to the heap so that the
        // indices stay contiguous; m_Entries is set only after the loop, since push_back may move
        // the array.
        if (m_Count == kInlineCount)
        {
            m_Overflow.assign(m_Inline, m_Inline + m_Count);
            m_Entries = nullptr;
        }
        if (m_Count >= kInlineCount)
            m_Overflow.push_back(t);
        else
            m_Inline[m_Count] = t;
        ++m_Count;
        // The start costs no step. The entry that exceeds the budget is already stored, so a
        // cyclic chain comes back cut short, with repeated entries, and is still valid to index.
        if (t != &start && !budget.Step())
            break;
    }
    if (m_Count > kInlineCount)
        m_Entries = m_Overflow.data();
}
}  // namespace TransformHierarchy

uint64_t GetTransformPathGeneration()
{
    return AtomicLoad<kAtomicAcquire>(&TransformHierarchy::g_PathGeneration);
}

// RemoveChild, RelinkParent and SetSiblingIndex call this before they touch a child list.
// AttachClonedChild does not; NoteClonedLinks moves both generations in one call.
void ChangeTransformPaths()
{
    AtomicAdd(&TransformHierarchy::g_PathGeneration, 1);
}

namespace
{
// The path lookup's nesting counter; a lookup nested this deep finds nothing.
thread_local int t_PathLookupDepth = 0;
// Each further path segment nests one lookup, so a path of 2000 names can still be resolved and
// one of 2001 cannot. The limit bounds the recursion on long paths.
const int kMaxPathLookupDepth = 2000;

void SendToGameObject(Transform* transform, const MessageIdentifier& message)
{
    if (transform == nullptr)
        return;
    if (Vantu::GameObject* gameObject = transform->GetGameObject())
    {
        MessageData data;
        gameObject->SendMessageAny(message, data);
    }
}

bool IsBeingDestroyed(const Transform* transform)
{
    // A null transform counts as not being destroyed, which lets SetParent test a null father when
    // it detaches.
    return transform != nullptr && transform->GetGameObject() != nullptr && transform->GetGameObject()->IsDestroying();
}

bool IsActivating(const Transform* transform)
{
    return transform != nullptr && transform->GetGameObject() != nullptr && transform->GetGameObject()->IsActivating();
}

// The name has exactly the segment's length and bytes.
bool NameMatches(const char* name, const char* segment, size_t length)
{
    // The comparison comes first: once it succeeds the name has at least that many characters, so
    // name[length] can be read. For the segment "Arm", the name "Armature" passes the comparison
    // but fails on the fourth character.
    return std::strncmp(name, segment, length) == 0 && name[length] == 0;
}
}  // namespace

int Transform::FindChildEntry(const Transform* child) const
{
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        if (m_Children[i] == child)
            return (int)i;
    }
    return -1;
}

// Removes every entry equal to the child, duplicates included, and keeps the order of the others.
// The path generation moves even when nothing is found.
bool Transform::RemoveChild(const Transform* child)
{
    ChangeTransformPaths();
    bool removed = false;
    // The last child leaves in constant time.
    while (!m_Children.empty() && m_Children.back() == child)
    {
        m_Children.pop_back();
        removed = true;
    }
    for (size_t i = 0; i < m_Children.size();)
    {
        if (m_Children[i] == child)
        {
            // The index stays put after an erase, because the next entry has slid into this place.
            m_Children.erase(m_Children.begin() + i);
            removed = true;
        }
        else
            ++i;
    }
    return removed;
}

void Transform::NoteFatherLinked()
{
    AtomicAdd(&TransformHierarchy::g_FatherLinkGeneration, 1);
}

void Transform::NoteClonedLinks()
{
    ChangeTransformPaths();
    NoteFatherLinked();
}

// Appends without looking at an earlier father or moving a generation, so it suits a child that is
// in no other child list.
void Transform::AttachClonedChild(Transform& child)
{
    m_Children.push_back(&child);
    child.m_Father = this;
}

void Transform::RelinkParent(Transform* newFather)
{
    ChangeTransformPaths();
    // Detaching cannot close a cycle, so only a link to a real father moves this generation.
    if (newFather != nullptr)
        NoteFatherLinked();
    // The old father has to be reached through m_Father before that is overwritten. The child
    // becomes the last sibling under the new one.
    if (m_Father != nullptr)
        m_Father->RemoveChild(this);
    if (newFather != nullptr)
        newFather->m_Children.push_back(this);
    m_Father = newFather;
}

void Transform::SetLocalScaleForWorldMatrix(const Matrix3x3f& worldRotationAndScale)
{
    // With its own scale at one, the world matrix holds only what the fathers and the rotation
    // contribute. Its inverse times the wanted matrix leaves the local scale on the diagonal:
    // under an unrotated father of scale 2, a wanted world scale of 6 gives 0.5 * 6 = 3.
    m_LocalScale = Vector3f(1.0f, 1.0f, 1.0f);
    Matrix3x3f withoutScale = GetWorldRotationAndScale();
    withoutScale.Invert();
    withoutScale.MultiplyInPlace(worldRotationAndScale);
    // Shear that a local scale cannot express is dropped.
    m_LocalScale = Vector3f(withoutScale.Get(0, 0), withoutScale.Get(1, 1), withoutScale.Get(2, 2));
    UpdateScaleKind();
}

// A null father detaches. True means the father is now the requested one, also when it already was
// and nothing was sent. Every refusal comes before the first message and the first edit, so false
// leaves the tree as it was.
bool Transform::SetParent(Transform* newFather, bool keepWorldPose)
{
    if (newFather == m_Father)
        return true;
    if (IsBeingDestroyed(this) || IsBeingDestroyed(newFather))
        return false;
    if (IsActivating(m_Father) || IsActivating(newFather))
    {
        ErrorStringObject("Cannot change GameObject hierarchy while activating or deactivating the parent.",
                          GetInstanceID());
        return false;
    }
    // Not under itself, nor into a chain of fathers that does not end.
    TransformHierarchy::AncestorBudget budget(*this);
    // Meeting this transform on the way up means the new father lies below it, and linking them
    // would close a loop. The budget ends the walk when the chain already loops without containing
    // this transform.
    for (const Transform* t = newFather; t != nullptr; t = t->m_Father)
    {
        if (t == this || !budget.Step())
            return false;
    }

    SendBeforeParentChanged();

    Vector3f worldPosition;
    Quaternionf worldRotation;
    Matrix3x3f worldRotationAndScale;
    // The world pose has to be read before relinking; afterwards the same local values are
    // relative to another father.
    if (keepWorldPose)
    {
        GetPositionAndRotation(worldPosition, worldRotation);
        worldRotationAndScale = GetWorldRotationAndScale();
    }
    const bool isRectTransform = GetCachedClassID() == ClassID(RectTransform);
    if (isRectTransform)
        CaptureWorldRect();

    // RelinkParent overwrites m_Father, and the old father still has to be told that its children
    // changed.
    Transform* previousFather = m_Father;
    RelinkParent(newFather);

    // Keeping the local values under another father may change the whole world pose, so all the
    // flags are sent. When the pose is restored, only the change of parent is left to report.
    int mask = kParentChanged | kPositionChanged | kRotationChanged | kScaleChanged;
    if (keepWorldPose)
    {
        // Rotation goes before scale, because the scale is solved against the world matrix that
        // this rotation produces.
        SetPositionAndRotationWithoutNotification(worldPosition, worldRotation);
        SetLocalScaleForWorldMatrix(worldRotationAndScale);
        if (isRectTransform)
            RestoreWorldRect();
        mask = kParentChanged;
    }
    SendTransformChanged(mask);
    SendToGameObject(previousFather, kOnTransformChildrenChanged);
    SendToGameObject(newFather, kOnTransformChildrenChanged);
    InvalidateWorldMatrices();
    return true;
}

void Transform::RemoveFromParent(bool sendMessages)
{
    if (m_Father == nullptr)
        return;
    // Without a game object there is no receiver, so a request for messages is ignored.
    const bool messages = sendMessages && GetGameObject() != nullptr;
    if (messages)
        SendBeforeParentChanged();
    Transform* father = m_Father;
    father->RemoveChild(this);
    if (messages)
    {
        SendTransformChanged(kParentChanged);
        SendToGameObject(father, kOnTransformChildrenChanged);
    }
}

void Transform::SetSiblingIndex(int index, bool notify)
{
    if (m_Father == nullptr)
        return;
    TransformList& siblings = m_Father->m_Children;
    size_t count = siblings.size();
    if ((unsigned)index < count && siblings[(size_t)index] == this)
        return;
    // Negative and too large indices mean "last".
    size_t target = count > 0 && (unsigned)index <= count - 1 ? (size_t)(unsigned)index : (count > 0 ? count - 1 : 0);
    m_Father->RemoveChild(this);
    // RemoveChild may have taken out more than one entry, which would leave the target past the
    // end.
    if (target > siblings.size())
        target = siblings.size();
    Transform* self = this;
    ChangeTransformPaths();
    siblings.insert(siblings.begin() + target, &self, &self + 1);
    if (notify)
        SendTransformChanged(kSiblingOrderChanged);
}

// The implementation returns from many places; counting here keeps each increment paired with its
// decrement.
Transform* Transform::FindRelativeTransformWithPath(const char* path, bool onlyActive)
{
    if (t_PathLookupDepth >= kMaxPathLookupDepth)
        return nullptr;
    ++t_PathLookupDepth;
    Transform* found = FindRelativeTransformWithPathImpl(path, onlyActive);
    --t_PathLookupDepth;
    return found;
}

Transform* Transform::FindRelativeTransformWithPathImpl(const char* path, bool onlyActive)
{
    // The end of the path, also after a trailing slash: "Arm/" finds the same transform as "Arm".
    if (path[0] == 0)
        return this;
    if (path[0] == '.' && path[1] == '.')
    {
        if (path[2] == 0)
            return m_Father;
        if (path[2] == '/')
            return m_Father != nullptr ? m_Father->FindRelativeTransformWithPath(path + 3, onlyActive) : nullptr;
        // Anything else after the two dots is an ordinary name.
    }
    // Recursion gets here too: for "Arm//Hand" the rest after the first slash is "/Hand", which is
    // searched from the roots and not below Arm.
    if (path[0] == '/')
        return FindTransformWithAbsolutePath(path);

    const char* separator = std::strchr(path, '/');
    size_t length = separator != nullptr ? (size_t)(separator - path) : std::strlen(path);
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        Transform* child = m_Children[i];
        if (child == nullptr)
            continue;
        Vantu::GameObject* gameObject = child->GetGameObject();
        // The filter covers the children tested at this level; the recursion below passes false,
        // so deeper levels may be inactive.
        if (onlyActive && (gameObject == nullptr || !gameObject->IsActiveInHierarchy()))
            continue;
        if (!NameMatches(child->GetName(), path, length))
            continue;
        if (separator == nullptr)
            return child;
        // Equally named siblings: the next one is tried when this subtree
        // does not hold the rest of the path.
        if (Transform* found = child->FindRelativeTransformWithPath(separator + 1, false))
            return found;
    }
    return nullptr;
}

// Searches active game objects, tagged ones first. With a leading slash the first name must belong
// to a transform without a father; without one it may match at any depth.
Transform* Transform::FindTransformWithAbsolutePath(const char* path)
{
    const bool rooted = path[0] == '/';
    if (rooted)
        ++path;
    if (path[0] == 0)
        return nullptr;
    const char* separator = std::strchr(path, '/');
    size_t length = separator != nullptr ? (size_t)(separator - path) : std::strlen(path);

    const Vantu::ActiveGameObjectLink* lists[2] = {Vantu::GetTaggedActiveGameObjects(),
                                                   Vantu::GetUntaggedActiveGameObjects()};
    for (const Vantu::ActiveGameObjectLink* head : lists)
    {
        if (head == nullptr)
            continue;
        // The list is circular and its head is only a marker, so the loop starts after it and ends
        // on reaching it again.
        for (const Vantu::ActiveGameObjectLink* link = head->next; link != head; link = link->next)
        {
            Vantu::GameObject* gameObject = link->owner;
            if (!NameMatches(gameObject->GetName(), path, length))
                continue;
            Transform* transform = gameObject->GetTransform();
            if (transform == nullptr || (rooted && transform->m_Father != nullptr))
                continue;
            if (separator == nullptr)
                return transform;
            if (Transform* found = transform->FindRelativeTransformWithPath(separator + 1, true))
                return found;
        }
    }
    return nullptr;
}

std::string Transform::GetPathRelativeTo(const Transform* ancestor) const
{
    if (this == ancestor)
        return std::string();
    TransformHierarchy::AncestorChain chain(*this);
    // Up to, not including, the ancestor; up to the root when it is none.
    size_t count = 0;
    // For the chain Hand, Arm, Body and the ancestor Body the count is 2, and the loop below runs
    // from index 1 down to 0 to give "Arm/Hand".
    while (count < chain.Size() && &chain[count] != ancestor)
        ++count;
    std::string path;
    for (size_t i = count; i-- > 0;)
    {
        path += chain[i].GetName();
        if (i > 0)
            path += '/';
    }
    return path;
}
