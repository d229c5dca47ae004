#pragma once

class Animation;
struct LegacyAnimationList;

// The time legacy animation runs on: the time manager's current time (the
// fixed-step time inside a fixed step), 0 while there is no time manager.
double GetLegacyAnimationTime();

// A component's membership in one of the manager's two update lists.
struct LegacyAnimationNode
{
    LegacyAnimationNode* m_Previous = nullptr;
    LegacyAnimationNode* m_Next = nullptr;
    LegacyAnimationList* m_List = nullptr;
    Animation* m_Owner = nullptr;

    bool IsInList() const { return m_List != nullptr; }
    void Unlink();
};

// A list of components with a sentinel node; components join at the end.
struct LegacyAnimationList
{
    LegacyAnimationList();
    LegacyAnimationList(const LegacyAnimationList&) = delete;
    LegacyAnimationList& operator=(const LegacyAnimationList&) = delete;
    ~LegacyAnimationList();

    bool IsEmpty() const { return m_Head.m_Next == &m_Head; }
    void Append(LegacyAnimationNode& node);
    int Count() const;

    LegacyAnimationNode m_Head;
};

// The process's legacy animation components by update kind: those that
// animate physics are updated inside each fixed step, the others once per
// frame after the scripts' Update.
class LegacyAnimationManager
{
public:
    void Add(LegacyAnimationNode& node, bool fixedStep) { (fixedStep ? m_FixedList : m_FrameList).Append(node); }
    // The list the time manager's step calls for.
    void Update();
    void UpdateList(LegacyAnimationList& list, double now);
    LegacyAnimationList& GetFrameList() { return m_FrameList; }
    LegacyAnimationList& GetFixedList() { return m_FixedList; }

private:
    LegacyAnimationList m_FrameList;
    LegacyAnimationList m_FixedList;
};

// Null before the Animation class is initialised and after its clean-up.
LegacyAnimationManager* GetLegacyAnimationManager();
void CreateLegacyAnimationManager();
void DestroyLegacyAnimationManager();
// The player loop's legacy animation hook.
void UpdateLegacyAnimations();
