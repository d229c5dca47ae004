/*
 * Gives the navigation tests a manager of their own, a runtime that counts as playing, a job
 * scheduler, and helpers that build game objects carrying navigation components. Set-up notes what
 * it finds before replacing it, and tear-down uses those notes to leave the process in a like
 * state once the test's objects are gone. Log capture stands apart from the fixture and rests on
 * file-level state that a plain callback fills, so two captures must not overlap.
 */
#include "Runtime/Navigation/Tests/NavComponentFixture.h"

#include <algorithm>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/OffMeshLink.h"
#include "Runtime/Navigation/Tests/NavMeshDataTestWriter.h"

namespace
{
// Held at file level because the callback is a plain function with no object to write to. The
// entries stay after a capture ends and are cleared when the next one starts.
std::vector<NavLoggedEntry> g_Entries;
bool g_Capturing = false;

void RecordEntry(const std::string& entry, int, const char*, int, int mode, int instanceID, int, void*)
{
    // Keeps the first line only. Without a newline, find gives npos and substr keeps the whole
    // entry.
    if (g_Capturing)
        g_Entries.push_back(NavLoggedEntry{entry.substr(0, entry.find('\n')), mode, instanceID});
}

std::vector<std::string> TextsWith(int modeBit)
{
    std::vector<std::string> texts;
    for (const NavLoggedEntry& entry : g_Entries)
        if ((entry.mode & modeBit) != 0)
            texts.push_back(entry.text);
    return texts;
}
}  // namespace

NavLogCapture::NavLogCapture()
{
    g_Entries.clear();
    g_Capturing = true;
    SetLogEntryCallback(RecordEntry);
}

NavLogCapture::~NavLogCapture()
{
    SetLogEntryCallback(nullptr);
    g_Capturing = false;
}

const std::vector<NavLoggedEntry>& NavLogCapture::Entries() const
{
    return g_Entries;
}

std::vector<std::string> NavLogCapture::Warnings() const
{
    return TextsWith(kLogModeWarning);
}

std::vector<std::string> NavLogCapture::Errors() const
{
    return TextsWith(kLogModeError);
}

void NavigationComponents::SetUpTestSuite()
{
    EnsureEngineClassesInitialized();
}

void NavigationComponents::SetUp()
{
    // Has to be read before the cleanup below, after which the pointer no longer tells.
    m_HadManager = GetNavMeshManager() != nullptr;
    CleanupNavMeshManager();
    InitializeNavMeshManager();
    m_Manager = GetNavMeshManager();
    m_WasPlaying = IsRuntimePlaying();
    SetIsRuntimePlaying(true);
    // An existing scheduler is used as it is. The flag makes TearDown destroy only one that was
    // created here.
    if (GetJobScheduler() == nullptr)
    {
        CreateJobSchedulerForProcessorCount(6);
        m_OwnScheduler = true;
    }
}

void NavigationComponents::TearDown()
{
    // Newest first. An id whose object already went with its parent resolves to null and is
    // skipped.
    for (auto it = m_GameObjects.rbegin(); it != m_GameObjects.rend(); ++it)
        if (Object* gameObject = Object::IDToPointer(*it))
            DestroyObjectHighLevel(gameObject);
    m_GameObjects.clear();
    for (Object* object : m_Objects)
        DestroySingleObject(object);
    m_Objects.clear();
    CleanupNavMeshManager();
    // Restores that a manager exists, not what the earlier one held: this is a new one.
    if (m_HadManager)
        InitializeNavMeshManager();
    SetIsRuntimePlaying(m_WasPlaying);
    if (m_OwnScheduler)
        DestroyJobScheduler();
}

NavMeshData* NavigationComponents::LoadGrid(int side, int cells)
{
    NavMeshData* data = MakeLiveObject<NavMeshData>();
    FillNavMeshDataGrid(*data, side, cells, false);
    // Recorded before the load is checked, so TearDown destroys the data even when loading fails.
    m_Objects.push_back(data);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_NE(m_Manager->LoadData(*data), 0);
    return data;
}

Vantu::GameObject* NavigationComponents::Make(const char* name, const char* component, const Vector3f& at)
{
    // The component joins where the object already stands.
    Vantu::GameObject* gameObject = CreateGameObject(name, "Transform", nullptr);
    EXPECT_NE(gameObject, nullptr);
    gameObject->GetTransform()->SetPosition(at);
    if (component != nullptr)
        AddComponentByName(*gameObject, component, nullptr);
    m_GameObjects.push_back(gameObject->GetInstanceID());
    return gameObject;
}

NavMeshAgent* NavigationComponents::MakeAgent(const Vector3f& at, Vantu::GameObject** owner)
{
    Vantu::GameObject* gameObject = Make("Walker", "NavMeshAgent", at);
    if (owner != nullptr)
        *owner = gameObject;
    return static_cast<NavMeshAgent*>(gameObject->GetComponentExactClassID(ClassID(NavMeshAgent)));
}

NavMeshObstacle* NavigationComponents::MakeObstacle(const Vector3f& at, Vantu::GameObject** owner)
{
    Vantu::GameObject* gameObject = Make("Crate", "NavMeshObstacle", at);
    if (owner != nullptr)
        *owner = gameObject;
    return static_cast<NavMeshObstacle*>(gameObject->GetComponentExactClassID(ClassID(NavMeshObstacle)));
}

OffMeshLink* NavigationComponents::MakeLink(Vantu::GameObject*& start, Vantu::GameObject*& end, const Vector3f& from,
                                            const Vector3f& to)
{
    // The two ends are bare transforms. The link sits on a third object, which is not handed out
    // but is still recorded for TearDown.
    start = Make("LedgeTop", nullptr, from);
    end = Make("LedgeFoot", nullptr, to);
    Vantu::GameObject* owner = Make("Ledge", "OffMeshLink", from);
    OffMeshLink* link = static_cast<OffMeshLink*>(owner->GetComponentExactClassID(ClassID(OffMeshLink)));
    link->SetStartTransform(start->GetTransform());
    link->SetEndTransform(end->GetTransform());
    return link;
}

void NavigationComponents::Destroy(Vantu::GameObject* gameObject)
{
    // The id is taken out first, as the object cannot be asked for it once destroyed.
    m_GameObjects.erase(std::remove(m_GameObjects.begin(), m_GameObjects.end(), gameObject->GetInstanceID()),
                        m_GameObjects.end());
    DestroyObjectHighLevel(gameObject);
}
