using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using VantuEngine;

// What the game's mixer makes of its sounds, heard through the no-sound
// output's capture (VANTU_AUDIO_CAPTURE names its file; every audio update
// appends a line per sounding channel group: update, frames, the group's
// input peak, output peak, output RMS and name). In the meadow the character
// stands still, walks, stops, fires into the sky and fires at the ground:
// footsteps sound only while it walks, a shot with every shot, a hit only
// when the shot strikes something, each in its mixer group and at that
// group's volume (VANTU_MIXER_VOLUMES: "group=decibels,..."). Each event's
// levels are logged as "MixerLevels: ..." for the run that compares two
// mixes. Logs its checks as the behaviour run does.
public class MixerLevelsDriver : ScriptBehaviour
{
    int m_Passed, m_Failed;
    string m_Path;
    long m_Mark;
    Stretch m_Shot;
    readonly Dictionary<string, float> m_Volumes = new Dictionary<string, float>();

    // One group's lines in a stretch of the capture.
    class Heard
    {
        public float InPeak, OutPeak;
        public List<long> Updates = new List<long>();
        // Runs of consecutive updates in which the group sounded.
        public int Bursts
        {
            get {
                int bursts = 0;
                for (int i = 0; i < Updates.Count; ++i)
                    if (i == 0 || Updates[i] != Updates[i - 1] + 1)
                        ++bursts;
                return bursts;
            }
        }
    }

    // The groups heard since the mark, and the first and last update seen.
    class Stretch
    {
        public Dictionary<string, Heard> Groups = new Dictionary<string, Heard>();
        public long First = -1, Last = -1;
        public Heard Group(string name)
        {
            Heard heard;
            return Groups.TryGetValue(name, out heard) ? heard : new Heard();
        }
    }

    void Start()
    {
        DontDestroyOnLoad(gameObject);
        StartCoroutine(Run());
    }

    void Expect(string name, object expected, object actual)
    {
        bool holds = object.Equals(expected, actual);
        if (holds)
            ++m_Passed;
        else
            ++m_Failed;
        Debug.Log("GameTests: " + (holds ? "ok " : "failed ") + name +
                  (holds ? "" : ": expected \"" + expected + "\" got \"" + actual + "\""));
    }

    static string Text(float value)
    {
        return value.ToString("F6", CultureInfo.InvariantCulture);
    }

    // At least the game time given and ten frames: a clip of that length has
    // been mixed whole whatever the machine's pace, since the capture mixes
    // by the wall clock, which frames never outrun.
    static IEnumerator Seconds(float seconds)
    {
        float until = Time.time + seconds;
        int frames = 0;
        while (Time.time < until || frames < 10)
        {
            ++frames;
            yield return null;
        }
    }

    void Mark()
    {
        m_Mark = new FileInfo(m_Path).Length;
    }

    Stretch SinceMark()
    {
        var stretch = new Stretch();
        string text;
        using (var stream = new FileStream(m_Path, FileMode.Open, FileAccess.Read, FileShare.ReadWrite))
        {
            stream.Seek(m_Mark, SeekOrigin.Begin);
            text = new StreamReader(stream).ReadToEnd();
        }
        // A line still being written has no end yet.
        int complete = text.LastIndexOf('\n');
        foreach (string line in (complete < 0 ? "" : text.Substring(0, complete)).Split('\n'))
        {
            string[] parts = line.Split(new[] {' '}, 6);
            if (parts.Length < 6)
                continue;
            long update = long.Parse(parts[0], CultureInfo.InvariantCulture);
            if (stretch.First < 0)
                stretch.First = update;
            stretch.Last = update;
            float inPeak = float.Parse(parts[2], CultureInfo.InvariantCulture);
            float outPeak = float.Parse(parts[3], CultureInfo.InvariantCulture);
            Heard heard;
            if (!stretch.Groups.TryGetValue(parts[5], out heard))
                stretch.Groups[parts[5]] = heard = new Heard();
            heard.InPeak = Mathf.Max(heard.InPeak, inPeak);
            heard.OutPeak = Mathf.Max(heard.OutPeak, outPeak);
            if (outPeak > 0)
                heard.Updates.Add(update);
        }
        return stretch;
    }

