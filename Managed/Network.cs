using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

// Values that the engine fills from native code.
#pragma warning disable 169, 414, 649

namespace VantuEngine
{
    public enum RPCMode
    {
        Server = 0,
        Others = 1,
        All = 2,
        OthersBuffered = 5,
        AllBuffered = 6,
    }

    public enum NetworkConnectionError
    {
        InternalDirectConnectFailed = -5,
        EmptyConnectTarget = -4,
        IncorrectParameters = -3,
        CreateSocketOrThreadFailure = -2,
        AlreadyConnectedToAnotherServer = -1,
        NoError = 0,
        ConnectionFailed = 15,
        AlreadyConnectedToServer = 16,
        TooManyConnectedPlayers = 18,
        RSAPublicKeyMismatch = 21,
        ConnectionBanned = 22,
        InvalidPassword = 23,
        NATTargetNotConnected = 69,
        NATTargetConnectionLost = 71,
        NATPunchthroughFailed = 73,
    }

    // Why a peer's connection to its server ended.
    public enum NetworkDisconnection
    {
        LostConnection = 20,
        Disconnected = 19,
    }

    // What the master server answered a host or a list request with.
    public enum MasterServerEvent
    {
        RegistrationFailedGameName = 0,
        RegistrationFailedGameType = 1,
        RegistrationFailedNoServer = 2,
        RegistrationSucceeded = 3,
        HostListReceived = 4,
    }

    // Marks a script method that remote peers may call.
    public sealed class RPC : Attribute
    {
    }

