using System.Collections;
using System.Reflection;
using VantuEngine;

// Player saves between a host and a client over loopback, once the client's
// spawn has bound its user id to its connection: the client's own record is
// stored on the host under the host's level, a record or a load request for
// another user's id, or for another character key or name than the spawned
// character's, is refused, and the host's answer to the client's own load
// request reaches the client's character.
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
        var otherKey = new PlayerSaveData {UID = "client-user", PlayerName = "client", CharacterKey = "made-up", Health = 5};
        var otherName = new PlayerSaveData {UID = "client-user", PlayerName = "someone", CharacterKey = "key", Health = 5};
        save.networkViewer.RPC("SaveToServer", RPCMode.Server, save.PlayerSaveDataText(otherKey));
        save.networkViewer.RPC("SaveToServer", RPCMode.Server, save.PlayerSaveDataText(otherName));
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
        driver.Expect("host: a record under another character key is refused", false,
                      PlayerPrefs.HasKey("PLAYER_client-user_" + Level + "_made-up_client"));
        driver.Expect("host: a record under another name is refused", false,
                      PlayerPrefs.HasKey("PLAYER_client-user_" + Level + "_key_someone"));

        // 100,000 records from the client's connection, each under a new
        // character key, handed to the receiver: none is kept, and the host's
        // cost does not grow with them. The client's own record, sent the same
        // way last, is still taken.
        PlayerSave save = GameRegistry.playerSave;
        var receiver = (System.Action<string, NetworkMessageInfo>)System.Delegate.CreateDelegate(
            typeof(System.Action<string, NetworkMessageInfo>), save,
            typeof(PlayerSave).GetMethod("SaveToServer", BindingFlags.Instance | BindingFlags.NonPublic, null,
                                         new[] {typeof(string), typeof(NetworkMessageInfo)}, null));
        object client = new NetworkPlayer();
        typeof(NetworkPlayer).GetField("index", BindingFlags.NonPublic | BindingFlags.Instance).SetValue(client, 1);
        object info = new NetworkMessageInfo();
        typeof(NetworkMessageInfo).GetField("m_Sender", BindingFlags.NonPublic | BindingFlags.Instance).SetValue(info, client);
        var sent = (NetworkMessageInfo)info;
        var record = new PlayerSaveData {UID = "client-user", PlayerName = "client", Position = "1,2,3", Health = 5};
        var texts = new string[100000];
        for (int i = 0; i < texts.Length; ++i)
        {
            record.CharacterKey = "made-up-" + i;
            texts[i] = save.PlayerSaveDataText(record);
        }
        CallCost.Cost cost = CallCost.Of(() => {
            foreach (string text in texts)
                receiver(text, sent);
        });
        driver.Expect("host: 100,000 made-up character keys keep no record", "False False",
                      PlayerPrefs.HasKey("PLAYER_client-user_" + Level + "_made-up-0_client") + " " +
                          PlayerPrefs.HasKey("PLAYER_client-user_" + Level + "_made-up-99999_client"));
        driver.Expect("host: 100,000 made-up character keys cost little (" + cost + ")", true,
                      cost.Seconds < 2 && cost.PeakGrowth < (64 << 20));
        record.CharacterKey = "key";
        record.Health = 77;
        receiver(save.PlayerSaveDataText(record), sent);
        driver.Expect("host: the spawned character's record is still taken", 77, PlayerPrefs.GetInt("HEALTH" + own, 0));
    }
}
