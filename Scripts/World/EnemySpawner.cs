using System.Collections.Generic;
using VantuEngine;

// Keeps up to MaxObject enemies alive around itself while a player is near
// (or always): one every TimeSpawn seconds, at a random whole-unit spot of
// its area dropped onto the ground. Only the server (over the network) or
// the offline game creates them.
public class EnemySpawner : ScriptBehaviour
{
    public GameObject[] Objectman = new GameObject[0];
    public float TimeSpawn = 3;
    public int MaxObject = 10;
    public string PlayerTag = "Player";
    public bool PlayerEnter = true;
    float timetemp;
    int indexSpawn;
    readonly List<GameObject> spawnList = new List<GameObject>();
    public bool OnActive;
    int ObjectsNumber;

    public int LiveObjects
    {
        get {
            return ObjectsNumber;
        }
    }

    void Start()
    {
        indexSpawn = DrawIndex();
        timetemp = Time.time;
    }

    // An empty list draws 0, which the slot test below then finds empty.
    int DrawIndex() { return Objectman != null && Objectman.Length > 0 ? Random.Range(0, Objectman.Length) : 0; }

    void Update()
    {
        OnActive = false;
        if (PlayerEnter)
        {
            Vector3 position = transform.position;
            float reach = transform.localScale.x;
            foreach (GameObject player in GameObject.FindGameObjectsWithTag(PlayerTag))
                if (Vector3.Distance(player.transform.position, position) < reach)
                    OnActive = true;
        }
        else
        {
            OnActive = true;
        }
        if (!OnActive)
            return;
        ObjectExistCheck();
        if (Objectman == null || Objectman.Length == 0 || ObjectsNumber >= MaxObject)
            return;
        // An empty slot must not stop the spawner for good: the next draw
        // comes with the next attempt.
        bool empty = indexSpawn >= Objectman.Length || !Objectman[indexSpawn];
        if (!(Time.time > timetemp + TimeSpawn))
            return;
        timetemp = Time.time;
        if (empty)
        {
            indexSpawn = DrawIndex();
            return;
        }
        Vector3 scale = transform.localScale;
        int hx = (int)(scale.x * 0.5f), hz = (int)(scale.z * 0.5f);
        int dx = Random.Range(-hx, hx), dz = Random.Range(-hz, hz);
        Vector3 point = DetectGround(transform.position + new Vector3(dx, 0, dz));
        GameObject made = null;
        if (Network.isServer)
            made = Network.Instantiate(Objectman[indexSpawn], point, Quaternion.identity, 0) as GameObject;
        else if (!Network.isClient)
            made = Instantiate(Objectman[indexSpawn], point, Quaternion.identity) as GameObject;
        if (made)
            spawnList.Add(made);
        indexSpawn = DrawIndex();
    }

    public void ObjectExistCheck()
    {
        int live = 0;
        foreach (GameObject spawned in spawnList)
            if (spawned)
                ++live;
        ObjectsNumber = live;
    }

    public Vector3 DetectGround(Vector3 position)
    {
        RaycastHit hit;
        if (Physics.Raycast(position, -Vector3.up, out hit, 1000))
            return hit.point;
        return position;
    }

    void OnDrawGizmos() {}
}
