using System.Collections;
using System.Collections.Generic;
using System.Reflection;
using VantuEngine;
using VantuEngine.UI;

// Trees, scores and the chat log in one player: the trees' hit-point
// records, their array edits and replays, the logs they drop; the counts
// and both score boards; the chat lines, their cap and how long they show.
public static class SharedWorldTests
{
    static GameTestDriver s_Driver;
    const BindingFlags Private = BindingFlags.NonPublic | BindingFlags.Instance;

    static void Expect(string name, object expected, object actual)
    {
        s_Driver.Expect("shared world: " + name, expected, actual);
    }

    static T Field<T>(object owner, string name) { return (T)owner.GetType().GetField(name, Private).GetValue(owner); }

    // The hit-point records as "index:HP" in list order.
    static string Records(TreesManager trees)
    {
        var parts = new List<string>();
        foreach (Logger logger in Field<List<Logger>>(trees, "Loggers"))
            parts.Add(logger.index + ":" + logger.HP);
        return string.Join(" ", parts.ToArray());
    }

    // Trees told apart by their prototype index, which is their initial position.
    static TreeInstance[] Forest(int count)
    {
        var trees = new TreeInstance[count];
        for (int i = 0; i < count; ++i)
            trees[i] = new TreeInstance { position = new Vector3(i / 10f, 0, 0), prototypeIndex = i };
        return trees;
    }

    static string Names(TreeInstance[] trees)
    {
        if (trees == null)
            return "none";
        var parts = new List<string>();
        foreach (TreeInstance tree in trees)
            parts.Add(tree.prototypeIndex.ToString());
        return string.Join(",", parts.ToArray());
    }

