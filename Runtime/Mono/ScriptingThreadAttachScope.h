#pragma once

struct ScriptingDomain;
struct ScriptingThread;

// Attaches a thread other than the main thread to the script domain for the
// scope's life and detaches it at the end, so that kit threads (audio
// filters) may run managed code. At most four threads are attached this way
// at a time; a further one, or a thread already attached, is left as it is.
// On the main thread the scope does nothing.
class ScriptingThreadAttachScope
{
public:
    explicit ScriptingThreadAttachScope(ScriptingDomain* domain);
    ~ScriptingThreadAttachScope();
    ScriptingThreadAttachScope(const ScriptingThreadAttachScope&) = delete;
    ScriptingThreadAttachScope& operator=(const ScriptingThreadAttachScope&) = delete;

    // True when this scope attached the thread (and will detach it).
    bool Attached() const { return m_Thread != nullptr; }
    static int AttachedCount();

private:
    ScriptingThread* m_Thread = nullptr;
};
