using System.Collections;
using System.Collections.Generic;
using System.Reflection;
using VantuEngine;

// Hosting, joining and the players list between two players over loopback,
// through the game's own managers in the landing level and the meadow. The
// peers pace each other with marker files beside the port file: the host
// writes the port, "active" and "closed", the client "refused", "spoofed" and "done".
public static class HostingTests
{
    static string s_Marks;

    static IEnumerator WaitFor(System.Func<bool> condition, float seconds)
    {
        float until = Time.realtimeSinceStartup + seconds;
        while (!condition() && Time.realtimeSinceStartup < until)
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

    static string Records(PlayersManager players)
    {
        var texts = new List<string>();
        foreach (PlayerData player in players.PlayerList)
            texts.Add(player.ID + ":" + player.Name + ":" + player.Team + ":" + player.Score + ":" + player.IsConnected);
        return string.Join(" ", texts.ToArray());
    }

    // The records without the connection mark of player `id`: a client's own
    // reports carry the mark it last heard from the host, which the host sets
    // again at its next update, so between the two it may read either way.
    static string RecordsBesidesMarkOf(PlayersManager players, string id)
    {
        var texts = new List<string>();
        foreach (PlayerData player in players.PlayerList)
            texts.Add(player.ID + ":" + player.Name + ":" + player.Team + ":" + player.Score +
                      (player.ID == id ? "" : ":" + player.IsConnected));
        return string.Join(" ", texts.ToArray());
    }

    // The pop-up shows its texts in a text of our own, read back by the checks.
    static VantuEngine.UI.Text ShowPopups()
    {
        GameObject box = new GameObject("Popup Box");
        PopUpInfo info = box.AddComponent<PopUpInfo>();
        info.ContentText = box.AddComponent<VantuEngine.UI.Text>();
        info.ContentText.text = "";
        GameRegistry.popup.PopupObject = info;
        return info.ContentText;
    }

    public static IEnumerator Run(GameTestDriver driver, string peer)
    {
        s_Marks = System.Environment.GetEnvironmentVariable("VANTU_GAME_TEST_PORT_FILE");
        if (peer == "host")
            yield return driver.StartCoroutine(Host(driver));
        else
            yield return driver.StartCoroutine(Client(driver));
    }

    // The list's own rules, on one peer without a network.
    static void ListTable(GameTestDriver driver, PlayersManager players)
    {
        players.ClearPlayers();
        players.UpdatePlayerInfo("a", 1, 2, "first", "red", "k", true);
        players.UpdatePlayerInfo("a", 3, 4, "second", "red", "k", false);
        driver.Expect("list: one id twice leaves one record with the second values", "a:second:red:3:False",
                      Records(players));
        players.AddPlayer("b");
        players.AddPlayer("b");
        players.UpdateMyInfo("b", "named", "", true);
        driver.Expect("list: AddPlayer twice gives two records, updates change the first",
                      "a:second:red:3:False b:named::0:True b:::0:True", Records(players));
        driver.Expect("list: teams once each, the empty one too", "red,", string.Join(",", players.TeamList.ToArray()));
        players.UpdateMyInfo("c", "nobody", "blue", true);
        driver.Expect("list: UpdateMyInfo for an unknown id adds nothing", 3, players.PlayerList.Count);
        driver.Expect("list: nor a team", 2, players.TeamList.Count);
        driver.Expect("list: the lookup finds the first record", "named", players.FindPlayer("b").Name);
        driver.Expect("list: the lookup of an unknown id", null, players.FindPlayer("c"));
        players.ClearPlayers();
        driver.Expect("list: cleared", 0, players.PlayerList.Count + players.TeamList.Count);
    }

    static IEnumerator Host(GameTestDriver driver)
    {
        Game.GameManager manager = GameRegistry.gameManager;
        GameServer server = GameRegistry.gameServer;
        PlayersManager players = GameRegistry.playersManager;
        ListTable(driver, players);
        driver.Expect("host: the game type", "vantu_coop", server.ServerName);
        driver.Expect("host: the defaults", "25000 32 127.0.0.1", server.Port + " " + server.MaxPlayer + " " + server.IPServer);

        server.LanOnly = true;
        server.Port = 0;
        manager.UserName = "hoster";
        manager.Team = "";
        manager.CreateGame("meadow", true);
        driver.Expect("host: listening", true, Network.isServer);
        driver.Expect("host: a local game uses no NAT facilitation", false, server.UseNat);
        driver.Expect("host: not active before its level", false, server.isActive);
        driver.Expect("host: its own player", "0", manager.PlayerID);
        driver.Expect("host: the list holds player 0", "0:::0:True", Records(players));

        object self = new NetworkPlayer();
        typeof(NetworkPlayer).GetField("index", BindingFlags.NonPublic | BindingFlags.Instance).SetValue(self, 0);
        System.IO.File.WriteAllText(s_Marks + ".part", ((NetworkPlayer)self).port.ToString());
        System.IO.File.Move(s_Marks + ".part", s_Marks);

        // The client's first attempt meets a host that is not active yet.
        yield return driver.StartCoroutine(WaitFor(() => Marked("refused"), 10));
        driver.Expect("host: the client was refused", true, Marked("refused"));

        manager.StartGame("meadow");
        yield return driver.StartCoroutine(WaitFor(() => server.isActive, 5));
        driver.Expect("host: active in its level", true, server.isActive);
        players.AddPlayer("5");
        Mark("active");

        // The client's player id, from its connection: the connection whose
        // record the client's reports have named (the refused first attempt's
        // connection may still be closing).
        string id = "";
        System.Func<string> joined = () =>
        {
            foreach (NetworkPlayer connection in Network.connections)
            {
                PlayerData record = players.FindPlayer(connection.ToString());
                if (record != null && record.Name == "joiner")
                    return connection.ToString();
            }
            return "";
        };
        yield return driver.StartCoroutine(WaitFor(() => joined() != "", 10));
        id = joined();
        // A frame for the connection marks.
        yield return null;
        string expected = "0:hoster::0:True 5:::0:False " + id + ":joiner::0";
        driver.Expect("host: the client's record, named by its reports, and the others'", expected,
                      RecordsBesidesMarkOf(players, id));
        System.Func<bool> marked = () => players.FindPlayer(id) != null && players.FindPlayer(id).IsConnected;
        yield return driver.StartCoroutine(WaitFor(marked, 5));
        driver.Expect("host: the client's connection is marked", true, marked());
        driver.Expect("host: the client's record carries its key", "build-1",
                      players.FindPlayer(id) != null ? players.FindPlayer(id).GameKey : null);
        // The client's forged reports and its change of key wait for these
        // checks: on a loaded machine it would otherwise be closed before them.
        Mark("joined");

        yield return driver.StartCoroutine(WaitFor(() => Marked("spoofed"), 10));
        driver.Expect("host: the client's reports for others are refused", expected, RecordsBesidesMarkOf(players, id));

        // The client then reports another key: the host closes its connection.
        yield return driver.StartCoroutine(WaitFor(() => Network.connections.Length == 0, 10));
        driver.Expect("host: the connection of another version is closed", 0, Network.connections.Length);
        yield return null;
        yield return null;
        driver.Expect("host: the record of the closed connection", false,
                      players.FindPlayer(id) == null || players.FindPlayer(id).IsConnected);
        int characters = 0;
        foreach (Object found in Object.FindObjectsOfType(typeof(CharacterSystem)))
            if (((CharacterSystem)found).ID == id)
                ++characters;
        driver.Expect("host: the leaving player's characters are gone", 0, characters);
        Mark("closed");

        yield return driver.StartCoroutine(WaitFor(() => Marked("done"), 15));
        driver.Expect("host: the client is done", true, Marked("done"));
        server.KillServer();
        driver.Expect("host: stopped", false, Network.isServer || server.isActive);
        driver.Expect("host: stopping empties the list", 0, players.PlayerList.Count);
        yield return null;
        yield return null;
    }

    static IEnumerator Client(GameTestDriver driver)
    {
        yield return driver.StartCoroutine(WaitFor(() => System.IO.File.Exists(s_Marks), 10));
        int port = int.Parse(System.IO.File.ReadAllText(s_Marks));
        Game.GameManager manager = GameRegistry.gameManager;
        GameClient client = GameRegistry.gameClient;
        VantuEngine.UI.Text popup = ShowPopups();
        driver.Expect("client: the time-out", 10f, client.ConnectionTimeOut);

        GameRegistry.gameServer.Port = port;
        manager.OfflineMode = false;
        manager.UserName = "joiner";
        manager.UserID = "joiner-user";
        manager.StartGame("meadow");
        driver.Expect("client: connecting", true, client.isConnecting);
        yield return driver.StartCoroutine(WaitFor(() => popup.text != "" && !Network.isClient, 10));
        driver.Expect("client: an inactive host with our key shows one pop-up", "Host is not ready!", popup.text);
        driver.Expect("client: refused, not playing and not connecting", "False False mainmenu",
                      manager.IsPlaying + " " + client.isConnecting + " " + Application.loadedLevelName);
        driver.ExpectPresent("client: the disconnection keeps the player spawner", GameRegistry.playerManager, true);
        Mark("refused");

        yield return driver.StartCoroutine(WaitFor(() => Marked("active"), 10));
        manager.StartGame("meadow");
        PlayersManager players = GameRegistry.playersManager;
        yield return driver.StartCoroutine(WaitFor(() => Application.loadedLevelName == "meadow" && manager.IsPlaying &&
                                                         players.FindPlayer("0") != null &&
                                                         players.FindPlayer("0").Name == "hoster" &&
                                                         manager.PlayerID != "" &&
                                                         players.FindPlayer(manager.PlayerID) != null, 30));
        string id = manager.PlayerID;
        driver.Expect("client: playing in the host's level under a player id of its own", "meadow True True",
                      Application.loadedLevelName + " " + manager.IsPlaying + " " + (id != "" && id != "0"));
        driver.Expect("client: record 0 is the host's, our own under our id", true,
                      players.FindPlayer("0") != null && players.FindPlayer("0").Name == "hoster" &&
                          players.FindPlayer(id) != null);

        yield return driver.StartCoroutine(WaitFor(() => Marked("joined"), 10));
        NetworkView view = client.GetComponent<NetworkView>();
        view.RPC("UpdatePlayerInfo", RPCMode.Server, "0", 99, 7, "evil", "evil", "build-1", true);
        view.RPC("UpdateMyInfo", RPCMode.Server, "5", "evil", "evil", true);
        view.RPC("UpdatePlayerInfo", RPCMode.Server, "5", 99, 7, "evil", "evil", "build-1", true);
        // The answer to a ping comes after the host has taken the calls before it.
        client.Delay = -1;
        client.PingRequest();
        yield return driver.StartCoroutine(WaitFor(() => client.Delay >= 0, 5));
        driver.Expect("client: the ping is answered", true, client.Delay >= 0 && client.Delay < 5);
        Mark("spoofed");

        view.RPC("UpdatePlayerInfo", RPCMode.Server, id, 0, 0, "joiner", "", "other-key", true);
        yield return driver.StartCoroutine(WaitFor(() => Application.loadedLevelName == "mainmenu" &&
                                                         !Network.isClient && GameRegistry.gameManager != manager, 10));
        yield return null;
        driver.Expect("client: disconnected back to the landing level", "mainmenu False",
                      Application.loadedLevelName + " " + Network.isClient);
        manager = GameRegistry.gameManager;
        client = GameRegistry.gameClient;
        driver.Expect("client: the landing level's manager is not playing", false, manager.IsPlaying);

        // Another key on our side: the active host is refused with both pop-ups.
        yield return driver.StartCoroutine(WaitFor(() => Marked("closed"), 10));
        popup = ShowPopups();
        GameRegistry.GameKeyVersion = "other-key";
        GameRegistry.gameServer.Port = port;
        manager.OfflineMode = false;
        manager.StartGame("meadow");
        yield return driver.StartCoroutine(WaitFor(() => popup.text != "" && !Network.isClient, 10));
        driver.Expect("client: another key shows the version pop-up last", "Your client is wrong version", popup.text);
        GameRegistry.GameKeyVersion = "build-1";

        // An attempt no longer counts as in progress after the time-out, while
        // the network layer may still be trying.
        client.ConnectionTimeOut = 0.3f;
        GameRegistry.gameServer.Port = 9;
        client.AttemptConnectToServer();
        driver.Expect("client: an attempt in progress", true, client.isConnecting);
        float started = Time.realtimeSinceStartup;
        yield return driver.StartCoroutine(WaitFor(() => Time.realtimeSinceStartup > started + 0.6f, 2));
        driver.Expect("client: the attempt timed out", "False False", client.isConnecting + " " + Network.isClient);
        client.Disconnect();

        string[][] failures = {
            new[] {"OnFailedToConnect", "Could not connect to server: ConnectionFailed"},
            new[] {"OnFailedToConnectToMasterServer", "Could not connect to master server: TooManyConnectedPlayers"},
        };
        NetworkConnectionError[] errors = {NetworkConnectionError.ConnectionFailed,
                                           NetworkConnectionError.TooManyConnectedPlayers};
        for (int i = 0; i < failures.Length; ++i)
        {
            client.isConnecting = true;
            client.gameObject.SendMessage(failures[i][0], errors[i], SendMessageOptions.RequireReceiver);
            driver.Expect("client: " + failures[i][0] + " shows", failures[i][1], popup.text);
            driver.Expect("client: " + failures[i][0] + " ends the attempt", false, client.isConnecting);
        }
        Mark("done");
        yield return null;
    }
}