    static IEnumerator RunTrees()
    {
        var holder = new GameObject("Test Trees");
        TreesManager trees = holder.AddComponent<TreesManager>();
        yield return null;

        // On a terrain 64 x 50 x 64 at (8, 0, 16): tree 0 stands 0.5 m from
        // the hit, tree 1 0.4 m from it and 25 m higher, tree 2 far away.
        var size = new Vector3(64, 50, 64);
        var origin = new Vector3(8, 0, 16);
        var hit = new Vector3(40, 20, 50);
        TreeInstance[] stand = {
            new TreeInstance { position = new Vector3(32.5f / 64, 0.4f, 34f / 64) },
            new TreeInstance { position = new Vector3(32f / 64, 0.9f, 34.4f / 64) },
            new TreeInstance { position = new Vector3(0.9f, 0, 0.9f) },
        };
        int[] felled = new int[3];
        for (int i = 0; i < 3; ++i)
            felled[i] = trees.StrikeTrees(stand, size, origin, hit, 100);
        Expect("0.4 m away falls on the third hit of 100, 0.5 m away is never hit", "-1 -1 1 | 1:0",
               felled[0] + " " + felled[1] + " " + felled[2] + " | " + Records(trees));

        // Two trees in reach: the first hit registers both, the lowest position falls first and the hit stops there.
        trees.ResetTrees();
        TreeInstance[] pair = { stand[1], stand[1] };
        for (int i = 0; i < 3; ++i)
            felled[i] = trees.StrikeTrees(pair, size, origin, hit, 100);
        Expect("of two trees in reach only the lowest falls", "-1 -1 0 | 0:0 1:100",
               felled[0] + " " + felled[1] + " " + felled[2] + " | " + Records(trees));

        // The record of a removed position goes; those above move down with their trees.
        trees.ResetTrees();
        foreach (int index in new[] { 1, 3, 5, 3, 5 })
            trees.LoggerApplyDamage(50, index);
        trees.ForgetTree(3);
        Expect("removing a tree moves the records above it down", "1:200 4:150", Records(trees));
        Expect("the tree that moves into a felled place needs its registering hit", true, trees.LoggerChecker(3));

        // Removals by position: each shifts the later trees down.
        TreeInstance[] six = Forest(6);
        TreeInstance[] once = TreesManager.WithoutTree(six, 3);
        Expect("felling position 3 twice removes the tree there and then the one that moved in", "0,1,2,5",
               Names(TreesManager.WithoutTree(once, 3)));
        Expect("the array given is left as it was", "0,1,2,3,4,5", Names(six));
        object[][] outside = { new object[] { 6 }, new object[] { -1 } };
        foreach (object[] row in outside)
            Expect("removing position " + row[0] + " of six changes nothing", "none",
                   Names(TreesManager.WithoutTree(six, (int)row[0])));

        // The removed-index text: numbers in order, other pieces skipped, at most
        // as many as the terrain had trees.
        object[][] texts = {
            new object[] { "3,3,", 6, "3,3" },         new object[] { "", 6, "" },
            new object[] { "3,x,,-1,7", 6, "3,-1,7" }, new object[] { " 4 ,2", 6, "4,2" },
            new object[] { "99999999999,1,", 6, "1" }, new object[] { "1,2,3,4,5,", 2, "1,2" },
        };
        foreach (object[] row in texts)
            Expect("removed-index text \"" + row[0] + "\" of " + row[1] + " trees", (string)row[2],
                   string.Join(",", TreesManager.ParseRemovedIndex((string)row[0], (int)row[1])
                                        .ConvertAll(i => i.ToString())
                                        .ToArray()));
        // A joiner replays the host's list on the full set and ends with the host's trees.
        TreeInstance[] host = Forest(8);
        var list = new List<int> { 3, 6, 3, 0 };
        foreach (int index in list)
            host = TreesManager.WithoutTree(host, index);
        Expect("the host's trees after felling 3, 6, 3, 0", "1,2,5,6", Names(host));
        Expect("a joiner's replay of the host's list", Names(host),
               Names(TreesManager.Replay(Forest(8), TreesManager.ParseRemovedIndex("3,6,3,0,", 8))));
        Expect("positions beyond the array as it then is are skipped", "0,1,3",
               Names(TreesManager.Replay(Forest(5), new List<int> { 2, 4, 3 })));

        // The list's text, and the reset that clears it with the records.
        List<int> removed = Field<List<int>>(trees, "RemovedIndexList");
        removed.AddRange(new[] { 3, 7, 3 });
        Expect("the removed-index text", "3,7,3,", trees.GetRemovedTrees());
        trees.ResetTime = 0.2f;
        float until = Time.time + 1;
        while (Time.time < until && removed.Count > 0)
            yield return null;
        Expect("the timed reset offline clears the felled list and the records", "|",
               trees.GetRemovedTrees() + "|" + Records(trees));
        Expect("after the reset every tree needs its registering hit again", false, trees.LoggerApplyDamage(500, 1));
        trees.ResetTime = 600;

        // One hit a frame reaches the trees.
        trees.OnHit(new DamagePackage { Position = hit, Damage = 10 });
        Expect("a hit marks the frame", true, Field<bool>(trees, "hitThisFrame"));
        yield return null;
        Expect("the next frame takes a hit again", false, Field<bool>(trees, "hitThisFrame"));
        // Without a terrain a hit, a removal and a replay change nothing.
        trees.Cuttree(hit, 1000);
        trees.RemoveATrees(0);
        trees.UpdateRemovedTrees("0,");
        Expect("without a terrain nothing is felled or replayed", "", trees.GetRemovedTrees());

        // Logs fall on the ground below the hit; none without a prefab or with DropNum 0.
        var ground = new GameObject("Test Tree Ground");
        ground.transform.position = new Vector3(300, 0, 300);
        ground.transform.localScale = new Vector3(20, 1, 20);
        ground.AddComponent<BoxCollider>();
        var log = new GameObject("Test Tree Log");
        log.transform.position = new Vector3(0, -500, 0);
        log.transform.rotation = Quaternion.Euler(0, 30, 0);
        yield return new WaitForFixedUpdate();
        object[][] drops = {
            new object[] { null, 10, 3f, 0 },
            new object[] { log, 0, 3f, 0 },
            new object[] { log, 4, 0f, 4 },
            new object[] { log, 6, 3f, 6 },
        };
        foreach (object[] row in drops)
        {
            trees.WoodDrop = (GameObject)row[0];
            trees.DropNum = (int)row[1];
            trees.DropArea = (float)row[2];
            trees.Drop(new Vector3(300, 5, 300));
            var made = new List<GameObject>();
            foreach (Object found in Object.FindObjectsOfType(typeof(GameObject)))
                if (found.name == "Test Tree Log(Clone)")
                    made.Add((GameObject)found);
            bool placed = true;
            foreach (GameObject copy in made)
            {
                Vector3 at = copy.transform.position;
                float reach = (float)row[2] + 0.001f;
                placed &= Mathf.Abs(at.y - 0.5f) < 0.01f && Mathf.Abs(at.x - 300) <= reach &&
                          Mathf.Abs(at.z - 300) <= reach &&
                          Mathf.Abs(Quaternion.Dot(copy.transform.rotation, log.transform.rotation)) > 0.9999f;
                if ((float)row[2] == 0)
                    placed &= Mathf.Abs(at.x - 300) < 0.001f && Mathf.Abs(at.z - 300) < 0.001f;
                copy.name = "Test Tree Log counted";
                Object.Destroy(copy);
            }
            Expect("drops with prefab " + (row[0] != null) + ", " + row[1] + " logs, area " + row[2], row[3] + " True",
                   made.Count + " " + placed);
        }
        Vector3 nowhere = new Vector3(-3000, -3000, -3000);
        Expect("without ground below the drop point stays", nowhere, trees.DetectGround(nowhere));
        Debug.Log("GameTests: skipped felling on a terrain: the game's content has no terrain yet");

        Object.Destroy(log);
        Object.Destroy(ground);
        Object.Destroy(holder);
        yield return null;
    }

