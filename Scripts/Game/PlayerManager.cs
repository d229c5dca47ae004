using System.Collections.Generic;
using VantuEngine;

// Puts the local player's character into the world and keeps it there:
// spawns it (through the host on a client), restores and saves its record,
// offers the respawn button after death and drives the spectator camera
// while no character plays.
public class PlayerManager : ScriptBehaviour
{
    public GUISkin skin;
    public CharacterSystem playingCharacter;
    public float SaveInterval = 5;
    public bool SavePlayer = true;
    // Set when the level spawns the local player by other means than its load.
    public bool ManualSpawn;
    public bool DisabledSpawn;

    SpectatorCamera Spectre;
    float timeTemp;
    bool savePlayerTemp = true;
    NetworkView networkViewer;
    // The user id each connection first presented, for this session: a
    // connection may not spawn under another user's record later.
    readonly Dictionary<string, string> m_UserOfConnection = new Dictionary<string, string>();
    readonly HashSet<string> m_Warned = new HashSet<string>();
    // Each connection's character and the time of its last accepted spawn
    // request: a connection has one character at a time, and a flood of
    // requests costs the host one spawn a second at most.
    readonly Dictionary<string, CharacterSystem> m_CharacterOfConnection = new Dictionary<string, CharacterSystem>();
    readonly Dictionary<string, float> m_LastSpawnRequest = new Dictionary<string, float>();
    public const float SpawnRequestInterval = 1;

    void Start()
    {
        networkViewer = GetComponent<NetworkView>();
        savePlayerTemp = SavePlayer;
        if (!skin && GameRegistry.styleManager)
            skin = GameRegistry.styleManager.GetSkin(0);
    }

    void Update()
    {
        Game.GameManager manager = GameRegistry.gameManager;
        if (manager && manager.IsPlaying)
            OnPlaying();
    }

    public void OnPlaying()
    {
        if (playingCharacter)
        {
            PlayerSave save = GameRegistry.playerSave;
            if (save && Time.time >= timeTemp + SaveInterval)
            {
                timeTemp = Time.time;
                if (SavePlayer)
                    save.SavePlayer(playingCharacter);
            }
        }
        else
        {
            findPlayerCharacter();
        }
        if (Spectre)
        {
            if (!playingCharacter)
            {
                Spectre.Active(true);
            }
            else
            {
                Spectre.Active(false);
                Spectre.LookAtPosition = playingCharacter.transform.position;
                playingCharacter.spectreThis = true;
            }
        }
        else
        {
            Spectre = FindObjectOfType<SpectatorCamera>();
        }
    }

    public void findPlayerCharacter()
    {
        playingCharacter = null;
        foreach (Object found in FindObjectsOfType(typeof(CharacterSystem)))
        {
            var character = (CharacterSystem)found;
            if (character.IsMine)
            {
                playingCharacter = character;
                return;
            }
        }
    }

    public void RequestSpawnPlayer()
    {
        Game.GameManager manager = GameRegistry.gameManager;
        if (manager)
            RequestSpawn(manager.Team, -1);
    }

    public void RequestSpawnWithTeam(string team)
    {
        Debug.Log("Request Spawn with team :" + team);
        Game.GameManager manager = GameRegistry.gameManager;
        if (!manager)
            return;
        manager.Team = team;
        RequestSpawn(team, -1);
    }

    public void RequestSpawnWithTeamSpawner(string team, int spawner)
    {
        Debug.Log("Request spawn with team spawner :" + team + " at " + spawner);
        Game.GameManager manager = GameRegistry.gameManager;
        if (!manager)
            return;
        manager.Team = team;
        RequestSpawn(team, spawner);
    }

    void RequestSpawn(string team, int spawner)
    {
        Game.GameManager manager = GameRegistry.gameManager;
        CharacterManager characters = GameRegistry.characterManager;
        int index = characters ? characters.CharacterIndex : 0;
        if (Network.isClient)
        {
            if (networkViewer)
                networkViewer.RPC("RequestSpawn", RPCMode.Server, manager.PlayerID, manager.UserID, manager.UserName,
                                  manager.CharacterKey, index, team, spawner);
            return;
        }
        InstantiatePlayerObject(manager.PlayerID, manager.UserID, manager.UserName, manager.CharacterKey, index, team,
                                spawner);
    }

    public bool InstantiatePlayerObject(string playerID, string userID, string userName, string characterKey, int index,
                                        string team, int spawner)
    {
        CharacterSystem made;
        return InstantiatePlayerObject(playerID, userID, userName, characterKey, index, team, spawner, out made);
    }

