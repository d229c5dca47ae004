/*
 * Calls Behaviour methods through intrusive circular lists grouped by integer key. AddBehaviour
 * puts a node in its key's pending list; CommonUpdate moves pending nodes to the active lists,
 * then calls the chosen method on their owners, lowest key first. The four manager classes pass
 * that method and hold separate lists. Their instances sit in four globals, which
 * CreateBehaviourManagers must fill before a getter is used.
 */
#include "Runtime/GameObjects/BaseBehaviourManager.h"

#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
BaseBehaviourManager* g_BehaviourManager = nullptr;
BaseBehaviourManager* g_FixedBehaviourManager = nullptr;
BaseBehaviourManager* g_LateBehaviourManager = nullptr;
BaseBehaviourManager* g_UpdateManager = nullptr;

template <class T>
void DeleteManager(BaseBehaviourManager*& manager)
{
    VANTU_DELETE(static_cast<T*>(manager), kMemNewDelete);
    manager = nullptr;
}
}  // namespace

BaseBehaviourManager::BaseBehaviourManager() {}

BaseBehaviourManager::~BaseBehaviourManager()
{
    for (ListMap::value_type& entry : m_Lists)
    {
        // Behaviours that outlive the manager must not keep links into freed
        // heads: their nodes are left unlinked.
        for (BehaviourListNode* head : {&entry.second->active, &entry.second->pending})
        {
            // Unlink makes the following node the head's next, so the loop ends once the head
            // points to itself.
            while (!IsEmpty(*head))
                head->m_Next->Unlink();
        }
        VANTU_DELETE(entry.second, kMemNewDelete);
    }
}

void BaseBehaviourManager::MakeEmpty(BehaviourListNode& head)
{
    head.m_Previous = &head;
    head.m_Next = &head;
}

void BaseBehaviourManager::AppendToTail(BehaviourListNode& node, BehaviourListNode& head)
{
    // The old tail is read from head.m_Previous, so that link is overwritten last. In an empty
    // list the old tail is the head itself, and the same four writes work.
    node.m_Previous = head.m_Previous;
    node.m_Next = &head;
    head.m_Previous->m_Next = &node;
    head.m_Previous = &node;
}

void BaseBehaviourManager::SpliceToTail(BehaviourListNode& source, BehaviourListNode& target)
{
    // An empty source's links point to its own head, which would otherwise be linked into target
    // as if it were a behaviour's node.
    if (IsEmpty(source))
        return;
    // Only the end nodes are relinked, whatever the length: target A B and source C D become A B C
    // D.
    BehaviourListNode* first = source.m_Next;
    BehaviourListNode* last = source.m_Previous;
    first->m_Previous = target.m_Previous;
    target.m_Previous->m_Next = first;
    last->m_Next = &target;
    target.m_Previous = last;
    MakeEmpty(source);
}

void BaseBehaviourManager::AddBehaviour(BehaviourListNode& node, int key)
{
    ListMap::iterator found = m_Lists.find(key);
    if (found == m_Lists.end())
    {
        Lists* lists = VANTU_NEW(Lists, kMemNewDelete);
        MakeEmpty(lists->active);
        MakeEmpty(lists->pending);
        found = m_Lists.emplace(key, lists).first;
    }
    // AppendToTail overwrites the node's links, so old neighbours must let go of it first. Adding
    // a node twice thus leaves it listed once, at the tail of the latest key.
    node.Unlink();
    AppendToTail(node, found->second->pending);
}

void BaseBehaviourManager::IntegrateLists()
{
    for (ListMap::value_type& entry : m_Lists)
        SpliceToTail(entry.second->pending, entry.second->active);
}

template <void (Behaviour::*Call)()>
void BaseBehaviourManager::CommonUpdate()
{
    IntegrateLists();
    // Keys made during the pass enter the map without disturbing the walk;
    // their behaviours wait in the pending lists.
    for (ListMap::iterator key = m_Lists.begin(); key != m_Lists.end(); ++key)
    {
        BehaviourListNode& active = key->second->active;
        // The behaviours still to visit wait in a list of their own: one that
        // leaves meanwhile unlinks itself from it and is never called.
        BehaviourListNode waiting;
        MakeEmpty(waiting);
        // With A B C waiting, if A's call removes B, C comes next and the active list ends as A C.
        // If A adds itself again, it moves to pending and follows C in the next pass.
        SpliceToTail(active, waiting);
        while (!IsEmpty(waiting))
        {
            BehaviourListNode* node = waiting.m_Next;
            // Unlinked from the waiting list by hand and appended: the node
            // goes back into the active list before its behaviour is called.
            waiting.m_Next = node->m_Next;
            node->m_Next->m_Previous = &waiting;
            // Being listed during its own call, a behaviour can remove itself there; the loop
            // doesn't use the node after the call.
            AppendToTail(*node, active);
            if (!IsEmpty(waiting))
                __builtin_prefetch(waiting.m_Next->m_Owner);
            (node->m_Owner->*Call)();
        }
    }
}

void BehaviourManager::Update()
{
    CommonUpdate<&Behaviour::Update>();
}

void FixedBehaviourManager::Update()
{
    CommonUpdate<&Behaviour::FixedUpdate>();
}

void LateBehaviourManager::Update()
{
    CommonUpdate<&Behaviour::LateUpdate>();
}

void UpdateManager::Update()
{
    CommonUpdate<&Behaviour::Update>();
}

// The four getters dereference their pointer unchecked, so they may be called only between
// creation and destruction of the managers.
BaseBehaviourManager& GetBehaviourManager()
{
    return *g_BehaviourManager;
}

BaseBehaviourManager& GetFixedBehaviourManager()
{
    return *g_FixedBehaviourManager;
}

BaseBehaviourManager& GetLateBehaviourManager()
{
    return *g_LateBehaviourManager;
}

BaseBehaviourManager& GetUpdateManager()
{
    return *g_UpdateManager;
}

void CreateBehaviourManagers()
{
    // The first pointer stands for all four, which are set together and cleared together; a second
    // call does nothing.
    if (g_BehaviourManager != nullptr)
        return;
    g_BehaviourManager = VANTU_NEW(BehaviourManager, kMemNewDelete);
    g_FixedBehaviourManager = VANTU_NEW(FixedBehaviourManager, kMemNewDelete);
    g_LateBehaviourManager = VANTU_NEW(LateBehaviourManager, kMemNewDelete);
    g_UpdateManager = VANTU_NEW(UpdateManager, kMemNewDelete);
}

void DestroyBehaviourManagers()
{
    if (g_BehaviourManager == nullptr)
        return;
    DeleteManager<BehaviourManager>(g_BehaviourManager);
    DeleteManager<FixedBehaviourManager>(g_FixedBehaviourManager);
    DeleteManager<LateBehaviourManager>(g_LateBehaviourManager);
    DeleteManager<UpdateManager>(g_UpdateManager);
}