    // The group gives what reaches it at its volume: its output over its
    // input, in decibels, within a tenth of one.
    void ExpectGain(string what, string group, Heard heard)
    {
        float volume;
        if (!m_Volumes.TryGetValue(group, out volume))
        {
            Expect(what + ": the mixer's volume of " + group + " is known", true, false);
            return;
        }
        float gain = heard.InPeak > 0 ? (float)(20 * System.Math.Log10(heard.OutPeak / heard.InPeak))
                                      : float.NegativeInfinity;
        Expect(what + " at the " + group + " group's volume (" + volume + " dB, heard " +
                   gain.ToString("F2", CultureInfo.InvariantCulture) + ")",
               true, Mathf.Abs(gain - volume) < 0.1f);
    }

    void Log(string what, string group, Heard heard)
    {
        Debug.Log("MixerLevels: " + what + " " + group + " in " + Text(heard.InPeak) + " out " + Text(heard.OutPeak) +
                  " bursts " + heard.Bursts);
    }

    IEnumerator Run()
    {
        yield return null;
        m_Path = System.Environment.GetEnvironmentVariable("VANTU_AUDIO_CAPTURE") ?? "";
        foreach (string pair in (System.Environment.GetEnvironmentVariable("VANTU_MIXER_VOLUMES") ?? "").Split(','))
        {
            string[] parts = pair.Split('=');
            if (parts.Length == 2)
                m_Volumes[parts[0]] = float.Parse(parts[1], CultureInfo.InvariantCulture);
        }
        Expect("the run captures the mix and knows the mixer's volumes", true,
               File.Exists(m_Path) && m_Volumes.Count > 0);
        Game.GameManager manager = GameRegistry.gameManager;
        manager.UserName = "listener";
        manager.CreateGame("meadow", false);
        manager.StartGame("meadow");
        yield return null;
        yield return null;
        yield return null;
        PlayerManager players = GameRegistry.playerManager;
        CharacterSystem character = players ? players.playingCharacter : null;
        Expect("the meadow spawns the character", true, (bool)character && File.Exists(m_Path));
        if (character && File.Exists(m_Path))
        {
            yield return StartCoroutine(Seconds(2));
            yield return StartCoroutine(Walk(character));
            yield return StartCoroutine(Fire(character));
        }
        Debug.Log("GameTests: " + m_Passed + " passed, " + m_Failed + " failed");
        Application.Quit();
    }

    IEnumerator Walk(CharacterSystem character)
    {
        // The driver moves the character itself: no key does.
        FPSInputController input = character.GetComponent<FPSInputController>();
        if (input)
            input.enabled = false;
        CharacterMotor motor = character.GetComponent<CharacterMotor>();
        motor.inputMoveDirection = Vector3.zero;
        yield return StartCoroutine(Seconds(0.5f));
        Mark();
        yield return StartCoroutine(Seconds(1));
        Stretch still = SinceMark();
        Expect("standing still, no footstep is heard", 0, still.Group("Character").Bursts);
        Expect("the meadow's wind is heard", true, still.Group("Ambience").Bursts > 0);
        ExpectGain("the wind", "Ambience", still.Group("Ambience"));

        Mark();
        Vector3 way = FreeWay(character.transform.position);
        float until = Time.time + 3;
        while (Time.time < until)
        {
            motor.inputMoveDirection = way;
            yield return null;
        }
        motor.inputMoveDirection = Vector3.zero;
        Stretch walk = SinceMark();
        Heard steps = walk.Group("Character");
        Log("footsteps", "Character", steps);
        Expect("walking for three seconds, footsteps are heard one by one", true, steps.Bursts >= 3);
        ExpectGain("the footsteps", "Character", steps);
        ExpectGain("the footsteps and the wind", "Master", walk.Group("Master"));

        yield return StartCoroutine(Seconds(0.5f));
        Mark();
        yield return StartCoroutine(Seconds(1));
        Expect("the footsteps stop with the walk", 0, SinceMark().Group("Character").Bursts);
    }

    // The spawn is the level's choice: of eight ways out, the one longest
    // clear of anything but the ground (hills are walked up) and characters.
    static Vector3 FreeWay(Vector3 from)
    {
        int blocking = ~LayerMask.GetMask("Ground", "Characters");
        Vector3 best = Vector3.right;
        float longest = -1;
        foreach (Vector3 way in EightWays(Vector3.right))
        {
            RaycastHit hit;
            float clear = Physics.Raycast(from, way, out hit, 20, blocking) ? hit.distance : 20;
            if (clear > longest)
            {
                longest = clear;
                best = way;
            }
        }
        return best;
    }

