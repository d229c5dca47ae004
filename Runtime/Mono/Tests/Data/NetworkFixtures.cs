// Script code over the network session, players, view ids and network
// views. Each entry returns what it saw as text.
using System;
using System.Collections.Generic;
using System.Reflection;
using System.Runtime.CompilerServices;
using VantuEngine;

namespace Fixtures
{
    public static class Networking
    {
        static string Players(NetworkPlayer[] players)
        {
            List<string> texts = new List<string>();
            foreach (NetworkPlayer player in players)
                texts.Add(player.ToString());
            return "[" + String.Join(",", texts.ToArray()) + "]";
        }

        public static string ValueTypes()
        {
            NetworkPlayer none = NetworkPlayer.unassigned;
            NetworkPlayer zero = new NetworkPlayer();
            NetworkViewID unassigned = NetworkViewID.unassigned;
            NetworkViewID copy = unassigned;
            return String.Join("|", new string[] {
                none.ToString(), none.GetHashCode().ToString(), zero.Equals(new NetworkPlayer()).ToString(),
                zero.Equals((object)0).ToString(), unassigned.ToString(), unassigned.GetHashCode().ToString(),
                unassigned.Equals(copy).ToString(), unassigned.Equals((object)zero).ToString(),
                unassigned.owner.ToString(), unassigned.isMine.ToString(),
            });
        }

        public static string StartServer()
        {
            NetworkConnectionError result = Network.InitializeServer(4, 0, false);
            NetworkPlayer self = new NetworkPlayer();
            return result + " " + Network.isServer + " " + Network.isClient + " " + Players(Network.connections) +
                   " " + (self.port > 0) + " " + (self.ipAddress.Length > 0);
        }

        public static string Connections()
        {
            NetworkPlayer[] players = Network.connections;
            string text = Players(players);
            if (players.Length > 0)
                text += " " + players[0].ipAddress + " " + (players[0].port > 0);
            return text;
        }

        public static string Connect(int port, string password)
        {
            NetworkConnectionError result = password == null ? Network.Connect("127.0.0.1", port)
                                                             : Network.Connect("127.0.0.1", port, password);
            return result.ToString();
        }

        public static string ConnectTargets()
        {
            HostData empty = new HostData();
            string nullHost;
            try
            {
                Network.Connect((HostData)null);
                nullHost = "no exception";
            }
            catch (NullReferenceException)
            {
                nullHost = "NullReferenceException";
            }
            string nullGuid;
            try
            {
                Network.Connect(empty, "");
                nullGuid = "no exception";
            }
            catch (NullReferenceException)
            {
                nullGuid = "NullReferenceException";
            }
            return Network.Connect(new string[0], 25000, "") + " " + nullHost + " " + nullGuid;
        }

        static HostData Host(int nat, string guid, int port)
        {
            HostData host = new HostData();
            BindingFlags flags = BindingFlags.NonPublic | BindingFlags.Instance;
            typeof(HostData).GetField("m_Nat", flags).SetValue(host, nat);
            typeof(HostData).GetField("m_GUID", flags).SetValue(host, guid);
            typeof(HostData).GetField("m_IP", flags).SetValue(host, new string[] { "", "127.0.0.1" });
            typeof(HostData).GetField("m_Port", flags).SetValue(host, port);
            return host;
        }

        // A listed host is reached by GUID only when it has one and uses NAT.
        public static string ConnectToHost(int nat, string guid, int port)
        {
            return Network.Connect(Host(nat, guid, port)).ToString();
        }

        public static string HostList()
        {
            MasterServer.RequestHostList("");
            MasterServer.RequestHostList("vantu-test");
            MasterServer.RegisterHost("vantu-test", "");
            MasterServer.RegisterHost("", "Game");
            MasterServer.RegisterHost("vantu-test", "Game");
            MasterServer.UnregisterHost();
            HostData[] hosts = MasterServer.PollHostList();
            return hosts.GetType().Name + " " + hosts.Length;
        }

        public static string HelperSettings()
        {
            Network.relayProxyPort = 0;
            Network.relayProxyHost = "127.0.0.1";
            Network.relayProxyPort = 4000;
            Network.relayProxyEnabled = true;
            Ping ping = new Ping("");
            string answer = Network.relayProxyEnabled + " " + Network.TestNATType(true) + " " + ping.done + " " +
                            ping.time + " [" + ping.address + "]";
            ping.Release();
            Network.relayProxyEnabled = false;
            return answer + " " + ping.done;
        }

        public static string State()
        {
            return Network.isServer + " " + Network.isClient + " " + Players(Network.connections);
        }

        public static void Disconnect()
        {
            Network.Disconnect();
        }

        public static string RPCTargetHeard()
        {
            return RPCTarget.Heard();
        }

        public static string RPCSelfDestroyerCalls()
        {
            return RPCSelfDestroyer.s_Calls.ToString();
        }