    static PlayerData Player(string id, string team, bool connected, string name)
    {
        return new PlayerData { ID = id, Team = team, IsConnected = connected, Name = name };
    }

    static string Describe(List<ScoreManager.BoardText> texts)
    {
        var parts = new List<string>();
        foreach (ScoreManager.BoardText text in texts)
            parts.Add(text.Position.x + "," + text.Position.y + "," + text.Position.width + " " + text.Text + " " +
                      (int)text.Anchor);
        return string.Join(" | ", parts.ToArray());
    }

    static IEnumerator RunScores()
    {
        ScoreManager scores = GameRegistry.scoreManager;
        PlayersManager players = GameRegistry.playersManager;
        if (!scores || !players)
        {
            Expect("the score manager and the players list", true, false);
            yield break;
        }
        var savedPlayers = new List<PlayerData>(players.PlayerList);
        var savedTeams = new List<string>(players.TeamList);
        players.PlayerList.Clear();
        players.TeamList.Clear();

        // Counts are added to the first record of the id, never set.
        PlayerData first = Player("9", "red", true, "Ann"), second = Player("9", "red", true, "Ann again");
        players.PlayerList.AddRange(new[] { first, second });
        first.Score = 2;
        scores.AddScore(3, "9");
        scores.AddDead(1, "9");
        scores.UpdatePlayerScore("9", 1, 2);
        scores.AddScore(5, "404");
        Expect("only the first record of an id counts", "6 3 | 0 0",
               first.Score + " " + first.Dead + " | " + second.Score + " " + second.Dead);
        // Counts stop at the ends of their range instead of wrapping round.
        first.Score = int.MaxValue - 1;
        first.Dead = int.MaxValue;
        scores.AddScore(5, "9");
        scores.UpdatePlayerScore("9", int.MaxValue, int.MaxValue);
        string highest = first.Score + " " + first.Dead;
        first.Score = int.MinValue + 1;
        scores.UpdatePlayerScore("9", -5, int.MinValue);
        Expect("counts saturate", int.MaxValue + " " + int.MaxValue + " | " + int.MinValue + " " + -1,
               highest + " | " + first.Score + " " + first.Dead);

        // The immediate-mode board's rows: named teams get a heading, the empty
        // one none; disconnected players and unknown teams are not listed.
        players.PlayerList.Clear();
        players.PlayerList.AddRange(new[] { Player("1", "", true, "Solo"), Player("2", "red", true, "Ann"),
                                            Player("3", "red", false, "Gone"), Player("4", "red", true, "Ben"),
                                            Player("5", "blue", true, "Cat") });
        players.PlayerList[3].Score = 7;
        players.PlayerList[3].Dead = 2;
        var texts = new List<ScoreManager.BoardText>();
        int count = ScoreManager.BoardRows(new List<string> { "", "red" }, players.PlayerList, texts);
        Expect("board rows of the empty team and red",
               "5 " + "20,35,200 <color=lime>Solo</color> 3 | 250,35,50 0 4 | 360,35,30 0 4 | 20,70,200 TEAM red 3 | " +
                   "20,105,200 <color=lime>Ann</color> 3 | 250,105,50 0 4 | 360,105,30 0 4 | " +
                   "20,140,200 <color=lime>Ben</color> 3 | 250,140,50 7 4 | 360,140,30 2 4",
               count + " " + Describe(texts));
        texts.Clear();
        Expect("without team names the board has only its headers", "1 ",
               ScoreManager.BoardRows(new List<string>(), players.PlayerList, texts) + " " + Describe(texts));

        // Drawn: a team of two connected players and one disconnected sizes the next frame's scroll content.
        players.TeamList.Add("red");
        bool toggle = scores.Toggle;
        scores.Toggle = true;
        yield return null;
        yield return null;
        Expect("the drawn board counts a heading and two rows", 4, Field<int>(scores, "playerCount"));
        scores.Toggle = toggle;

        // The canvas board.
        players.TeamList.Add("blue");
        players.PlayerList.RemoveAt(4);
        var boardObject = new GameObject("Test Score Board");
        boardObject.SetActive(false);
        RectTransform canvas = new GameObject("Test Score Rows").AddComponent<RectTransform>();
        canvas.sizeDelta = new Vector2(300, 999);
        var rowObject = new GameObject("Test Score Row");
        RectTransform rowPrefab = rowObject.AddComponent<RectTransform>();
        rowPrefab.sizeDelta = new Vector2(300, 30);
        rowPrefab.localScale = new Vector3(0.5f, 0.5f, 1);
        GUIScoreBar bar = rowObject.AddComponent<GUIScoreBar>();
        foreach (string part in new[] { "Name", "Kills", "Deads" })
        {
            var textObject = new GameObject("Test " + part);
            textObject.AddComponent<RectTransform>().SetParent(rowPrefab, false);
            typeof(GUIScoreBar).GetField(part).SetValue(bar, textObject.AddComponent<Text>());
        }
        var teamObject = new GameObject("Test Team Row");
        RectTransform teamPrefab = teamObject.AddComponent<RectTransform>();
        teamPrefab.sizeDelta = new Vector2(300, 40);
        GUITeamBar team = teamObject.AddComponent<GUITeamBar>();
        team.TeamName = teamObject.AddComponent<Text>();
        yield return null;
        Expect("a row without a player keeps its texts hidden", "False False",
               bar.Name.enabled + " " + bar.Deads.enabled);

        GUIScoreBarLoader loader = boardObject.AddComponent<GUIScoreBarLoader>();
        loader.Canvas = canvas;
        loader.GUIScorePrefab = rowPrefab;
        loader.GUITeamPrefab = teamPrefab;
        boardObject.SetActive(true);
        yield return null;
        var rows = new List<string>();
        foreach (Transform child in canvas)
        {
            RectTransform place = (RectTransform)child;
            GUIScoreBar playerRow = child.GetComponent<GUIScoreBar>();
            GUITeamBar teamRow = child.GetComponent<GUITeamBar>();
            rows.Add((place.anchoredPosition.y + 0f) + " " + place.localScale.x + " " +
                     (playerRow ? playerRow.Player.ID + ":" + playerRow.Name.text + ":" + playerRow.Kills.text
                                : teamRow.TeamName.text));
        }
        Expect("the canvas rows: red's heading, its two connected players, blue's heading",
               "0 1 red | -30 0.5 2:Ann:0 | -60 0.5 4:Ben:7 | -120 1 blue", string.Join(" | ", rows.ToArray()));
        Expect("the canvas is as high as its rows", new Vector2(300, 120), canvas.sizeDelta);
        players.PlayerList[3].Score = 8;
        yield return null;
        GUIScoreBar benRow = canvas.childCount > 2 ? canvas.GetChild(2).GetComponent<GUIScoreBar>() : null;
        Expect("a changed score shows the next frame", "8 True",
               benRow ? benRow.Kills.text + " " + benRow.Kills.enabled : "");

        // Who is listed changes only at the next enable; without a players list the board stays.
        players.PlayerList.Add(Player("6", "blue", true, "Dan"));
        yield return null;
        Expect("a joining player waits for the next enable", 4, canvas.childCount);
        boardObject.SetActive(false);
        boardObject.SetActive(true);
        yield return null;
        Expect("enabling the board again lists the joining player", 5, canvas.childCount);
        GameRegistry.playersManager = null;
        loader.DrawScoreboard();
        GameRegistry.playersManager = players;
        yield return null;
        Expect("without a players list the board is left as it was", 5, canvas.childCount);
        players.TeamList.Clear();
        loader.DrawScoreboard();
        yield return null;
        Expect("without team names the board is emptied to height 0", "0 0",
               canvas.childCount + " " + canvas.sizeDelta.y);

        foreach (GameObject made in new[] { boardObject, canvas.gameObject, rowObject, teamObject })
            Object.Destroy(made);
        players.PlayerList.Clear();
        players.PlayerList.AddRange(savedPlayers);
        players.TeamList.Clear();
        players.TeamList.AddRange(savedTeams);
        yield return null;
    }

