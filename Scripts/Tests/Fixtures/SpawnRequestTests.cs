using VantuEngine;

// Characters made over the network between a host and a client. The host
// spawns its own character, and a client's spawn requests reach the host
// through the player manager's network view, where the sender rules hold: a
// request under another player's id is refused, the first user id the
// connection presents is bound to it, and a later request with another user
// id is refused. Only the accepted request reaches a spawner; the host counts
// two spawns in its log ("Spawn Player", its own and the client's), and each
// refusal warns once. Both characters are made on both peers.
public static class SpawnRequestTests
{
    // The players' ids on the host: the server is 0, its only connection 1.
    const string HostID = "0";
    const string ClientID = "1";

    // The characters made from the player prefab, by player id; a second
    // one under an id counts as a fault of its own.
    static System.Collections.Generic.Dictionary<string, PlayerCharacter> Spawned(GameTestDriver driver, string peer)
    {
        var spawned = new System.Collections.Generic.Dictionary<string, PlayerCharacter>();
        foreach (Object found in Object.FindObjectsOfType(typeof(PlayerCharacter)))
        {
            var character = (PlayerCharacter)found;
            if (character is SenderTarget)
                continue;
            if (spawned.ContainsKey(character.ID))
                driver.Expect(peer + ": one character for player " + character.ID, "one", "more");
            spawned[character.ID] = character;
        }
        return spawned;
    }

    // Once the client is connected, so that it also gets the character's
    // player info, which is not kept for later players.
    public static void SpawnOnHost(GameTestDriver driver)
    {
        Game.GameManager manager = GameRegistry.gameManager;
        PlayerManager players = GameRegistry.playerManager;
        driver.Expect("host: the game and player managers are there", true, manager && players);
        if (!manager || !players)
            return;
        manager.PlayerID = HostID;
        manager.UserID = "host-user";
        manager.UserName = "host";
        manager.CharacterKey = "key";
        players.RequestSpawnPlayer();
        CharacterSystem own = players.playingCharacter;
        driver.ExpectPresent("host: its own character plays", own, true);
        if (own)
        {
            driver.Expect("host: its character is player 0's", HostID, own.ID);
            NetworkView view = own.GetComponent<NetworkView>();
            driver.Expect("host: its character is made over the network", true, view && view.isMine);
            CharacterInventory inventory = own.GetComponent<CharacterInventory>();
            driver.Expect("host: its new character starts with the player's starter items",
                          "IT0,IT4,IT9,IT3,IT2,IT5,IT6,|3,2,2,1,40,1,5,|-1,-1,-1,-1,-1,-1,-1,|0,1,2,3,4,5,6,", inventory ? inventory.GetItemDataText() : null);
        }
    }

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
        view.RPC("RequestSpawn", RPCMode.Server, HostID, "client-user", "client", "key", 0, "", -1);
        players.RequestSpawnPlayer();
        view.RPC("RequestSpawn", RPCMode.Server, ClientID, "other-user", "client", "key", 0, "", -1);
    }

    public static bool ClientSeesBoth()
    {
        int seen = 0;
        foreach (Object found in Object.FindObjectsOfType(typeof(PlayerCharacter)))
        {
            var character = (PlayerCharacter)found;
            if (!(character is SenderTarget) && (character.ID == HostID || character.ID == ClientID))
                ++seen;
        }
        return seen == 2;
    }

    // After ClientSeesBoth held and a frame has passed.
    public static void CheckOnClient(GameTestDriver driver)
    {
        var spawned = Spawned(driver, "client");
        driver.Expect("client: the characters made", 2, spawned.Count);
        PlayerCharacter own, host;
        driver.Expect("client: its own character arrived", true, spawned.TryGetValue(ClientID, out own));
        driver.Expect("client: the host's character arrived", true, spawned.TryGetValue(HostID, out host));
        if (own)
        {
            driver.Expect("client: its own character is its own", true, own.IsMine);
            NetworkView view = own.GetComponent<NetworkView>();
            driver.Expect("client: the host made its character", false, view && view.isMine);
            PlayerManager players = GameRegistry.playerManager;
            players.findPlayerCharacter();
            driver.Expect("client: its own character plays", own, players.playingCharacter);
        }
        if (host)
            driver.Expect("client: the host's character is not its own", false, host.IsMine);
    }

    public static void CheckOnHost(GameTestDriver driver)
    {
        PlayerManager players = GameRegistry.playerManager;
        var spawned = Spawned(driver, "host");
        driver.Expect("host: the characters made", 2, spawned.Count);
        PlayerCharacter own, client;
        spawned.TryGetValue(HostID, out own);
        driver.Expect("host: the client's character was made", true, spawned.TryGetValue(ClientID, out client));
        if (client)
            driver.Expect("host: the client's character is not its own", false, client.IsMine);
        driver.Expect("host: a client's spawn leaves the host's own character playing", own,
                      players ? players.playingCharacter : null);
    }
}
