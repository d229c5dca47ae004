using System.Reflection;
using VantuEngine;

namespace GameNetworkBenchmarks
{
// The receiving end of a host's frame on its client: the calls only count.
public class HostFrameSink : ScriptBehaviour
{
    public static int s_Received;

    [RPC]
    void UpdatePlayerInfo(string id, int score, int dead, string name, string team, string gameKey,
                          bool isconnected)
    {
        ++s_Received;
    }

    [RPC]
    void UpdateTransform(Vector3 position, Quaternion rotation, Vector3 velocity) { ++s_Received; }

    [RPC]
    void UpdateOtherInventory(string text) { ++s_Received; }

    [RPC]
    void dayTimeUpdate(float time) { ++s_Received; }
}

// The host's side: the players list with eight records on the view's
// object, and the per-frame calls of eight characters and the day time.
public static class HostFrame
{
    public const int Players = 8;
    static PlayersManager s_Players;
    static System.Action s_ListUpdate;
    static readonly Vector3[] s_Positions = new Vector3[Players];
    static readonly string s_Equipment = "WX3,WX5,|1,1,|-1,-1,|0,0,";

    public static int Setup(NetworkView view)
    {
        GameObject root = view.gameObject;
        GameRegistry.gameServer = root.AddComponent<GameServer>();
        GameRegistry.gameServer.isActive = true;
        GameRegistry.gameManager = root.AddComponent<Game.GameManager>();
        GameRegistry.gameManager.UserName = "host";
        GameRegistry.GameKeyVersion = "build-1";
        s_Players = root.AddComponent<PlayersManager>();
        typeof(PlayersManager)
            .GetField("networkViewer", BindingFlags.Instance | BindingFlags.NonPublic)
            .SetValue(s_Players, view);
        s_ListUpdate = (System.Action)System.Delegate.CreateDelegate(
            typeof(System.Action), s_Players,
            typeof(PlayersManager).GetMethod("Update", BindingFlags.Instance | BindingFlags.NonPublic));
        for (int i = 0; i < Players; ++i)
        {
            s_Players.UpdatePlayerInfo(i.ToString(), i, 0, "Player " + i, i % 2 == 0 ? "RED" : "BLUE", "build-1",
                                       true);
            s_Positions[i] = new Vector3(i, 1, 2 * i);
        }
        return s_Players.PlayerList.Count;
    }

    // One frame of the host: the list's broadcast and its connection marks
    // (the game's own Update), each character's transform and equipment
    // text, and the day time. Returns the calls sent.
    public static int Frame(NetworkView view)
    {
        s_ListUpdate();
        for (int i = 0; i < Players; ++i)
        {
            view.RPC("UpdateTransform", RPCMode.Others, s_Positions[i], Quaternion.identity, Vector3.zero);
            view.RPC("UpdateOtherInventory", RPCMode.Others, s_Equipment);
        }
        view.RPC("dayTimeUpdate", RPCMode.Others, 12.5f);
        return Players * 3 + 1;
    }

    public static int SendTransform(NetworkView view)
    {
        view.RPC("UpdateTransform", RPCMode.Others, new Vector3(1, 2, 3), Quaternion.identity,
                 new Vector3(0, -1, 0));
        return 1;
    }
}
}
