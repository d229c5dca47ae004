using System.Collections;
using System.Collections.Generic;
using System.Reflection;
using VantuEngine;

// Records the removed-index texts that reach its object, beside the scene
// manager that takes them.
public class RemovedIndexSpy : ScriptBehaviour
{
    public readonly List<string> Received = new List<string>();

    [RPC]
    void getRemovedIndex(string indexremoved) { Received.Add(indexremoved); }
}

// The shared world between a host and a client: the client follows the
// host's time of day and gets the host's felled list when it asks; chat
// lines reach both; the host refuses the client's forged day time and tree
// calls and its score reports for another player.
public static class SharedWorldNetworkTests
{
    const float HostTime = 0.37f;
    const string ClientLine = "<color=yellow>c : </color>hi from the client";
    const string HostLine = "<color=yellow>h : </color>hi from the host";
    static PlayerData s_HostRecord, s_ClientRecord;

    static List<int> RemovedList(TreesManager trees)
    {
        return (List<int>)typeof(TreesManager)
            .GetField("RemovedIndexList", BindingFlags.NonPublic | BindingFlags.Instance)
            .GetValue(trees);
    }

    static IEnumerator WaitFor(System.Func<bool> condition)
    {
        float until = Time.realtimeSinceStartup + 20;
        while (!condition() && Time.realtimeSinceStartup < until)
            yield return null;
    }

    public static void PrepareOnHost()
    {
        DayNightCycle cycle = Object.FindObjectOfType<DayNightCycle>();
        if (cycle)
            cycle.Timer = HostTime;
        TreesManager trees = Object.FindObjectOfType<TreesManager>();
        if (trees)
            RemovedList(trees).AddRange(new[] { 3, 1 });
        PlayersManager players = GameRegistry.playersManager;
        if (players)
        {
            s_HostRecord = new PlayerData { ID = "0", Name = "host", Team = "" };
            s_ClientRecord = new PlayerData { ID = "1", Name = "client", Team = "" };
            players.PlayerList.AddRange(new[] { s_HostRecord, s_ClientRecord });
        }
        if (GameRegistry.chatLog)
        {
            GameRegistry.chatLog.Log = "";
            GameRegistry.chatLog.AddLog(HostLine);
        }
    }

    public static void CheckOnHost(GameTestDriver driver)
    {
        DayNightCycle cycle = Object.FindObjectOfType<DayNightCycle>();
        TreesManager trees = Object.FindObjectOfType<TreesManager>();
        driver.Expect("host: dayTimeUpdate from a client is refused", HostTime, cycle ? cycle.Timer : -1);
        driver.Expect("host: resetAllTrees, sendRemovedTreeIndex and getRemovedIndex from a client are refused", "3,1,",
                      trees ? trees.GetRemovedTrees() : "");
        // The host's own reset goes to every peer, the host included, and passes its own sender check.
        SceneManager scene = GameRegistry.sceneManager;
        if (scene && trees)
        {
            scene.ResetAllTrees();
            driver.Expect("host: its own reset reaches its trees", "", trees.GetRemovedTrees());
        }
        if (s_HostRecord != null)
        {
            driver.Expect("host: a client's score report for another player is refused", "0 0",
                          s_HostRecord.Score + " " + s_HostRecord.Dead);
            driver.Expect("host: a client's reports for itself are booked", "3 1",
                          s_ClientRecord.Score + " " + s_ClientRecord.Dead);
            GameRegistry.playersManager.PlayerList.Remove(s_HostRecord);
            GameRegistry.playersManager.PlayerList.Remove(s_ClientRecord);
        }
        string log = GameRegistry.chatLog ? GameRegistry.chatLog.Log : "";
        driver.Expect("host: the host's own chat line and the client's reach the host's log", true,
                      log.EndsWith("\n" + HostLine + "\n" + ClientLine));
    }

