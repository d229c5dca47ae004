using System.Collections;
using VantuEngine;

// Player saves between a host and a client over loopback, once the client's
// spawn has bound its user id to its connection: the client's own record is
// stored on the host under the host's level, a record or a load request for
// another user's id is refused, and the host's answer to the client's own
// load request reaches the client's character.
public static class SaveNetworkTests
{
    const string Level = "networktest";

    public static IEnumerator OnClient(GameTestDriver driver)
    {
        PlayerSave save = GameRegistry.playerSave;
        PlayerManager players = GameRegistry.playerManager;
        CharacterSystem own = players ? players.playingCharacter : null;
        driver.Expect("client: a save with its network view", true, save && save.networkViewer && own);
        if (!save || !save.networkViewer || !own)
            yield break;
        // The host keeps the character's place and hit points in step; its
        // inventory is the client's own.
        CharacterInventory inventory = own.GetComponent<CharacterInventory>();
        inventory.RemoveAllItem();
        inventory.AddItemByIndex(0, 2, -1);
        string items = inventory.GetItemDataText();
        save.SavePlayer(own);
        var foreign = new PlayerSaveData {UID = "host-user", PlayerName = "intruder", CharacterKey = "key",
                                          Health = 5};
        save.networkViewer.RPC("SaveToServer", RPCMode.Server, save.PlayerSaveDataText(foreign));
        save.networkViewer.RPC("RequestLoadFromServer", RPCMode.Server, "host-user_" + Level + "_key_host");
        inventory.RemoveAllItem();
        save.LoadPlayer(own);
        float until = Time.realtimeSinceStartup + 60;
        while (own && inventory.GetItemDataText() != items && Time.realtimeSinceStartup < until)
            yield return null;
        driver.Expect("client: the host's answer to its own load request restores its inventory", items,
                      own ? inventory.GetItemDataText() : "");
    }

    public static void CheckOnHost(GameTestDriver driver)
    {
        string own = "client-user_" + Level + "_key_client";
        driver.Expect("host: the client's record is stored", "client-user", PlayerPrefs.GetString("PLAYER_" + own, ""));
        driver.Expect("host: under the host's level", Level, PlayerPrefs.GetString("LEVELNAME" + own, ""));
        driver.Expect("host: with the client's inventory", true, PlayerPrefs.GetString("ITEM_" + own, "").StartsWith("IT0,|2,|"));
        driver.Expect("host: a record under another user's id is refused", false,
                      PlayerPrefs.HasKey("PLAYER_host-user_" + Level + "_key_intruder"));
    }
}
