using System.Collections;
using System.Collections.Generic;
using System.Reflection;
using VantuEngine;

// A player character whose animations are only recorded, with the steps of
// the two-peer sender checks as calls of its own.
public class SenderTarget : PlayerCharacter
{
    public readonly List<string> Attacks = new List<string>();
    public bool ClientSent, HostSent, ClientDone, ClientSawFelling;
    // What the host's calls changed, read as their end mark arrives: the
    // host's own timed food and water drops may follow it in the same
    // network update.
    public Dictionary<string, string> SeenWhenHostSent;

    public override void PlayAttackAnimation(bool attacking, int attacktype)
    {
        Attacks.Add(attacking + " " + attacktype);
    }

    public override void PlayMoveAnimation(float magnitude)
    {
    }

    [RPC]
    void SenderChecksClientSent()
    {
        ClientSent = true;
    }

    [RPC]
    void SenderChecksHostSent()
    {
        SeenWhenHostSent = SenderCheckTests.ObserveAll(this);
        HostSent = true;
    }

    [RPC]
    void SenderChecksClientDone()
    {
        ClientDone = true;
    }

    [RPC]
    void SenderChecksClientSawFelling()
    {
        ClientSawFelling = true;
    }
}

// The receivers' sender checks between two players over loopback: the host
// refuses every checked call a client sends it, the client takes each of
// them from the host. The host writes its port to the file the test names;
// the client connects to it.
public static class SenderCheckTests
{
    // Call, arguments, the part of the target only that call changes, and
    // that part once the call is taken; sent through the target's view
    // unless a fifth entry names the bag's.
    static readonly object[][] s_Calls = {
        new object[] {"applyDamage", new object[] {10, Vector3.zero, "x", ""}, "last hit", "x"},
        new object[] {"updateData", new object[] {"9", "red", 50}, "team", "red"},
        // The last of the three that set the hit points.
        new object[] {"initializeData", new object[] {77}, "hp", "77"},
        // After updateData's id.
        new object[] {"receivePlayerInfo", new object[] {"11", "blue", "key", "name", "user"}, "id", "11"},
        new object[] {"UpdateTransform", new object[] {new Vector3(4, 1, 0), Quaternion.identity, Vector3.zero}, "x", "2"},
        new object[] {"attackAnimation", new object[] {2}, "attacks", "True 2"},
        new object[] {"attackTo", new object[] {Vector3.left, 5}, "attacks", "True 5"},
        new object[] {"updateAnimation", new object[] {7}, "attacks", "False 7"},
        new object[] {"doDamage", new object[] {new Vector3(0, 1, 1), new[] {Vector3.forward}, 1, 5f, 1, "", ""}, "ahead", "1"},
        new object[] {"doOverlapDamage", new object[] {new Vector3(0, 1, 1), Vector3.right, 1, 4f, 0.5f, "", ""}, "aside", "1"},
        new object[] {"UpdateHeadRotation", new object[] {Quaternion.Euler(0, 40, 0)}, "head", "40"},
        new object[] {"toggleFlash", new object[] {true}, "flash", "True"},
        new object[] {"eatUpdate", new object[] {40}, "food", "40"},
        new object[] {"drinkUpdate", new object[] {30}, "water", "30"},
        new object[] {"putCollector", new object[] {"IT0", 0, 6, -1}, "slot", "6"},
        new object[] {"UpdateOtherInventory", new object[] {"5,"}, "equipment", "5,"},
        // These two through the bag's own view.
        new object[] {"GetData", new object[] {7, 9}, "quantity", "9", "bag"},
        new object[] {"GetItem", new object[] {"x,|1,|2,"}, "bag", "1", "bag"},
    };

    // Sent by the client only: the host refuses them for a character that is
    // not the client's.
    static readonly object[][] s_ClientOnly = {
        new object[] {"Eating", new object[] {5}},
        new object[] {"Drinking", new object[] {5}},
        new object[] {"healthUpdate", new object[] {5}},
        new object[] {"removeItemSync", new object[] {7, 1}},
    };

    public static Dictionary<string, string> ObserveAll(SenderTarget target)
    {
        var seen = new Dictionary<string, string>();
        foreach (object[] call in s_Calls)
            seen[(string)call[0]] = Observe(target, call);
        return seen;
    }

