#pragma once

// Storage a send packs into, kept per thread from the last send so that its
// buffers are not made again for every call. A send made while another is
// packing on the same thread (an [RPC] method that an own-view call ran,
// sending again) takes storage of its own. When the send ends, Trim may let
// the kept storage go again, so that one large call keeps no memory.
template <typename T, void (*Trim)(T&)>
class SendStorage
{
public:
    SendStorage() : m_Kept(!t_InUse) { t_InUse = true; }
    SendStorage(const SendStorage&) = delete;
    SendStorage& operator=(const SendStorage&) = delete;
    ~SendStorage()
    {
        if (!m_Kept)
            return;
        t_InUse = false;
        Trim(t_Kept);
    }
    T& Get() { return m_Kept ? t_Kept : m_Own; }

private:
    static thread_local T t_Kept;
    static thread_local bool t_InUse;
    bool m_Kept;
    T m_Own;
};

template <typename T, void (*Trim)(T&)>
thread_local T SendStorage<T, Trim>::t_Kept;
template <typename T, void (*Trim)(T&)>
thread_local bool SendStorage<T, Trim>::t_InUse = false;