        public static string RemoveBuffered(NetworkView view)
        {
            Network.RemoveRPCsInGroup(3);
            Network.RemoveRPCs(view.viewID);
            return "removed";
        }

        public static string CallRPC(NetworkView view)
        {
            view.RPC("Jump", RPCMode.All, 3, "high");
            view.RPC("Jump", RPCMode.Others, 4);
            view.RPC("Wave", NetworkPlayer.unassigned);
            view.RPC("Shout", RPCMode.Server, null, "x");
            return view.viewID.ToString();
        }

        public static string SendEveryKind(NetworkView view)
        {
            Vector3[] path = new Vector3[] { Vector3.zero, new Vector3(4, 5, 6) };
            view.RPC("Hit", RPCMode.All, 7, 2.5f, true, "door", new Vector3(1, 2, 3), path,
                     new Quaternion(0, 0, 0, 1), view.viewID, Network.connections[0]);
            return "sent";
        }

        // Calls whose argument lists differ in length and kinds one after
        // another, and one whose [RPC] method sends again while it is sent.
        public static string SendShapes(NetworkView view)
        {
            RPCEcho.s_View = view;
            view.RPC("Hit", RPCMode.Others, "a string longer than the next one",
                     new Vector3[] { new Vector3(1, 2, 3), new Vector3(4, 5, 6), new Vector3(7, 8, 9) }, 5);
            view.RPC("Hit", RPCMode.Others, 6, "short");
            view.RPC("Ping", RPCMode.All, "echo");
            view.RPC("Hit", RPCMode.Others, new Vector3[] { new Vector3(-1, 0, 1) });
            return "sent";
        }

        public static string SetGroups(NetworkView view)
        {
            view.group = 32;
            view.group = -1;
            view.group = 5;
            Network.SetSendingEnabled(5, false);
            view.RPC("Muted", RPCMode.All, 1);
            Network.SetSendingEnabled(5, true);
            return "done";
        }

        public static string NullView(NetworkView view)
        {
            try
            {
                view.RPC("Jump", RPCMode.All);
                return "no exception";
            }
            catch (NullReferenceException)
            {
                return "NullReferenceException";
            }
        }
    }

    // Network instantiation and script state from script code.
    public static class NetworkSpawning
    {
        public static string Spawn(GameObject prefab)
        {
            VantuEngine.Object made = Network.Instantiate(prefab, new Vector3(1, 2, 3), Quaternion.identity, 0);
            return made == null ? "null" : made.name;
        }

        public static string SpawnNull()
        {
            try
            {
                Network.Instantiate(null, Vector3.zero, Quaternion.identity, 0);
                return "no exception";
            }
            catch (NullReferenceException)
            {
                return "NullReferenceException";
            }
        }

        public static string Unspawn(GameObject clone, GameObject plain)
        {
            Network.Destroy(plain);
            Network.Destroy((GameObject)null);
            Network.Destroy(clone);
            Network.DestroyPlayerObjects(new NetworkPlayer());
            return "done";
        }

        public static string Heard()
        {
            return GuardScript.Heard();
        }

        public static void SetHealth(int health)
        {
            GuardScript.s_Next = health;
        }
    }

