using System;
using System.Runtime.CompilerServices;

namespace VantuEngine
{
    // An ICMP echo to an address, run by the network manager's ping worker
    // one request at a time; poll done, then read time (-1 when no reply
    // came).
    public sealed class Ping
    {
        IntPtr m_Ptr;

        public Ping(string address)
        {
            m_Ptr = Internal_Create(address);
        }

        ~Ping()
        {
            Release();
        }

        public void Release()
        {
            if (m_Ptr == IntPtr.Zero)
                return;
            Internal_Destroy(m_Ptr);
            m_Ptr = IntPtr.Zero;
        }

        public bool done
        {
            get { return m_Ptr != IntPtr.Zero && Internal_IsDone(m_Ptr); }
        }

        public int time
        {
            get { return m_Ptr != IntPtr.Zero ? Internal_GetTime(m_Ptr) : -1; }
        }

        public string address
        {
            get { return m_Ptr != IntPtr.Zero ? Internal_GetIP(m_Ptr) : ""; }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern IntPtr Internal_Create(string address);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Destroy(IntPtr request);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool Internal_IsDone(IntPtr request);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_GetTime(IntPtr request);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string Internal_GetIP(IntPtr request);
    }
}
