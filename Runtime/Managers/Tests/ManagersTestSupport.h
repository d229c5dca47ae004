#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Managers/ManagerTable.h"

class Object;
class TimeManager;

// The time manager's real clock, moved by hand while the object lives.
class ManualRealClock
{
public:
    explicit ManualRealClock(double start = 100.0);
    ~ManualRealClock();
    void Advance(double seconds);
    double Now() const;
};

// An object's stored bytes through its stream-write transfer, and reading
// them back through its stream-read transfer.
std::vector<uint8_t> WriteObjectBytes(Object& object);
void ReadObjectBytes(Object& object, const std::vector<uint8_t>& bytes);

// Reads the three stored settings the way a loaded manager gets them: the
// stream read of its fields, then CheckConsistency and OnAfterLoad.
void LoadTimeSettings(TimeManager& time, float fixedTimestep, float maximumTimestep, float timeScale);

// Keeps a test's managers apart from the rest of the process: the table is
// emptied with its class ids resolved, and at the end every manager made
// meanwhile is destroyed and the table restored.
class ManagerTableScope
{
public:
    ManagerTableScope();
    ~ManagerTableScope();
    ManagerTableScope(const ManagerTableScope&) = delete;
    ManagerTableScope& operator=(const ManagerTableScope&) = delete;

private:
    ManagerTable m_Saved;
    std::vector<int> m_ManagersBefore;
};
