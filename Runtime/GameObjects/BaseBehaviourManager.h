#pragma once

#include <map>

#include "Runtime/Containers/stl_allocator.h"

class Behaviour;

// One behaviour's membership in one update list. A node is either unlinked
// (both links null) or linked into exactly one circular list; a list's head
// is a node without owner. A node unlinks itself when it goes away.
class BehaviourListNode
{
public:
    explicit BehaviourListNode(Behaviour* owner = nullptr) : m_Previous(nullptr), m_Next(nullptr), m_Owner(owner) {}
    ~BehaviourListNode() { Unlink(); }
    BehaviourListNode(const BehaviourListNode&) = delete;
    BehaviourListNode& operator=(const BehaviourListNode&) = delete;

    bool IsLinked() const { return m_Next != nullptr; }
    Behaviour* GetOwner() const { return m_Owner; }
    void SetOwner(Behaviour* owner) { m_Owner = owner; }
    void Unlink()
    {
        if (m_Next == nullptr)
            return;
        m_Previous->m_Next = m_Next;
        m_Next->m_Previous = m_Previous;
        m_Previous = nullptr;
        m_Next = nullptr;
    }

private:
    friend class BaseBehaviourManager;

    BehaviourListNode* m_Previous;
    BehaviourListNode* m_Next;
    Behaviour* m_Owner;
};

// The per-frame update lists of one kind, by execution-order key. Each key has
// an active list, which a pass walks, and a pending list, which collects the
// behaviours that join; a pass first appends the pending lists to the active
// ones. A behaviour that joins during a pass therefore gets its first call in
// the next pass, and one that leaves during a pass is skipped when it was not
// visited yet.
class BaseBehaviourManager
{
public:
    BaseBehaviourManager();
    // Frees the list heads; the behaviours' nodes are not touched.
    virtual ~BaseBehaviourManager();
    BaseBehaviourManager(const BaseBehaviourManager&) = delete;
    BaseBehaviourManager& operator=(const BaseBehaviourManager&) = delete;

    virtual void Update() = 0;

    // Unlinks the node from wherever it is and appends it to the key's pending list.
    void AddBehaviour(BehaviourListNode& node, int key);
    void RemoveBehaviour(BehaviourListNode& node) { node.Unlink(); }
    // Moves every key's pending list, in order, to the tail of its active list.
    void IntegrateLists();

protected:
    // One pass: the lists are integrated, then the keys are visited in
    // ascending order, each behaviour of a key in joining order.
    template <void (Behaviour::*Call)()>
    void CommonUpdate();

private:
    struct Lists
    {
        BehaviourListNode active;
        BehaviourListNode pending;
    };
    typedef std::map<int, Lists*, std::less<int>, stl_allocator<std::pair<const int, Lists*>, kMemNewDelete>> ListMap;

    static void MakeEmpty(BehaviourListNode& head);
    static bool IsEmpty(const BehaviourListNode& head) { return head.m_Next == &head; }
    // Appends every node of source, in order, to the tail of target; source is left empty.
    static void SpliceToTail(BehaviourListNode& source, BehaviourListNode& target);
    static void AppendToTail(BehaviourListNode& node, BehaviourListNode& head);

    ListMap m_Lists;
};

// Calls Update.
class BehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

// Calls FixedUpdate, once per fixed step.
class FixedBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

// Calls LateUpdate.
class LateBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

// Calls Update, late in the frame.
class UpdateManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

// Made when the Behaviour class is initialised and deleted at its clean-up.
BaseBehaviourManager& GetBehaviourManager();
BaseBehaviourManager& GetFixedBehaviourManager();
BaseBehaviourManager& GetLateBehaviourManager();
BaseBehaviourManager& GetUpdateManager();

// The Behaviour class's initialise and clean-up callbacks.
void CreateBehaviourManagers();
void DestroyBehaviourManagers();