    public static IEnumerator OnClient(GameTestDriver driver)
    {
        SceneManager scene = GameRegistry.sceneManager;
        DayNightCycle cycle = Object.FindObjectOfType<DayNightCycle>();
        RemovedIndexSpy spy = Object.FindObjectOfType<RemovedIndexSpy>();
        ChatLog chat = GameRegistry.chatLog;
        ScoreManager scores = GameRegistry.scoreManager;
        driver.Expect("client: the shared world's objects are there", true, scene && cycle && spy && chat && scores);
        if (!scene || !cycle || !spy || !chat || !scores)
            yield break;

        yield return driver.StartCoroutine(WaitFor(() => Mathf.Abs(cycle.Timer - HostTime) < 1e-5f));
        driver.Expect("client: the host's time of day is followed", HostTime, cycle.Timer);

        // Asking for the felled trees: the host answers every other peer with its list.
        scene.GetInitializeScene();
        yield return driver.StartCoroutine(WaitFor(() => spy.Received.Count > 0));
        driver.Expect("client: the host answers with its removed-index text", "3,1,",
                      spy.Received.Count > 0 ? spy.Received[0] : "");
        // The client's terrain replays the host's list on the trees it loaded:
        // the two felled trees are gone from it.
        TreesManager felled = Object.FindObjectOfType<TreesManager>();
        Terrain terrain = Terrain.activeTerrain;
        TreeInstance[] loaded = felled ? (TreeInstance[])typeof(TreesManager)
                                             .GetField("treesBackup", BindingFlags.NonPublic | BindingFlags.Instance)
                                             .GetValue(felled)
                                       : null;
        yield return driver.StartCoroutine(
            WaitFor(() => terrain && loaded != null && terrain.terrainData.treeInstances.Length == loaded.Length - 2));
        driver.Expect("client: the client's terrain has its 20 or more trees", true, loaded != null && loaded.Length >= 20);
        driver.Expect("client: the host's felled trees are gone from the client's terrain",
                      loaded != null ? loaded.Length - 2 : -1, terrain ? terrain.terrainData.treeInstances.Length : -1);

        // A client's own hits and drops change nothing: its trees follow the host's messages alone.
        TreesManager trees = Object.FindObjectOfType<TreesManager>();
        if (trees)
        {
            trees.OnHit(new DamagePackage { Position = Vector3.zero, Damage = 100 });
            bool marked = (bool)typeof(TreesManager)
                              .GetField("hitThisFrame", BindingFlags.NonPublic | BindingFlags.Instance)
                              .GetValue(trees);
            var log = new GameObject("Client Log");
            trees.WoodDrop = log;
            trees.DropArea = 0;
            trees.Drop(new Vector3(0, 5, 0));
            trees.WoodDrop = null;
            int copies = 0;
            foreach (Object found in Object.FindObjectsOfType(typeof(GameObject)))
                if (found.name == "Client Log(Clone)")
                    ++copies;
            driver.Expect("client: a hit on a client reaches no tree and drops nothing", "False 0",
                          marked + " " + copies);
            Object.Destroy(log);
        }

        // Forged calls, each twice: the host warns once per call.
        NetworkView view = scene.GetComponent<NetworkView>();
        NetworkView scoreView = scores.GetComponent<NetworkView>();
        for (int round = 0; round < 2; ++round)
        {
            view.RPC("dayTimeUpdate", RPCMode.Server, 0.9f);
            view.RPC("resetAllTrees", RPCMode.Server);
            view.RPC("sendRemovedTreeIndex", RPCMode.Server, 0);
            view.RPC("getRemovedIndex", RPCMode.Server, "0,");
            scoreView.RPC("UpdatePlayerScore", RPCMode.Server, "0", 5, 1);
        }
        // A client's own counts: sent as it reports them, and a report of both.
        scores.AddScore(1, "1");
        scores.AddDead(1, "1");
        scoreView.RPC("UpdatePlayerScore", RPCMode.Server, "1", 2, 0);

        // The host's line, then the client's own, which it sees through the call alone.
        yield return driver.StartCoroutine(WaitFor(() => chat.Log.Contains(HostLine)));
        chat.AddLog(ClientLine);
        driver.Expect("client: the host's line and the client's own, in order", true,
                      chat.Log.EndsWith("\n" + HostLine + "\n" + ClientLine));
    }
}