    static int LineCount(string log) { return log.Split('\n').Length - 1; }

    static IEnumerator RunChat()
    {
        // The line a player types.
        object[][] lines = {
            new object[] { "Ann", "hello", "<color=yellow>Ann : </color>hello" },
            new object[] { "", "hi", "<color=yellow> : </color>hi" },
            new object[] { "Ann", "<color=gray>Ben is joined!</color>",
                           "<color=yellow>Ann : </color>\uFF1Ccolor=gray>Ben is joined!\uFF1C/color>" },
        };
        foreach (object[] row in lines)
            Expect("the line of " + row[0] + " typing " + row[1], row[2],
                   ChatLog.ChatLine((string)row[0], (string)row[1]));

        var holder = new GameObject("Test Chat");
        ChatLog chat = holder.AddComponent<ChatLog>();
        yield return null;
        chat.ShowTextDuration = 0.4f;
        chat.SendChatMessage("first");
        Expect("a line shows the log", true, Field<bool>(chat, "showLog"));
        // Shown until the duration after the last line: a second line extends it.
        float firstAt = Time.time;
        while (Time.time < firstAt + 0.25f)
            yield return null;
        chat.SendChatMessage("second");
        float secondAt = Time.time;
        while (Time.time < firstAt + 0.55f)
            yield return null;
        Expect("a second line keeps the log shown past the first's time", true,
               Field<bool>(chat, "showLog") || Time.time >= secondAt + 0.4f);
        while (Time.time < secondAt + 0.5f)
            yield return null;
        Expect("the log hides the duration after the last line", false, Field<bool>(chat, "showLog"));

        // Only the newest 100 lines are kept.
        chat.Clear();
        for (int i = 0; i < 150; ++i)
            chat.SendChatMessage("line " + i);
        string log = chat.Log;
        Expect("the log keeps its last 100 lines", "100 True True",
               LineCount(log) + " " + log.StartsWith("\nline 50\n") + " " + log.EndsWith("\nline 149"));
        chat.SendChatMessage("two\nparts");
        Expect("a line holding a line feed counts as two", "100 True",
               LineCount(chat.Log) + " " + chat.Log.StartsWith("\nline 52\n"));
        // Offline, and without a view, a line reaches nobody, the sender neither.
        // Last, as leaving a hosted game may end it.
        ChatLog game = GameRegistry.chatLog;
        string gameLog = game ? game.Log : "";
        if (game)
        {
            game.Log = "";
            game.AddLog("offline");
        }
        Expect("offline nothing is posted", "", game ? game.Log : "");
        NetworkConnectionError started = Network.InitializeServer(2, 0, false);
        Expect("the chat's server starts", NetworkConnectionError.NoError, started);
        chat.Log = "";
        chat.AddLog("no view");
        Expect("without a view nothing is posted", "", chat.Log);
        if (game)
        {
            game.AddLog("first");
            Expect("the sender's line comes back through the call and the log begins with a line feed", "\nfirst",
                   game.Log);
            game.Log = gameLog;
        }
        Network.Disconnect();
        Object.Destroy(holder);
        yield return null;
    }

    public static IEnumerator Run(GameTestDriver driver)
    {
        s_Driver = driver;
        yield return driver.StartCoroutine(RunTrees());
        yield return driver.StartCoroutine(RunScores());
        yield return driver.StartCoroutine(RunChat());
    }
}