    // The measured loops: the engine's reads against empty internal calls
    // of the same signatures, which the benchmark registers.
    // A hand-written engine's call of a remote script method: an internal
    // call of the engine's shape, which the benchmark registers to pack the
    // values by their class and send them under the name, and the receiving
    // object whose method it calls with them.
    public static class PlainRPC
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Send(string name, params object[] args);
    }

    public sealed class PlainRPCSink
    {
        public static int s_Received;

        public void PlainHit(int index, float speed, string text, Vector3 place)
        {
            s_Received += text.Length > 0 ? 1 : 0;
        }
    }

    public static class NetworkLoops
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void EmptyGetViewID(NetworkView view, out NetworkViewID id);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool EmptyIsServer();

        public static int SendRPCs(NetworkView view, int count)
        {
            Vector3 place = new Vector3(1, 2, 3);
            for (int i = 0; i < count; i++)
                view.RPC("Hit", RPCMode.Others, i, 2.5f, "sixteen-chars-xx", place);
            return count;
        }

        public static int SendPlainRPCs(int count)
        {
            Vector3 place = new Vector3(1, 2, 3);
            for (int i = 0; i < count; i++)
                PlainRPC.Send("PlainHit", i, 2.5f, "sixteen-chars-xx", place);
            return count;
        }

        public static int ReadViewIDs(NetworkView view, int count)
        {
            int sum = 0;
            for (int i = 0; i < count; i++)
                sum += view.viewID.GetHashCode();
            return sum;
        }

        public static int ReadEmptyViewIDs(NetworkView view, int count)
        {
            int sum = 0;
            for (int i = 0; i < count; i++)
            {
                NetworkViewID id = new NetworkViewID();
                EmptyGetViewID(view, out id);
                sum += id.GetHashCode();
            }
            return sum;
        }

        public static int ReadIsServer(NetworkView view, int count)
        {
            int sum = 0;
            for (int i = 0; i < count; i++)
                sum += Network.isServer ? 1 : 0;
            return sum;
        }

        public static int ReadEmptyIsServer(NetworkView view, int count)
        {
            int sum = 0;
            for (int i = 0; i < count; i++)
                sum += EmptyIsServer() ? 1 : 0;
            return sum;
        }
    }

    // Takes a call before another script of its object does, drops its own
    // references to the arguments and collects, then fills the freed memory
    // with objects of their sizes: the later script reads the arguments only
    // through what the engine holds of them.
    public class RPCCollector : ScriptBehaviour
    {
        // Nine arguments: more than a received call keeps on the stack.
        [RPC]
        void Named(string a, Vector3[] b, string c, string d, string e, string f, string g, string h, string i)
        {
            a = null;
            b = null;
            c = null;
            i = null;
            Churn();
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        static void Churn()
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
            List<object> filler = new List<object>();
            for (int i = 0; i < 4000; i++)
            {
                filler.Add(new string('z', 20));
                filler.Add(new Vector3[3]);
            }
            GC.KeepAlive(filler);
        }
    }

    // Destroys its own game object when a call reaches it, as a picked-up
    // item does: the scripts after it on the object are gone with it.
    public class RPCSelfDestroyer : ScriptBehaviour
    {
        public static int s_Calls;

        [RPC]
        void Boom(int a)
        {
            s_Calls++;
            DestroyImmediate(gameObject);
        }
    }

    // Receives script calls: every carried kind with the message info, a
    // method that throws, and one without the attribute.
    public class RPCTarget : ScriptBehaviour
    {
        static List<string> s_Heard = new List<string>();

        [RPC]
        void Hit(int a, float b, bool c, string d, Vector3 e, Vector3[] f, Quaternion g, NetworkViewID h,
                 NetworkPlayer i, NetworkMessageInfo info)
        {
            s_Heard.Add("Hit " + a + " " + b + " " + c + " " + d + " " + e.x + "," + e.y + "," + e.z + " " +
                        f.Length + ":" + f[1].z + " " + g.w + " " + h + " " + i + " from " + info.sender +
                        (info.timestamp > 0 ? " stamped" : " unstamped"));
        }

        [RPC]
        void Boom(int a)
        {
            s_Heard.Add("Boom " + a);
            throw new InvalidOperationException("boom " + a);
        }

        void Quiet(int a)
        {
            s_Heard.Add("Quiet " + a);
        }

        [RPC]
        void Named(string a, Vector3[] b, string c, string d, string e, string f, string g, string h, string i)
        {
            s_Heard.Add("Named " + a + " " + b.Length + ":" + b[2].y + " " + c + d + e + f + g + h + i);
        }

        public static string Heard()
        {
            string text = String.Join("|", s_Heard.ToArray());
            s_Heard.Clear();
            return text;
        }
    }
}

namespace Fixtures
{
    // Streams its health and place, and tells when it was network-instantiated.
    public class GuardScript : ScriptBehaviour
    {
        public static int s_Next;
        static System.Collections.Generic.List<string> s_Heard = new System.Collections.Generic.List<string>();
        static BitStream s_Kept;
        int health;
        Vector3 place;

        void OnSerializeNetworkView(BitStream stream, NetworkMessageInfo info)
        {
            if (stream.isWriting)
            {
                health = s_Next;
                place = new Vector3(health, 0, 0);
            }
            stream.Serialize(ref health);
            stream.Serialize(ref place);
            s_Kept = stream;
            if (stream.isReading)
                s_Heard.Add("read " + health + " " + place.x + " from " + info.sender);
        }

        void OnNetworkInstantiate(NetworkMessageInfo info)
        {
            s_Heard.Add("instantiated from " + info.sender + (info.timestamp > 0 ? " stamped" : " unstamped"));
        }

        public static string Heard()
        {
            string kept = "no stream";
            if (s_Kept != null)
            {
                try
                {
                    bool reading = s_Kept.isReading;
                    kept = "still usable " + reading;
                }
                catch (InvalidOperationException)
                {
                    kept = "stream closed";
                }
            }
            string text = String.Join("|", s_Heard.ToArray()) + "|" + kept;
            s_Heard.Clear();
            s_Kept = null;
            return text;
        }
    }
}

namespace Fixtures
{
    // The receiving end of the measured script calls.
    // Answers an own call with a call of its own.
    public class RPCEcho : ScriptBehaviour
    {
        public static NetworkView s_View;

        [RPC]
        void Ping(string text)
        {
            s_View.RPC("Pong", RPCMode.Others, text + "!", 2.5f);
        }
    }

    public class RPCSink : ScriptBehaviour
    {
        public static int s_Received;

        [RPC]
        void Hit(int index, float speed, string text, Vector3 place)
        {
            s_Received += text.Length > 0 ? 1 : 0;
        }
    }
}