    bool InstantiatePlayerObject(string playerID, string userID, string userName, string characterKey, int index,
                                 string team, int spawner, out CharacterSystem character)
    {
        character = null;
        CharacterManager characters = GameRegistry.characterManager;
        if (!characters || characters.CharacterPresets == null)
            return false;
        if (index < 0 || index >= characters.CharacterPresets.Length)
            return false;
        CharacterPreset preset = characters.CharacterPresets[index];
        CharacterSystem prefab = preset != null ? preset.CharacterPrefab : null;
        Object[] spawners = FindObjectsOfType(typeof(PlayerSpawner));
        if (spawner < 0 || spawner >= spawners.Length)
            spawner = Random.Range(0, spawners.Length);
        if (!prefab || spawners.Length == 0)
            return false;
        GameObject created = ((PlayerSpawner)spawners[spawner]).Spawn(prefab.gameObject);
        character = created ? created.GetComponent<CharacterSystem>() : null;
        if (!character)
            return false;
        character.ReceivePlayerInfo(playerID, team, characterKey, userName, userID);
        PlayerSave save = GameRegistry.playerSave;
        if (save)
            save.InstantiateCharacter(character,
                                      PlayerSave.RecordSuffix(userID, Application.loadedLevelName, characterKey, userName));
        Game.GameManager manager = GameRegistry.gameManager;
        if (manager && playerID == manager.PlayerID)
            playingCharacter = character;
        Debug.Log("Instantiate character : " + character.CharacterKey);
        MouseLock.MouseLocked = true;
        return true;
    }

    // The host spawns a client's character only under the client's own
    // player id and the user id its connection first presented; anything
    // else would let a client spawn for other players or load their saves.
    [RPC]
    void RequestSpawn(string playerID, string userID, string userName, string characterKey, int index, string team,
                      int spawner, NetworkMessageInfo info)
    {
        if (!Network.isServer)
            return;
        string sender = info.sender.ToString();
        if (playerID != sender)
        {
            RefuseSpawn(sender, "player id " + playerID + " is not the sender's");
            return;
        }
        string bound;
        if (m_UserOfConnection.TryGetValue(sender, out bound))
        {
            if (bound != userID)
            {
                RefuseSpawn(sender, "user id " + userID + " is not the one this connection presented");
                return;
            }
        }
        else
        {
            foreach (KeyValuePair<string, string> pair in m_UserOfConnection)
                if (pair.Value == userID)
                {
                    RefuseSpawn(sender, "user id " + userID + " belongs to another connection");
                    return;
                }
            m_UserOfConnection[sender] = userID;
        }
        CharacterSystem existing;
        if (m_CharacterOfConnection.TryGetValue(sender, out existing) && existing)
        {
            RefuseSpawn(sender, "the connection has a character already");
            return;
        }
        float last;
        if (m_LastSpawnRequest.TryGetValue(sender, out last) && Time.realtimeSinceStartup < last + SpawnRequestInterval)
        {
            RefuseSpawn(sender, "a spawn request came less than a second after the last");
            return;
        }
        m_LastSpawnRequest[sender] = Time.realtimeSinceStartup;
        CharacterSystem made;
        if (!InstantiatePlayerObject(playerID, userID, userName, characterKey, index, team, spawner, out made))
            return;
        m_CharacterOfConnection[sender] = made;
        if (networkViewer)
            networkViewer.RPC("spawnedCallback", info.sender);
    }

    void RefuseSpawn(string sender, string why)
    {
        if (m_Warned.Add(sender + ":" + why))
            Debug.LogWarning("Refused remote call RequestSpawn from player " + sender + ": " + why);
    }

    // The user id a connection presented when it spawned, none before.
    public string UserOfConnection(string sender)
    {
        string bound;
        return m_UserOfConnection.TryGetValue(sender, out bound) ? bound : null;
    }

    // A connection's binding ends with the connection.
    void OnPlayerDisconnected(NetworkPlayer player)
    {
        m_UserOfConnection.Remove(player.ToString());
        m_CharacterOfConnection.Remove(player.ToString());
        m_LastSpawnRequest.Remove(player.ToString());
    }

    [RPC]
    void spawnedCallback(NetworkMessageInfo info)
    {
        if (!RemoteSender.FromServer(info, "spawnedCallback"))
            return;
        Debug.Log("your character has been spawn on a server side");
        findPlayerCharacter();
    }

    public void RemovePlayerCharacter(string id)
    {
        if (!Network.isServer)
            return;
        foreach (Object found in FindObjectsOfType(typeof(CharacterSystem)))
        {
            var character = (CharacterSystem)found;
            if (character.ID != id)
                continue;
            NetworkView view = character.GetComponent<NetworkView>();
            if (!view)
                continue;
            Network.RemoveRPCs(view.viewID);
            Network.Destroy(character.gameObject);
        }
    }

    public void Reset()
    {
        ManualSpawn = false;
        DisabledSpawn = false;
        SavePlayer = savePlayerTemp;
    }

    void OnGUI()
    {
        if (skin)
            GUI.skin = skin;
        if (DisabledSpawn)
            return;
        Game.GameManager manager = GameRegistry.gameManager;
        if (!manager || !manager.IsPlaying || playingCharacter)
            return;
        MouseLock.MouseLocked = false;
        if (GUI.Button(new Rect(Screen.width / 2 - 100, Screen.height / 2, 200, 40), new GUIContent("Respawn"),
                       GUI.skin.button))
            RequestSpawnPlayer();
    }
}
