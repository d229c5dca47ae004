using System.Collections;
using System.Collections.Generic;
using System.Reflection;
using VantuEngine;

// A host, a hostile client and a victim client over loopback. Each client
// asks for its character through the player manager; the hostile one asks
// again and again. Once both characters are there the hostile client sends
// the victim's character a saved record that would move it to (1, 2, 3),
// 500 logs and a slot removal, to all other peers: the host refuses them and
// passes them on naming the hostile client, so the victim refuses them too.
// The peers meet through files beside the port file: "victim-ready",
// "hostile-done", "victim-done".
public static class HostilePeerTests
{
    const string VictimLine = "victim: hello";

    static string s_Marks;

    static IEnumerator Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            yield return null;
    }

    static void Mark(string name)
    {
        System.IO.File.WriteAllText(s_Marks + "." + name, "");
    }

    static bool Marked(string name)
    {
        return System.IO.File.Exists(s_Marks + "." + name);
    }

    static string OwnIndex()
    {
        MethodInfo index = typeof(NetworkPlayer).GetMethod("Internal_GetPlayerIndex",
                                                           BindingFlags.NonPublic | BindingFlags.Static);
        return index.Invoke(null, null).ToString();
    }

    // The players' characters by id; a second one under an id is listed under "id+".
    static Dictionary<string, PlayerCharacter> Characters()
    {
        var found = new Dictionary<string, PlayerCharacter>();
        foreach (Object each in Object.FindObjectsOfType(typeof(PlayerCharacter)))
        {
            var character = (PlayerCharacter)each;
            if (character is SenderTarget || string.IsNullOrEmpty(character.ID))
                continue;
            string key = character.ID;
            while (found.ContainsKey(key))
                key += "+";
            found[key] = character;
        }
        return found;
    }

    static PlayerCharacter Other(string own)
    {
        foreach (KeyValuePair<string, PlayerCharacter> pair in Characters())
            if (pair.Key != own && pair.Key != "0" && !pair.Key.EndsWith("+"))
                return pair.Value;
        return null;
    }

    static string Items(PlayerCharacter character)
    {
        CharacterInventory inventory = character.GetComponent<CharacterInventory>();
        return inventory ? inventory.GetItemDataText() : "none";
    }

    // Where the character is (at the hostile record's point or not), its
    // hit points and its slots.
    static string Shape(PlayerCharacter character)
    {
        Vector3 at = character.transform.position;
        bool moved = Vector3.Distance(at, new Vector3(1, 2, 3)) < 0.5f;
        return (moved ? "at (1, 2, 3)" : "elsewhere") + ", hp " + character.HP + ", items " + Items(character);
    }

    static void RequestSpawn(string own, string user, int preset)
    {
        Game.GameManager manager = GameRegistry.gameManager;
        manager.PlayerID = own;
        manager.UserID = user;
        manager.UserName = user;
        manager.CharacterKey = "key";
        NetworkView view = GameRegistry.playerManager.GetComponent<NetworkView>();
        view.RPC("RequestSpawn", RPCMode.Server, own, user, user, "key", preset, "", -1);
    }

    public static IEnumerator Run(GameTestDriver driver, string peer)
    {
        yield return driver.StartCoroutine(NetworkTestSteps.EnterTestLevel());
        string portFile = System.Environment.GetEnvironmentVariable("VANTU_GAME_TEST_PORT_FILE");
        s_Marks = portFile;
        if (peer == "host")
        {
            driver.Expect("host: the server starts", NetworkConnectionError.NoError,
                          Network.InitializeServer(3, 0, false));
            object self = new NetworkPlayer();
            typeof(NetworkPlayer).GetField("index", BindingFlags.NonPublic | BindingFlags.Instance).SetValue(self, 0);
            System.IO.File.WriteAllText(portFile + ".part", ((NetworkPlayer)self).port.ToString());
            System.IO.File.Move(portFile + ".part", portFile);
            yield return driver.StartCoroutine(NetworkTestSteps.WaitFor(() => Marked("victim-ready"), 120));
            var before = new Dictionary<string, string>();
            foreach (KeyValuePair<string, PlayerCharacter> pair in Characters())
                before[pair.Key] = Shape(pair.Value);
            yield return driver.StartCoroutine(NetworkTestSteps.WaitFor(() => Marked("victim-done"), 120));
            string hostile = Marked("hostile-done") ? System.IO.File.ReadAllText(s_Marks + ".hostile-done") : "";
            PlayerCharacter victim = Other(hostile);
            driver.ExpectPresent("host: the victim's character is there", victim, true);
            driver.Expect("host: the victim is done", true, Marked("victim-done"));
            // One character for each connection, whatever the hostile one asked.
            driver.Expect("host: characters made", 2, Characters().Count);
            if (victim)
            {
                string was;
                before.TryGetValue(victim.ID, out was);
                driver.Expect("host: the victim's character is unchanged", was, Shape(victim));
            }
            yield return driver.StartCoroutine(NetworkTestSteps.WaitFor(() => Network.connections.Length == 0, 30));
        }
        else if (peer == "victim")
        {
            yield return driver.StartCoroutine(NetworkTestSteps.Connect(driver, "victim", portFile));
            string own = OwnIndex();
            RequestSpawn(own, "victim-user", 0);
            yield return driver.StartCoroutine(
                NetworkTestSteps.WaitFor(() => Characters().ContainsKey(own) && Other(own) && Marked("hostile-spawned"), 60));
            // The host's record and the player info land a few frames on.
            yield return driver.StartCoroutine(Frames(30));
            PlayerCharacter mine;
            Characters().TryGetValue(own, out mine);
            driver.ExpectPresent("victim: its character is there", mine, true);
            if (!mine)
            {
                Mark("victim-done");
                yield break;
            }
            string before = Shape(mine);
            driver.Expect("victim: its character starts with its starter items", true, Items(mine).StartsWith("IT0,"));
            // A line of chat reaches the other client through the host.
            if (GameRegistry.chatLog)
                GameRegistry.chatLog.AddLog(VictimLine);
            Mark("victim-ready");
            yield return driver.StartCoroutine(NetworkTestSteps.WaitFor(() => Marked("hostile-done"), 60));
            yield return driver.StartCoroutine(Frames(60));
            driver.Expect("victim: the hostile calls changed nothing", before, Shape(mine));
            driver.Expect("victim: the hostile client has one character", false,
                          Characters().ContainsKey(System.IO.File.ReadAllText(s_Marks + ".hostile-done") + "+"));
            Mark("victim-done");
        }
        else
        {
            yield return driver.StartCoroutine(NetworkTestSteps.Connect(driver, "hostile", portFile));
            string own = OwnIndex();
            // A request the host takes but cannot fill, then at once a good
            // one: the second comes too soon. A second later many more.
            RequestSpawn(own, "hostile-user", 99);
            RequestSpawn(own, "hostile-user", 0);
            float later = Time.realtimeSinceStartup + 1.5f;
            yield return driver.StartCoroutine(NetworkTestSteps.WaitFor(() => Time.realtimeSinceStartup > later, 5));
            for (int i = 0; i < 50; ++i)
                RequestSpawn(own, "hostile-user", 0);
            yield return driver.StartCoroutine(NetworkTestSteps.WaitFor(() => Characters().ContainsKey(own), 60));
            Mark("hostile-spawned");
            yield return driver.StartCoroutine(NetworkTestSteps.WaitFor(() => Marked("victim-ready"), 60));
            ChatLog chat = GameRegistry.chatLog;
            yield return driver.StartCoroutine(NetworkTestSteps.WaitFor(() => chat && chat.Log.Contains(VictimLine), 10));
            driver.Expect("hostile: the victim's chat line arrived", true, chat && chat.Log.Contains(VictimLine));
            PlayerCharacter victim = Other(own);
            driver.ExpectPresent("hostile: the victim's character is there", victim, true);
            if (victim)
            {
                NetworkView view = victim.GetComponent<NetworkView>();
                var record = new PlayerSaveData {UID = "x", Position = "1,2,3", Health = 1, Food = 1, Water = 1};
                view.RPC("ApplyData", RPCMode.Others, GameRegistry.playerSave.PlayerSaveDataText(record));
                view.RPC("addItemSync", RPCMode.Others, "IT0", 500, -1, -1);
                view.RPC("removeItemSync", RPCMode.Others, 0, 1);
            }
            yield return driver.StartCoroutine(Frames(10));
            System.IO.File.WriteAllText(s_Marks + ".hostile-done.part", own);
            System.IO.File.Move(s_Marks + ".hostile-done.part", s_Marks + ".hostile-done");
            yield return driver.StartCoroutine(NetworkTestSteps.WaitFor(() => Marked("victim-done"), 60));
        }
        Network.Disconnect();
        yield return null;
    }
}
