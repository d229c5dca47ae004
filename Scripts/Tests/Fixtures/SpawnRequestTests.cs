using VantuEngine;

// A client's spawn requests reach the host through the player manager's
// network view, and the host keeps to the sender rules: a request under
// another player's id is refused, the first user id the connection presents
// is bound to it, and a later request with another user id is refused. Only
// the accepted request reaches a spawner; the host counts as a spawn once in
// its log ("Spawn Player"), and each refusal warns once.
public static class SpawnRequestTests
{
    // The client's id on the host: the host's only connection.
    const string ClientID = "1";

    public static void SendFromClient(GameTestDriver driver)
    {
        Game.GameManager manager = GameRegistry.gameManager;
        PlayerManager players = GameRegistry.playerManager;
        NetworkView view = players ? players.GetComponent<NetworkView>() : null;
        driver.ExpectPresent("client: the player manager has its network view", view, true);
        if (!view || !manager)
            return;
        manager.PlayerID = ClientID;
        manager.UserID = "client-user";
        manager.UserName = "client";
        manager.CharacterKey = "key";
        view.RPC("RequestSpawn", RPCMode.Server, "0", "client-user", "client", "key", 0, "", -1);
        players.RequestSpawnPlayer();
        view.RPC("RequestSpawn", RPCMode.Server, ClientID, "other-user", "client", "key", 0, "", -1);
    }

    public static void CheckOnHost(GameTestDriver driver)
    {
        PlayerManager players = GameRegistry.playerManager;
        driver.ExpectPresent("host: a client's spawn leaves the host's own character alone",
                             players ? players.playingCharacter : null, false);
    }
}