    static string Observe(SenderTarget target, object[] call)
    {
        switch ((string)call[2])
        {
            case "last hit": return target.LastHitByID;
            case "team": return target.Team;
            case "hp": return target.HP.ToString();
            case "id": return target.ID;
            case "x": return Mathf.RoundToInt(target.transform.position.x).ToString();
            // The recorded attack the call plays, or none.
            case "attacks": return target.Attacks.Contains((string)call[3]) ? (string)call[3] : "";
            case "ahead": return Counter("Struck").Hits.ToString();
            case "aside": return Counter("Struck Aside").Hits.ToString();
            case "food": return Level(target.GetComponent<CharacterLiving>().Hungry);
            case "water": return Level(target.GetComponent<CharacterLiving>().Water);
            case "head": return Mathf.RoundToInt(target.CameraRotation.eulerAngles.y).ToString();
            case "slot": return target.GetComponent<CharacterInventory>().Items[0].Num.ToString();
            case "equipment": return target.GetComponent<CharacterInventory>().StickerTextData;
            case "quantity": return Object.FindObjectOfType<ItemBackpack>().Quantity.ToString();
            case "bag": return Object.FindObjectOfType<ItemBackpack>().Items.Count.ToString();
            default: return target.ToggleFlashlight.ToString();
        }
    }

    // The target's levels start far above what the calls set, so the host's
    // timed drops still read as full.
    static string Level(int level)
    {
        return level >= 1000 ? "full" : level.ToString();
    }

    static HitCounter Counter(string name)
    {
        foreach (Object found in Object.FindObjectsOfType(typeof(HitCounter)))
            if (found.name == name)
                return (HitCounter)found;
        return null;
    }

    // A tree felled on the host while the client is in: the host hits its
    // first tree until it falls, and the removal reaches the client at once.
    static IEnumerator FellOnHost(GameTestDriver driver, SenderTarget target)
    {
        TreesManager trees = Object.FindObjectOfType<TreesManager>();
        Terrain terrain = Terrain.activeTerrain;
        driver.Expect("host: the terrain's trees are there", true, trees && terrain);
        if (!trees || !terrain)
            yield break;
        TerrainData data = terrain.terrainData;
        int standing = data.treeInstances.Length;
        Vector3 tree = Vector3.Scale(data.treeInstances[0].position, data.size) + terrain.transform.position;
        int hits = 0;
        while (data.treeInstances.Length == standing && hits < 20)
        {
            trees.OnHit(new DamagePackage { Position = tree + Vector3.up, Damage = 50, ID = "host" });
            ++hits;
            yield return null;
        }
        driver.Expect("host: the first tree falls to the host's hits", standing - 1, data.treeInstances.Length);
        yield return driver.StartCoroutine(NetworkTestSteps.WaitFor(() => target.ClientSawFelling, 60));
        driver.Expect("host: the client saw the felling", true, target.ClientSawFelling);
    }

    // The host's reset (its shared-world checks) gives the client every tree
    // back; then the host's felling takes the first one away.
    static IEnumerator FellingOnClient(GameTestDriver driver, NetworkView view)
    {
        TreesManager trees = Object.FindObjectOfType<TreesManager>();
        Terrain terrain = Terrain.activeTerrain;
        TreeInstance[] loaded = trees ? (TreeInstance[])typeof(TreesManager)
                                            .GetField("treesBackup", BindingFlags.NonPublic | BindingFlags.Instance)
                                            .GetValue(trees)
                                      : null;
        if (!terrain || loaded == null || loaded.Length == 0)
        {
            driver.Expect("client: the terrain's trees are there", true, false);
            yield break;
        }
        yield return driver.StartCoroutine(
            NetworkTestSteps.WaitFor(() => terrain.terrainData.treeInstances.Length == loaded.Length - 1, 60));
        TreeInstance[] now = terrain.terrainData.treeInstances;
        bool gone = now.Length == loaded.Length - 1;
        foreach (TreeInstance instance in now)
            gone = gone && instance.position != loaded[0].position;
        driver.Expect("client: the tree felled on the host while the client is in is gone from its terrain", true,
                      gone);
        view.RPC("SenderChecksClientSawFelling", RPCMode.Server);
    }

