using System.Reflection;
using VantuEngine;

namespace GameNetworkFixtures
{
// The game manager and game server of a host-list screen, driven from the
// test: Refresh, then the manager's frames until the list arrives.
public static class RefreshFixture
{
    static Game.GameManager s_Manager;

    public static void Setup()
    {
        var root = new GameObject("Game Root");
        GameRegistry.gameServer = root.AddComponent<GameServer>();
        s_Manager = root.AddComponent<Game.GameManager>();
        GameRegistry.gameManager = s_Manager;
    }

    public static void Refresh()
    {
        s_Manager.Refresh();
    }

    // One frame of the manager; then its state: refreshing or not, and the
    // names of the listed games ("none" while no list has arrived).
    public static string Frame()
    {
        typeof(Game.GameManager).GetMethod("Update", BindingFlags.Instance | BindingFlags.NonPublic)
            .Invoke(s_Manager, null);
        string games = "none";
        if (s_Manager.gameList != null)
        {
            games = "";
            foreach (HostData host in s_Manager.gameList)
                games += "[" + host.gameName + "]";
        }
        return s_Manager.IsRefreshing + " " + games;
    }
}
}