    // Of a few aims around the character, the first whose ray meets
    // something but the character itself (or nothing) within the gun's
    // reach; null when none does.
    static Quaternion? AimMeeting(Transform aim, Vector3 from, float reach, bool meets)
    {
        Transform own = aim.root;
        foreach (Vector3 ahead in EightWays(Vector3.forward))
        {
            Quaternion candidate = Quaternion.LookRotation(from + ahead * 0.25f);
            bool met = false;
            foreach (RaycastHit hit in Physics.RaycastAll(aim.position, candidate * Vector3.forward, reach))
                met = met || hit.collider.transform.root != own;
            if (met == meets)
                return candidate;
        }
        return null;
    }

    // The eight level ways around the vertical, FIRST and then 45 degrees on
    // each time.
    static IEnumerable<Vector3> EightWays(Vector3 first)
    {
        for (int i = 0; i < 8; ++i)
            yield return Quaternion.Euler(0, 45 * i, 0) * first;
    }

    // One shot along the first aim toward TOWARD that meets something (or,
    // with MEETS false, nothing) within the gun's reach; what was mixed in
    // the second from the shot on is left in m_Shot. The aim is set just
    // before the shot: the spine bends with the view every frame.
    IEnumerator ShootAlong(FPSWeaponEquipment gun, Transform aim, Vector3 toward, bool meets, string what)
    {
        Mark();
        Quaternion? along = AimMeeting(aim, toward, gun.Distance, meets);
        Expect(what, true, along.HasValue);
        aim.rotation = along ?? aim.rotation;
        gun.Shoot();
        yield return StartCoroutine(Seconds(1));
        m_Shot = SinceMark();
    }

    static ItemCollector SlotOf(CharacterInventory inventory, ItemData item)
    {
        foreach (ItemCollector slot in inventory.Items)
            if (slot.Item && slot.Item.ItemID == item.ItemID && slot.Num > 0)
                return slot;
        return null;
    }

    IEnumerator Fire(CharacterSystem character)
    {
        CharacterInventory inventory = character.inventory;
        ItemCollector slot = SlotOf(inventory, GameRegistry.itemManager.GetItemDataByName("Gun"));
        if (slot != null)
            inventory.EquipItemByCollector(slot);
        yield return StartCoroutine(Seconds(1));
        FPSWeaponEquipment gun = inventory.FPSEquipment as FPSWeaponEquipment;
        FPSController view = character.GetComponent<FPSController>();
        Expect("the character holds the gun", true, gun && view && view.FPSCamera);
        if (!gun || !view || !view.FPSCamera)
            yield break;
        gun.InfinityAmmo = true;
        Transform aim = view.FPSCamera.transform;

        // Into the empty sky: the shot, and nothing struck.
        yield return StartCoroutine(ShootAlong(gun, aim, Vector3.up, false, "an aim into the sky meets nothing"));
        Stretch miss = m_Shot;
        Heard shot = miss.Group("Effects");
        Log("shot", "Effects", shot);
        Expect("a shot is heard once, from the next mix on", true,
               shot.Bursts == 1 && shot.Updates[0] - miss.First <= 2);
        Expect("the shot ends before the next second", true,
               shot.Bursts == 1 && shot.Updates[shot.Updates.Count - 1] < miss.Last);
        ExpectGain("the shot", "Effects", shot);
        Expect("a shot into the sky strikes nothing: no hit is heard", 0, miss.Group("Character").Bursts);

        // At the ground before the feet: the shot and its hit.
        yield return StartCoroutine(Seconds(gun.FireRate + 0.1f));
        yield return StartCoroutine(ShootAlong(gun, aim, Vector3.down, true, "an aim at the ground meets it"));
        Stretch strike = m_Shot;
        Heard hit = strike.Group("Character");
        Log("hit", "Character", hit);
        Log("shot", "Effects", strike.Group("Effects"));
        Expect("a shot at the ground is heard", 1, strike.Group("Effects").Bursts);
        Expect("its hit is heard once, from the next mix on", true,
               hit.Bursts == 1 && hit.Updates[0] - strike.First <= 2);
        ExpectGain("the hit", "Character", hit);
    }
}