    public static IEnumerator Run(GameTestDriver driver, string peer)
    {
        yield return driver.StartCoroutine(NetworkTestSteps.EnterTestLevel());
        SenderTarget target = Object.FindObjectOfType<SenderTarget>();
        driver.ExpectPresent(peer + ": the target is there", target, true);
        if (!target)
            yield break;
        NetworkView view = target.GetComponent<NetworkView>();
        NetworkView bagView = Object.FindObjectOfType<ItemBackpack>().GetComponent<NetworkView>();
        string portFile = System.Environment.GetEnvironmentVariable("VANTU_GAME_TEST_PORT_FILE");
        // One slot for the moves and removals by list position.
        target.GetComponent<CharacterInventory>().Items.Add(new ItemCollector {Num = 1});
        Dictionary<string, string> before = ObserveAll(target);

        if (peer == "host")
        {
            driver.Expect("host: the server starts", NetworkConnectionError.NoError, Network.InitializeServer(2, 0, false));
            // The status line the manager draws every frame, its game server gone.
            driver.Expect("host: the status line has no address", true,
                          GameRegistry.gameManager.ServerStatusText().Contains("  Server :  (1) Players"));
            // The server's own player is 0; its port is the one it listens on.
            object self = new NetworkPlayer();
            typeof(NetworkPlayer).GetField("index", BindingFlags.NonPublic | BindingFlags.Instance).SetValue(self, 0);
            System.IO.File.WriteAllText(portFile + ".part", ((NetworkPlayer)self).port.ToString());
            System.IO.File.Move(portFile + ".part", portFile);
            yield return driver.StartCoroutine(NetworkTestSteps.WaitFor(() => target.ClientSent, 120));
            driver.Expect("host: the client's calls arrived", true, target.ClientSent);
            driver.Expect("host: removeItemSync outside the list removes nothing", 1,
                          target.GetComponent<CharacterInventory>().Items.Count);
            foreach (object[] call in s_Calls)
                driver.Expect("host: " + call[0] + " from a client is refused", before[(string)call[0]],
                              Observe(target, call));
            SpawnRequestTests.SpawnOnHost(driver);
            WorldClientTests.PrepareOnHost();
            SharedWorldNetworkTests.PrepareOnHost();
            yield return driver.StartCoroutine(UsingNetworkTests.PrepareOnHost(driver));
            // The calls and the mark leave in one frame: the client reads what
            // they set when the mark arrives, before any later state update
            // of the host's own copies can overwrite it.
            foreach (object[] call in s_Calls)
                (call.Length > 4 ? bagView : view).RPC((string)call[0], RPCMode.Others, (object[])call[1]);
            view.RPC("SenderChecksHostSent", RPCMode.Others);
            yield return driver.StartCoroutine(NetworkTestSteps.WaitFor(() => target.ClientDone, 120));
            driver.Expect("host: the client is done", true, target.ClientDone);
            SpawnRequestTests.CheckOnHost(driver);
            SaveNetworkTests.CheckOnHost(driver);
            WorldClientTests.CheckOnHost(driver);
            SharedWorldNetworkTests.CheckOnHost(driver);
            UsingNetworkTests.CheckOnHost(driver);
            yield return driver.StartCoroutine(FellOnHost(driver, target));
        }
        else
        {
            yield return driver.StartCoroutine(NetworkTestSteps.Connect(driver, "client", portFile));
            driver.Expect("client: connected", true, Network.isClient);
            // Each call twice: the host warns once per sender and call.
            for (int round = 0; round < 2; ++round)
            {
                foreach (object[] call in s_Calls)
                    (call.Length > 4 ? bagView : view).RPC((string)call[0], RPCMode.Server, (object[])call[1]);
                foreach (object[] call in s_ClientOnly)
                    view.RPC((string)call[0], RPCMode.Server, (object[])call[1]);
            }
            view.RPC("SenderChecksClientSent", RPCMode.Server);
            yield return driver.StartCoroutine(NetworkTestSteps.WaitFor(() => target.HostSent, 120));
            driver.Expect("client: the host's calls arrived", true, target.HostSent);
            foreach (object[] call in s_Calls)
                driver.Expect("client: " + call[0] + " from the server is taken", call[3],
                              target.SeenWhenHostSent[(string)call[0]]);
            yield return driver.StartCoroutine(UsingNetworkTests.StoneOnClient(driver));
            SpawnRequestTests.SendFromClient(driver);
            yield return driver.StartCoroutine(NetworkTestSteps.WaitFor(SpawnRequestTests.ClientSeesBoth, 60));
            // The characters take their owner from the player info a frame on.
            yield return null;
            SpawnRequestTests.CheckOnClient(driver);
            yield return driver.StartCoroutine(SaveNetworkTests.OnClient(driver));
            yield return driver.StartCoroutine(WorldClientTests.Run(driver));
            yield return driver.StartCoroutine(SharedWorldNetworkTests.OnClient(driver));
            yield return driver.StartCoroutine(UsingNetworkTests.PlacingOnClient(driver));
            view.RPC("SenderChecksClientDone", RPCMode.Server);
            yield return driver.StartCoroutine(FellingOnClient(driver, view));
            // The last call leaves before the connection closes.
            for (int frame = 0; frame < 10; ++frame)
                yield return null;
        }
        Network.Disconnect();
        yield return null;
    }
}
