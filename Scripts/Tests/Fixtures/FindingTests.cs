using System.Collections;
using VantuEngine;

// Finding a game through the master server on loopback: the host listens
// and registers under the game's type; the client refreshes the game list
// as the menu's "Find Game" does until the host is listed, selects it and
// connects to it. The host is not active in a level, so its answer sends the
// client away again; that it answers is what counts here.
public static class FindingTests
{
    const string GameName = "World finding test";

    static IEnumerator WaitFor(System.Func<bool> condition, float seconds)
    {
        float until = Time.realtimeSinceStartup + seconds;
        while (!condition() && Time.realtimeSinceStartup < until)
            yield return null;
    }

    static HostData Listed()
    {
        Game.GameManager manager = GameRegistry.gameManager;
        if (manager.gameList == null)
            return null;
        foreach (HostData host in manager.gameList)
            if (host.gameName == GameName)
                return host;
        return null;
    }

    public static IEnumerator Run(GameTestDriver driver, string peer)
    {
        string marks = System.Environment.GetEnvironmentVariable("VANTU_GAME_TEST_PORT_FILE");
        GameServer server = GameRegistry.gameServer;
        if (peer == "host")
        {
            driver.Expect("host: listening", NetworkConnectionError.NoError, Network.InitializeServer(4, 0, false));
            MasterServer.RegisterHost(server.ServerName, GameName);
            yield return driver.StartCoroutine(WaitFor(() => Network.connections.Length > 0, 60));
            driver.Expect("host: the client found it and joined", 1, Network.connections.Length);
            yield return driver.StartCoroutine(WaitFor(() => System.IO.File.Exists(marks + ".done"), 30));
            MasterServer.UnregisterHost();
            Network.Disconnect();
            yield break;
        }
        Game.GameManager manager = GameRegistry.gameManager;
        float until = Time.realtimeSinceStartup + 60;
        while (Listed() == null && Time.realtimeSinceStartup < until)
        {
            manager.Refresh();
            float next = Time.realtimeSinceStartup + 1;
            yield return driver.StartCoroutine(WaitFor(() => Listed() != null, 1));
            yield return driver.StartCoroutine(WaitFor(() => Time.realtimeSinceStartup > next, 1));
        }
        HostData found = Listed();
        driver.Expect("client: the host is listed", true, found != null);
        if (found != null)
        {
            // The host's answer to the connection names the client's player id.
            manager.PlayerID = "";
            GameRegistry.gameClient.GameSelected(found);
            GameRegistry.gameClient.AttemptConnectToServer();
            yield return driver.StartCoroutine(WaitFor(() => manager.PlayerID != "", 30));
            driver.Expect("client: the listed host answered", "1", manager.PlayerID);
        }
        System.IO.File.WriteAllText(marks + ".done", "");
        yield return driver.StartCoroutine(WaitFor(() => !Network.isClient, 10));
    }
}