    // A peer of the session by its player index: 0 is the server, -1 nobody.
    [StructLayout(LayoutKind.Sequential)]
    public struct NetworkPlayer
    {
        internal int index;

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string Internal_GetIPAddress(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_GetPort(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string Internal_GetLocalIP();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_GetLocalPort();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_GetPlayerIndex();

        public string ipAddress
        {
            get { return index == Internal_GetPlayerIndex() ? Internal_GetLocalIP() : Internal_GetIPAddress(index); }
        }

        public int port
        {
            get { return index == Internal_GetPlayerIndex() ? Internal_GetLocalPort() : Internal_GetPort(index); }
        }

        public override int GetHashCode()
        {
            return index.GetHashCode();
        }

        public override bool Equals(object other)
        {
            if (!(other is NetworkPlayer))
                return false;
            return ((NetworkPlayer)other).index == index;
        }

        public override string ToString()
        {
            return index.ToString();
        }

        public static NetworkPlayer unassigned
        {
            get
            {
                NetworkPlayer player;
                player.index = -1;
                return player;
            }
        }
    }

    // Names a networked object on every peer: level prefix, id and kind.
    [StructLayout(LayoutKind.Sequential)]
    public struct NetworkViewID
    {
        int a;
        int b;
        int c;

        public static NetworkViewID unassigned
        {
            get { return new NetworkViewID(); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Internal_IsMine(ref NetworkViewID value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_GetOwner(ref NetworkViewID value, out NetworkPlayer player);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string INTERNAL_CALL_Internal_GetString(ref NetworkViewID value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Internal_Compare(ref NetworkViewID lhs, ref NetworkViewID rhs);

        internal static bool Internal_IsMine(NetworkViewID value)
        {
            return INTERNAL_CALL_Internal_IsMine(ref value);
        }

        internal static void Internal_GetOwner(NetworkViewID value, out NetworkPlayer player)
        {
            INTERNAL_CALL_Internal_GetOwner(ref value, out player);
        }

        internal static string Internal_GetString(NetworkViewID value)
        {
            return INTERNAL_CALL_Internal_GetString(ref value);
        }

        internal static bool Internal_Compare(NetworkViewID lhs, NetworkViewID rhs)
        {
            return INTERNAL_CALL_Internal_Compare(ref lhs, ref rhs);
        }

        public bool isMine
        {
            get { return Internal_IsMine(this); }
        }

        public NetworkPlayer owner
        {
            get
            {
                NetworkPlayer player;
                player.index = 0;
                Internal_GetOwner(this, out player);
                return player;
            }
        }

        public override string ToString()
        {
            return Internal_GetString(this);
        }

        public override int GetHashCode()
        {
            return a ^ b ^ c;
        }

        public override bool Equals(object other)
        {
            if (!(other is NetworkViewID))
                return false;
            return Internal_Compare(this, (NetworkViewID)other);
        }
    }

    // The network view component: a networked object's id and group.
    public sealed class NetworkView : Behaviour
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_RPC(NetworkView view, string name, RPCMode mode, object[] args);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_RPC_Target(NetworkView view, string name, NetworkPlayer target, object[] args);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_GetViewID(out NetworkViewID viewID);

        public void RPC(string name, RPCMode mode, params object[] args)
        {
            Internal_RPC(this, name, mode, args);
        }

        public void RPC(string name, NetworkPlayer target, params object[] args)
        {
            Internal_RPC_Target(this, name, target, args);
        }

        public NetworkViewID viewID
        {
            [MethodImpl(MethodImplOptions.AggressiveInlining)]
            get
            {
                NetworkViewID id = new NetworkViewID();
                Internal_GetViewID(out id);
                return id;
            }
        }

        public extern int group
        {
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public bool isMine
        {
            get { return viewID.isMine; }
        }

        public NetworkPlayer owner
        {
            get { return viewID.owner; }
        }
    }

    // One game the master server lists.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class HostData
    {
        int m_Nat;
        string m_GameType;
        string m_GameName;
        int m_ConnectedPlayers;
        int m_PlayerLimit;
        string[] m_IP;
        int m_Port;
        int m_PasswordProtected;
        string m_Comment;
        string m_GUID;

        public string gameName { get { return m_GameName; } }
        public string guid { get { return m_GUID; } }
        public bool useNat { get { return m_Nat != 0; } }
        public string[] ip { get { return m_IP; } }
        public int port { get { return m_Port; } }
    }

    // The session: starting a server, connecting, the connected players and
    // the sending groups.
    public sealed class Network
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern NetworkConnectionError InitializeServer(int connections, int listenPort, bool useNat);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern NetworkConnectionError Internal_ConnectToSingleIP(string IP, int remotePort, int localPort,
                                                                        string password);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern NetworkConnectionError Internal_ConnectToGuid(string guid, string password);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern NetworkConnectionError Internal_ConnectToIPs(string[] IP, int remotePort, int localPort,
                                                                   string password);

        public static NetworkConnectionError Connect(string IP, int remotePort)
        {
            return Internal_ConnectToSingleIP(IP, remotePort, 0, "");
        }

        public static NetworkConnectionError Connect(string IP, int remotePort, string password)
        {
            return Internal_ConnectToSingleIP(IP, remotePort, 0, password);
        }

        public static NetworkConnectionError Connect(string[] IPs, int remotePort, string password)
        {
            return Internal_ConnectToIPs(IPs, remotePort, 0, password);
        }

        public static NetworkConnectionError Connect(string GUID, string password)
        {
            return Internal_ConnectToGuid(GUID, password);
        }

        public static NetworkConnectionError Connect(HostData hostData)
        {
            return Connect(hostData, "");
        }

        public static NetworkConnectionError Connect(HostData hostData, string password)
        {
            if (hostData == null)
                throw new NullReferenceException();
            if (hostData.guid.Length > 0 && hostData.useNat)
                return Internal_ConnectToGuid(hostData.guid, password);
            return Internal_ConnectToIPs(hostData.ip, hostData.port, 0, password);
        }

        public static void Disconnect()
        {
            Disconnect(200);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Disconnect(int timeout);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CloseConnection(NetworkPlayer target, bool sendDisconnectionNotification);

        public static extern NetworkPlayer[] connections
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public static extern bool isClient
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public static extern bool isServer
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetLevelPrefix(int prefix);

        public static extern bool isMessageQueueRunning
        {
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static void SetSendingEnabled(int group, bool enabled)
        {
            Internal_SetSendingGlobal(group, enabled);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_SetSendingGlobal(int group, bool enabled);

        // Every buffered call of a player, of a view, or of a group.
        public static Object Instantiate(Object prefab, Vector3 position, Quaternion rotation, int group)
        {
            return INTERNAL_CALL_Instantiate(prefab, ref position, ref rotation, group);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Object INTERNAL_CALL_Instantiate(Object prefab, ref Vector3 position, ref Quaternion rotation,
                                                       int group);

        public static void Destroy(NetworkViewID viewID)
        {
            INTERNAL_CALL_Destroy(ref viewID);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Destroy(ref NetworkViewID viewID);

        public static void Destroy(GameObject gameObject)
        {
            if (!gameObject)
                return;
            NetworkView view = gameObject.GetComponent<NetworkView>();
            if (view == null)
            {
                Debug.LogError("Couldn't destroy game object because no network view is attached to it.", gameObject);
                return;
            }
            Destroy(view.viewID);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DestroyPlayerObjects(NetworkPlayer playerID);

        public static void RemoveRPCs(NetworkPlayer playerID)
        {
            NetworkViewID any = NetworkViewID.unassigned;
            INTERNAL_CALL_Internal_RemoveRPCs(playerID.index, ref any, 0xFFFFFFFFu);
        }

        public static void RemoveRPCs(NetworkViewID viewID)
        {
            INTERNAL_CALL_Internal_RemoveRPCs(-1, ref viewID, 0xFFFFFFFFu);
        }

        public static void RemoveRPCsInGroup(int group)
        {
            NetworkViewID any = NetworkViewID.unassigned;
            INTERNAL_CALL_Internal_RemoveRPCs(-1, ref any, 1u << group);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_RemoveRPCs(int playerIndex, ref NetworkViewID viewID,
                                                             uint channelMask);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool HavePublicAddress();

        // The connection tester: whether the listen port can be reached from
        // outside, or which kind of NAT this machine sits behind. Poll until
        // the answer is not Undetermined; forceTest starts a new test.
        public static ConnectionTestResult TestConnection(bool forceTest = false)
        {
            return (ConnectionTestResult)Internal_TestConnection(false, forceTest);
        }

        public static ConnectionTestResult TestNATType(bool forceTest = false)
        {
            return (ConnectionTestResult)Internal_TestConnection(true, forceTest);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_TestConnection(bool natType, bool forceTest);

        // The relay proxy: a server registers there and is reached through
        // it, a client reaches its server through it. An empty address means
        // this machine.
        public static bool relayProxyEnabled
        {
            get { return Internal_GetUseProxy(); }
            set { Internal_SetProxy(value, relayProxyHost, relayProxyPort, relayProxyPassword); }
        }

        static string s_ProxyHost = "";
        static int s_ProxyPort = 11746;
        static string s_ProxyPassword = "";

        public static string relayProxyHost
        {
            get { return s_ProxyHost; }
            set { s_ProxyHost = value ?? ""; Internal_SetProxy(relayProxyEnabled, s_ProxyHost, s_ProxyPort, s_ProxyPassword); }
        }

        public static int relayProxyPort
        {
            get { return s_ProxyPort; }
            set
            {
                // A port the engine refuses is not kept.
                Internal_SetProxy(relayProxyEnabled, s_ProxyHost, value, s_ProxyPassword);
                if (value > 0 && value <= 65535)
                    s_ProxyPort = value;
            }
        }

        public static string relayProxyPassword
        {
            get { return s_ProxyPassword; }
            set { s_ProxyPassword = value ?? ""; Internal_SetProxy(relayProxyEnabled, s_ProxyHost, s_ProxyPort, s_ProxyPassword); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool Internal_GetUseProxy();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_SetProxy(bool relayProxyEnabled, string host, int port, string password);
    }

    public enum ConnectionTestResult
    {
        Error = -2,
        Undetermined = -1,
        Reachable = 2,
        PortBlocked = 3,
        PortRestrictedNAT = 5,
        SymmetricNAT = 6,
        FullConeNAT = 7,
        AddressRestrictedNAT = 8,
    }

    // The master server's list of games.
    public sealed class MasterServer
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RequestHostList(string gameTypeName);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern HostData[] PollHostList();

        public static void RegisterHost(string gameTypeName, string gameName)
        {
            RegisterHost(gameTypeName, gameName, "");
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RegisterHost(string gameTypeName, string gameName, string comment);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void UnregisterHost();
    }
}
