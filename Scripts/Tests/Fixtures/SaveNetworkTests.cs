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
        own.transform.position = new Vector3(3.5f, 1, -2);
        own.HP = 64;
        save.SavePlayer(own);
        var foreign = new PlayerSaveData {UID = "host-user", PlayerName = "intruder", CharacterKey = "key",
                                          Health = 5};
        save.networkViewer.RPC("SaveToServer", RPCMode.Server, save.PlayerSaveDataText(foreign));
        save.networkViewer.RPC("RequestLoadFromServer", RPCMode.Server, "host-user_" + Level + "_key_host");
        // The host keeps the character's hit points in step; its place is the client's own.
        own.transform.position = new Vector3(9, 1, 9);
        save.LoadPlayer(own);
        float until = Time.realtimeSinceStartup + 60;
        while (own && own.transform.position.x > 9 - 0.5f && Time.realtimeSinceStartup < until)
            yield return null;
        driver.Expect("client: the host's answer to its own load request moves its character", "3.5 -2",
                      own ? own.transform.position.x + " " + own.transform.position.z : "");
    }

    public static void CheckOnHost(GameTestDriver driver)
    {
        string own = "client-user_" + Level + "_key_client";
        driver.Expect("host: the client's record is stored", "client-user", PlayerPrefs.GetString("PLAYER_" + own, ""));
        driver.Expect("host: under the host's level", Level, PlayerPrefs.GetString("LEVELNAME" + own, ""));
        driver.Expect("host: with the client's position", "3.5,1,-2", PlayerPrefs.GetString("POS" + own, ""));
        driver.Expect("host: a record under another user's id is refused", false,
                      PlayerPrefs.HasKey("PLAYER_host-user_" + Level + "_key_intruder"));
    }
}
