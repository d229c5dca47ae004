#pragma once

// The main thread's time inside the OpenGL ES driver, apart from its own:
// every entry of the engine's GL tables gets a timing wrapper, which counts
// the processor and wall time of the calls made on one thread. Benchmarks
// of frames on the headless device report what is ours and what is Mesa's
// work on the calling thread (vertex work, and waits for its rasteriser)
// with it.
#include <pthread.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <type_traits>

#include "Runtime/GfxDevice/opengles/GlesEntryTable.h"

namespace DriverTime
{
inline uint64_t ThreadCpuNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return (uint64_t)now.tv_sec * 1000000000ull + (uint64_t)now.tv_nsec;
}

inline uint64_t WallNanoseconds()
{
    return (uint64_t)std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Time inside the OpenGL ES entry points on the main thread: its processor
// time there (Mesa's own work on the calling thread) and the wall time
// (which adds the waits for Mesa's rasteriser threads), with the count of
// calls. The thread's processor clock is a system call; draws too wait for
// the rasteriser at times, so every entry reads it, and what those reads
// cost is taken out of the figures (half of each call's two reads falls
// inside the call, half outside it).
inline pthread_t s_TimedThread;
inline uint64_t s_DriverCpu = 0;
inline uint64_t s_DriverWall = 0;
inline uint64_t s_DriverCalls = 0;
inline thread_local int s_DriverDepth = 0;

struct DriverScope
{
    bool timed;
    uint64_t cpu = 0, wall = 0;
    DriverScope() : timed(s_DriverDepth++ == 0 && pthread_equal(pthread_self(), s_TimedThread))
    {
        if (timed)
        {
            wall = WallNanoseconds();
            cpu = ThreadCpuNanoseconds();
        }
    }
    ~DriverScope()
    {
        if (timed)
        {
            s_DriverCpu += ThreadCpuNanoseconds() - cpu;
            s_DriverWall += WallNanoseconds() - wall;
            ++s_DriverCalls;
        }
        --s_DriverDepth;
    }
};

template <auto Member, typename F>
struct TimedEntry;
template <auto Member, typename R, typename... A>
struct TimedEntry<Member, R (*)(A...)>
{
    static inline R (*real)(A...) = nullptr;
    static R Call(A... arguments)
    {
        DriverScope scope;
        return real(arguments...);
    }
};

// Puts the timing wrapper in front of one table entry, or takes it away; an
// entry the loader filled again (a new device) gets wrapped again.
template <auto Member, typename Table>
inline void TimeEntry(Table& table, bool timed)
{
    using F = std::remove_reference_t<decltype(table.*Member)>;
    using Timed = TimedEntry<Member, F>;
    F& slot = table.*Member;
    if (timed && slot != nullptr && slot != &Timed::Call)
    {
        Timed::real = slot;
        slot = &Timed::Call;
    }
    else if (!timed && slot == &Timed::Call)
        slot = Timed::real;
}

// Wraps every entry of the OpenGL ES tables (or, with false, unwraps them);
// call it again after a device was made (its loader fills the tables anew).
inline void TimeDriverEntries(bool timed = true)
{
    TimeEntry<&GlesEntryTable::glActiveTexture>(gGles, timed);
    TimeEntry<&GlesEntryTable::glAttachShader>(gGles, timed);
    TimeEntry<&GlesEntryTable::glBindAttribLocation>(gGles, timed);
    TimeEntry<&GlesEntryTable::glBindBuffer>(gGles, timed);
    TimeEntry<&GlesEntryTable::glBindFramebuffer>(gGles, timed);
    TimeEntry<&GlesEntryTable::glBindRenderbuffer>(gGles, timed);
    TimeEntry<&GlesEntryTable::glBindTexture>(gGles, timed);
    TimeEntry<&GlesEntryTable::glBlendEquationSeparate>(gGles, timed);
    TimeEntry<&GlesEntryTable::glBlendFuncSeparate>(gGles, timed);
    TimeEntry<&GlesEntryTable::glBufferData>(gGles, timed);
    TimeEntry<&GlesEntryTable::glBufferSubData>(gGles, timed);
    TimeEntry<&GlesEntryTable::glCheckFramebufferStatus>(gGles, timed);
    TimeEntry<&GlesEntryTable::glClear>(gGles, timed);
    TimeEntry<&GlesEntryTable::glClearColor>(gGles, timed);
    TimeEntry<&GlesEntryTable::glClearDepthf>(gGles, timed);
    TimeEntry<&GlesEntryTable::glClearStencil>(gGles, timed);
    TimeEntry<&GlesEntryTable::glColorMask>(gGles, timed);
    TimeEntry<&GlesEntryTable::glCompileShader>(gGles, timed);
    TimeEntry<&GlesEntryTable::glCompressedTexImage2D>(gGles, timed);
    TimeEntry<&GlesEntryTable::glCompressedTexSubImage2D>(gGles, timed);
    TimeEntry<&GlesEntryTable::glCopyTexSubImage2D>(gGles, timed);
    TimeEntry<&GlesEntryTable::glCreateProgram>(gGles, timed);
    TimeEntry<&GlesEntryTable::glCreateShader>(gGles, timed);
    TimeEntry<&GlesEntryTable::glCullFace>(gGles, timed);
    TimeEntry<&GlesEntryTable::glDeleteBuffers>(gGles, timed);
    TimeEntry<&GlesEntryTable::glDeleteFramebuffers>(gGles, timed);
    TimeEntry<&GlesEntryTable::glDeleteProgram>(gGles, timed);
    TimeEntry<&GlesEntryTable::glDeleteRenderbuffers>(gGles, timed);
    TimeEntry<&GlesEntryTable::glDeleteShader>(gGles, timed);
    TimeEntry<&GlesEntryTable::glDeleteTextures>(gGles, timed);
    TimeEntry<&GlesEntryTable::glDepthFunc>(gGles, timed);
    TimeEntry<&GlesEntryTable::glDepthMask>(gGles, timed);
    TimeEntry<&GlesEntryTable::glDisable>(gGles, timed);
    TimeEntry<&GlesEntryTable::glDisableVertexAttribArray>(gGles, timed);
    TimeEntry<&GlesEntryTable::glDrawArrays>(gGles, timed);
    TimeEntry<&GlesEntryTable::glDrawElements>(gGles, timed);
    TimeEntry<&GlesEntryTable::glEnable>(gGles, timed);
    TimeEntry<&GlesEntryTable::glEnableVertexAttribArray>(gGles, timed);
    TimeEntry<&GlesEntryTable::glFinish>(gGles, timed);
    TimeEntry<&GlesEntryTable::glFlush>(gGles, timed);
    TimeEntry<&GlesEntryTable::glFramebufferRenderbuffer>(gGles, timed);
    TimeEntry<&GlesEntryTable::glFramebufferTexture2D>(gGles, timed);
    TimeEntry<&GlesEntryTable::glFrontFace>(gGles, timed);
    TimeEntry<&GlesEntryTable::glGenBuffers>(gGles, timed);
    TimeEntry<&GlesEntryTable::glGenerateMipmap>(gGles, timed);
    TimeEntry<&GlesEntryTable::glGenFramebuffers>(gGles, timed);
    TimeEntry<&GlesEntryTable::glGenRenderbuffers>(gGles, timed);
    TimeEntry<&GlesEntryTable::glGenTextures>(gGles, timed);
    TimeEntry<&GlesEntryTable::glGetActiveAttrib>(gGles, timed);
    TimeEntry<&GlesEntryTable::glGetActiveUniform>(gGles, timed);
    TimeEntry<&GlesEntryTable::glGetAttribLocation>(gGles, timed);
    TimeEntry<&GlesEntryTable::glGetError>(gGles, timed);
    TimeEntry<&GlesEntryTable::glGetFramebufferAttachmentParameteriv>(gGles, timed);
    TimeEntry<&GlesEntryTable::glGetIntegerv>(gGles, timed);
    TimeEntry<&GlesEntryTable::glGetProgramiv>(gGles, timed);
    TimeEntry<&GlesEntryTable::glGetProgramInfoLog>(gGles, timed);
    TimeEntry<&GlesEntryTable::glGetShaderiv>(gGles, timed);
    TimeEntry<&GlesEntryTable::glGetShaderInfoLog>(gGles, timed);
    TimeEntry<&GlesEntryTable::glGetString>(gGles, timed);
    TimeEntry<&GlesEntryTable::glGetTexParameteriv>(gGles, timed);
    TimeEntry<&GlesEntryTable::glGetUniformLocation>(gGles, timed);
    TimeEntry<&GlesEntryTable::glGetVertexAttribfv>(gGles, timed);
    TimeEntry<&GlesEntryTable::glGetVertexAttribiv>(gGles, timed);
    TimeEntry<&GlesEntryTable::glGetVertexAttribPointerv>(gGles, timed);
    TimeEntry<&GlesEntryTable::glLinkProgram>(gGles, timed);
    TimeEntry<&GlesEntryTable::glPixelStorei>(gGles, timed);
    TimeEntry<&GlesEntryTable::glPolygonOffset>(gGles, timed);
    TimeEntry<&GlesEntryTable::glReadPixels>(gGles, timed);
    TimeEntry<&GlesEntryTable::glRenderbufferStorage>(gGles, timed);
    TimeEntry<&GlesEntryTable::glScissor>(gGles, timed);
    TimeEntry<&GlesEntryTable::glShaderSource>(gGles, timed);
    TimeEntry<&GlesEntryTable::glStencilFunc>(gGles, timed);
    TimeEntry<&GlesEntryTable::glStencilFuncSeparate>(gGles, timed);
    TimeEntry<&GlesEntryTable::glStencilMask>(gGles, timed);
    TimeEntry<&GlesEntryTable::glStencilOp>(gGles, timed);
    TimeEntry<&GlesEntryTable::glStencilOpSeparate>(gGles, timed);
    TimeEntry<&GlesEntryTable::glTexImage2D>(gGles, timed);
    TimeEntry<&GlesEntryTable::glTexParameteri>(gGles, timed);
    TimeEntry<&GlesEntryTable::glTexSubImage2D>(gGles, timed);
    TimeEntry<&GlesEntryTable::glUniform1fv>(gGles, timed);
    TimeEntry<&GlesEntryTable::glUniform1i>(gGles, timed);
    TimeEntry<&GlesEntryTable::glUniform1iv>(gGles, timed);
    TimeEntry<&GlesEntryTable::glUniform2fv>(gGles, timed);
    TimeEntry<&GlesEntryTable::glUniform2iv>(gGles, timed);
    TimeEntry<&GlesEntryTable::glUniform3fv>(gGles, timed);
    TimeEntry<&GlesEntryTable::glUniform3iv>(gGles, timed);
    TimeEntry<&GlesEntryTable::glUniform4fv>(gGles, timed);
    TimeEntry<&GlesEntryTable::glUniform4iv>(gGles, timed);
    TimeEntry<&GlesEntryTable::glUniformMatrix3fv>(gGles, timed);
    TimeEntry<&GlesEntryTable::glUniformMatrix4fv>(gGles, timed);
    TimeEntry<&GlesEntryTable::glUseProgram>(gGles, timed);
    TimeEntry<&GlesEntryTable::glVertexAttrib4f>(gGles, timed);
    TimeEntry<&GlesEntryTable::glVertexAttribPointer>(gGles, timed);
    TimeEntry<&GlesEntryTable::glViewport>(gGles, timed);
    TimeEntry<&GlesEntryTable::mapBuffer>(gGles, timed);
    TimeEntry<&GlesEntryTable::readBuffer>(gGles, timed);
    TimeEntry<&GlesEntryTable::texImage3D>(gGles, timed);
    TimeEntry<&GlesEntryTable::texSubImage3D>(gGles, timed);
    TimeEntry<&GlesEntryTable::genQueries>(gGles, timed);
    TimeEntry<&GlesEntryTable::deleteQueries>(gGles, timed);
    TimeEntry<&GlesEntryTable::beginQuery>(gGles, timed);
    TimeEntry<&GlesEntryTable::endQuery>(gGles, timed);
    TimeEntry<&GlesEntryTable::getQueryObjectuiv>(gGles, timed);
    TimeEntry<&GlesEntryTable::unmapBuffer>(gGles, timed);
    TimeEntry<&GlesEntryTable::drawBuffers>(gGles, timed);
    TimeEntry<&GlesEntryTable::blitFramebuffer>(gGles, timed);
    TimeEntry<&GlesEntryTable::renderbufferStorageMultisample>(gGles, timed);
    TimeEntry<&GlesEntryTable::mapBufferRange>(gGles, timed);
    TimeEntry<&GlesEntryTable::flushMappedBufferRange>(gGles, timed);
    TimeEntry<&GlesEntryTable::bindVertexArray>(gGles, timed);
    TimeEntry<&GlesEntryTable::deleteVertexArrays>(gGles, timed);
    TimeEntry<&GlesEntryTable::genVertexArrays>(gGles, timed);
    TimeEntry<&GlesEntryTable::beginTransformFeedback>(gGles, timed);
    TimeEntry<&GlesEntryTable::endTransformFeedback>(gGles, timed);
    TimeEntry<&GlesEntryTable::bindBufferBase>(gGles, timed);
    TimeEntry<&GlesEntryTable::transformFeedbackVaryings>(gGles, timed);
    TimeEntry<&GlesEntryTable::vertexAttribIPointer>(gGles, timed);
    TimeEntry<&GlesEntryTable::getActiveUniformsiv>(gGles, timed);
    TimeEntry<&GlesEntryTable::getUniformBlockIndex>(gGles, timed);
    TimeEntry<&GlesEntryTable::getActiveUniformBlockiv>(gGles, timed);
    TimeEntry<&GlesEntryTable::getActiveUniformBlockName>(gGles, timed);
    TimeEntry<&GlesEntryTable::uniformBlockBinding>(gGles, timed);
    TimeEntry<&GlesEntryTable::bindTransformFeedback>(gGles, timed);
    TimeEntry<&GlesEntryTable::deleteTransformFeedbacks>(gGles, timed);
    TimeEntry<&GlesEntryTable::genTransformFeedbacks>(gGles, timed);
    TimeEntry<&GlesEntryTable::getProgramBinary>(gGles, timed);
    TimeEntry<&GlesEntryTable::programBinary>(gGles, timed);
    TimeEntry<&GlesEntryTable::invalidateFramebuffer>(gGles, timed);
    TimeEntry<&GlesEntryTable::texStorage2D>(gGles, timed);
    TimeEntry<&GlesEntryTable::texStorage3D>(gGles, timed);
    TimeEntry<&GlesExtensionTable::pushGroupMarker>(gGlesExt, timed);
    TimeEntry<&GlesExtensionTable::popGroupMarker>(gGlesExt, timed);
    TimeEntry<&GlesExtensionTable::labelObject>(gGlesExt, timed);
    TimeEntry<&GlesExtensionTable::getObjectLabel>(gGlesExt, timed);
    TimeEntry<&GlesExtensionTable::framebufferTexture2DMultisample>(gGlesExt, timed);
    TimeEntry<&GlesExtensionTable::resolveMultisampleFramebuffer>(gGlesExt, timed);
    TimeEntry<&GlesExtensionTable::alphaFunc>(gGlesExt, timed);
    TimeEntry<&GlesExtensionTable::debugMessageControl>(gGlesExt, timed);
    TimeEntry<&GlesExtensionTable::debugMessageCallback>(gGlesExt, timed);
    TimeEntry<&GlesExtensionTable::queryCounter>(gGlesExt, timed);
    TimeEntry<&GlesExtensionTable::getQueryObjectui64v>(gGlesExt, timed);
}

// What one read of the thread's processor clock costs, in milliseconds.
inline double ProcessorClockReadMilliseconds()
{
    const int reads = 20000;
    const uint64_t start = WallNanoseconds();
    uint64_t sink = 0;
    for (int i = 0; i < reads; ++i)
        sink += ThreadCpuNanoseconds();
    const uint64_t spent = WallNanoseconds() - start;
    return sink == 0 ? 0.0 : (double)spent * 1e-6 / reads;
}

// The thread whose calls are timed (one: the figures are that thread's).
inline void SetTimedThread()
{
    s_TimedThread = pthread_self();
}

// Times this thread's driver calls for its lifetime; the tables are given
// back unwrapped, so that the benchmarks after it in the program pay no
// timing.
class ScopedTiming
{
public:
    ScopedTiming()
    {
        SetTimedThread();
        TimeDriverEntries(true);
    }
    ~ScopedTiming() { TimeDriverEntries(false); }
    ScopedTiming(const ScopedTiming&) = delete;
    ScopedTiming& operator=(const ScopedTiming&) = delete;
};

// Running totals of the timed thread's calls.
struct Totals
{
    uint64_t cpu = 0, wall = 0, calls = 0;
};
inline Totals Read()
{
    Totals totals;
    totals.cpu = s_DriverCpu;
    totals.wall = s_DriverWall;
    totals.calls = s_DriverCalls;
    return totals;
}

// The thread's own processor time and its driver time over a stretch, in
// milliseconds, with the clock reads the timing made taken out of both.
struct Split
{
    double own = 0, driver = 0, calls = 0;
};
class Stretch
{
public:
    explicit Stretch(double clockReadMilliseconds) : m_ClockRead(clockReadMilliseconds) { Restart(); }
    void Restart()
    {
        m_Driver = Read();
        m_Cpu = ThreadCpuNanoseconds();
    }
    Split Measure() const
    {
        const uint64_t cpu = ThreadCpuNanoseconds() - m_Cpu;
        const Totals now = Read();
        Split split;
        split.calls = (double)(now.calls - m_Driver.calls);
        const double timing = split.calls * m_ClockRead;
        const double driver = (double)(now.cpu - m_Driver.cpu) * 1e-6;
        split.driver = driver > timing ? driver - timing : 0.0;
        const double own = (double)cpu * 1e-6 - driver - timing;
        split.own = own > 0.0 ? own : 0.0;
        return split;
    }

private:
    double m_ClockRead;
    Totals m_Driver;
    uint64_t m_Cpu = 0;
};
}  // namespace DriverTime
