using VantuEngine;

// A spawn area: its position is the centre, its local scale's x and z the
// width and depth; characters land on the ground below a random point.
public class PlayerSpawner : ScriptBehaviour
{
    public Vector3 Offset = Vector3.up;

    public GameObject Spawn(GameObject prefab)
    {
        Vector3 point = SpawnPoint();
        Debug.Log("Spawn " + prefab.name);
        if (Network.isServer || Network.isClient)
            return (GameObject)Network.Instantiate(prefab, point, Quaternion.identity, 0);
        return (GameObject)Instantiate(prefab, point, Quaternion.identity);
    }

    public Vector3 SpawnPoint()
    {
        Vector3 scale = transform.localScale;
        int halfX = (int)(scale.x * 0.5f);
        int halfZ = (int)(scale.z * 0.5f);
        int x = Random.Range(-halfX, halfX);
        int z = Random.Range(-halfZ, halfZ);
        return DetectGround(transform.position + new Vector3(x, 0, z));
    }

    public Vector3 DetectGround(Vector3 position)
    {
        RaycastHit hit;
        if (Physics.Raycast(position, Vector3.down, out hit, 1000))
            return hit.point + Offset;
        return position;
    }
}
