using System.Collections.Generic;
using VantuEngine;

// Keeps up to ItemMax world items alive in its area (centre at its
// position, size its local scale on x and z), spawning one per interval.
public class ItemSpawner : ScriptBehaviour
{
    public bool SpawnOnStart = true;
    public float timeSpawn = 120;
    public List<ItemData> Item = new List<ItemData>();
    public int ItemMax = 3;
    public Vector3 Offset = new Vector3(0, 0.1f, 0);
    float timeTemp;
    List<GameObject> itemList = new List<GameObject>();
    int ObjectsNumber;

    void Start()
    {
        if (SpawnOnStart)
            Spawn();
    }

    void Update()
    {
        if (Time.time > timeTemp + timeSpawn)
            Spawn();
    }

    public int ObjectExistCheck()
    {
        ObjectsNumber = 0;
        foreach (GameObject spawned in itemList)
            if (spawned)
                ++ObjectsNumber;
        return ObjectsNumber;
    }

    public void Spawn()
    {
        if (ObjectExistCheck() >= ItemMax)
            return;
        if (Item.Count > 0)
        {
            ItemData kind = Item[Random.Range(0, Item.Count)];
            Vector3 scale = transform.localScale;
            int hx = (int)(scale.x * 0.5f);
            int hz = (int)(scale.z * 0.5f);
            int dx = hx == 0 ? 0 : Random.Range(-hx, hx);
            int dz = hz == 0 ? 0 : Random.Range(-hz, hz);
            Vector3 position = DetectGround(transform.position + new Vector3(dx, 0, dz));
            GameObject created = null;
            if (kind)
            {
                if (Network.isServer)
                    created = (GameObject)Network.Instantiate(kind.gameObject, position, Quaternion.identity, 2);
                else if (!Network.isClient)
                    created = (GameObject)Instantiate(kind.gameObject, position, Quaternion.identity);
            }
            if (created)
                itemList.Add(created);
        }
        timeTemp = Time.time;
    }

    public Vector3 DetectGround(Vector3 position)
    {
        RaycastHit hit;
        if (Physics.Raycast(position, -Vector3.up, out hit, 1000))
            return hit.point + Offset;
        return position;
    }

    void OnDrawGizmos() {}
}
