using System.Collections;
using System.Globalization;
using VantuEngine;

// A tree of the meadow seen from a spot of its own, before and after it is
// felled. Does nothing unless "VANTU_FELL_TREE" names a frame: once the
// level is up (the world-view fixture starts it), the character stands, held
// still, "VANTU_FELL_DISTANCE" units (12 by default) from the tree nearest
// the terrain's centre, on the side towards the centre, its view level and
// on the trunk; at the named frame the tree is hit until it falls. The spawn
// never matters: the spot follows from the terrain alone.
public class FellingViewDriver : ScriptBehaviour
{
    // Frames since the landing level started: the input's frame numbers but
    // for the frame or two before it.
    int m_Frames;

    void Update()
    {
        ++m_Frames;
    }

    void Start()
    {
        DontDestroyOnLoad(gameObject);
        if (!string.IsNullOrEmpty(System.Environment.GetEnvironmentVariable("VANTU_FELL_TREE")))
            StartCoroutine(Run());
    }

    static float Setting(string name, float fallback)
    {
        string text = System.Environment.GetEnvironmentVariable(name);
        return string.IsNullOrEmpty(text) ? fallback : float.Parse(text, CultureInfo.InvariantCulture);
    }

    IEnumerator Run()
    {
        int fellAt = (int)Setting("VANTU_FELL_TREE", 0);
        float distance = Setting("VANTU_FELL_DISTANCE", 12);
        CharacterSystem character = null;
        Terrain terrain = null;
        while (!character || !terrain)
        {
            yield return null;
            PlayerManager players = GameRegistry.playerManager;
            character = players ? players.playingCharacter : null;
            terrain = Terrain.activeTerrain;
        }
        TerrainData data = terrain.terrainData;
        Vector3 centre = terrain.transform.position + data.size * 0.5f;
        Vector3 tree = Vector3.zero;
        float nearest = float.MaxValue;
        foreach (TreeInstance instance in data.treeInstances)
        {
            Vector3 at = Vector3.Scale(instance.position, data.size) + terrain.transform.position;
            float away = new Vector2(at.x - centre.x, at.z - centre.z).magnitude;
            if (away < nearest)
            {
                nearest = away;
                tree = at;
            }
        }
        Vector3 towardCentre = new Vector3(centre.x - tree.x, 0, centre.z - tree.z).normalized;
        if (towardCentre == Vector3.zero)
            towardCentre = Vector3.back;
        Vector3 spot = tree + towardCentre * distance;
        RaycastHit ground;
        if (Physics.Raycast(new Vector3(spot.x, 200, spot.z), Vector3.down, out ground, 400,
                            LayerMask.GetMask("Ground")))
            spot.y = ground.point.y + 1.7f;
        else
            spot.y = tree.y + 1.7f;
        Vector3 look = tree - spot;
        look.y = 0;
        Quaternion facing = Quaternion.LookRotation(look);

        FPSController controller = character.GetComponent<FPSController>();
        Camera view = controller ? controller.FPSCamera : null;
        CharacterMotor motor = character.GetComponent<CharacterMotor>();
        if (motor)
            motor.enabled = false;
        FPSInputController input = character.GetComponent<FPSInputController>();
        if (input)
            input.enabled = false;
        TreesManager trees = terrain.GetComponent<TreesManager>();
        int standing = data.treeInstances.Length;
        // Held on the spot every frame: nothing else moves the character,
        // and its spine bends with the view, so the view is set each time.
        while (true)
        {
            Transform root = character.transform;
            root.rotation = facing;
            if (view)
            {
                view.transform.rotation = facing;
                root.position = root.position + (spot - view.transform.position);
            }
            if (m_Frames >= fellAt && trees && data.treeInstances.Length == standing)
                trees.OnHit(new DamagePackage { Position = tree + new Vector3(0, 1, 0), Damage = 50, ID = "viewer" });
            yield return null;
        }
    }
}
