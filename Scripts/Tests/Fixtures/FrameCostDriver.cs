using System.Collections;
using VantuEngine;

// The frame-cost benchmark's driver: from the landing level it starts a
// single-player game in the level VANTU_FRAME_COST_LEVEL names (the landing
// menu itself when it names "mainmenu"), waits until the level is entered
// and its character spawned, then lifts the frame cap through the target
// frame rate; the benchmark program times the frames from that one on.
public class FrameCostDriver : ScriptBehaviour
{
    public const int Uncapped = 1000;
    const int SettleFrames = 30;

    void Start()
    {
        DontDestroyOnLoad(gameObject);
        StartCoroutine(Run());
    }

    IEnumerator Run()
    {
        yield return null;
        string level = System.Environment.GetEnvironmentVariable("VANTU_FRAME_COST_LEVEL");
        if (string.IsNullOrEmpty(level))
            level = "meadow";
        if (level != "mainmenu")
        {
            Game.GameManager manager = GameRegistry.gameManager;
            manager.UserName = "walker";
            manager.CreateGame(level, false);
            manager.StartGame(level);
            while (Application.loadedLevelName != level)
                yield return null;
        }
        // The level's own start-up (spawning, first loads) is not the walk.
        for (int i = 0; i < SettleFrames; ++i)
            yield return null;
        PlayerManager players = GameRegistry.playerManager;
        CharacterSystem character = players ? players.playingCharacter : null;
        Debug.Log("FrameCost: entered " + Application.loadedLevelName + (character ? " with" : " without") +
                  " a character");
        TXController pad = FindObjectOfType<TXController>();
        if (pad)
            pad.enabled = false;
        Application.targetFrameRate = Uncapped;
        if (!character)
            yield break;
        // The walk's length, for a reader of the run's log to see it moved.
        Vector3 start = character.transform.position;
        for (int i = 0; i < 590; ++i)
            yield return null;
        Debug.Log("FrameCost: walked " + Vector3.Distance(start, character.transform.position).ToString("F1") +
                  " units");
    }
}
