using VantuEngine;

// The brain of a computer-driven character: hunts the nearest object that
// carries one of its target tags, attacks it in range when the mood allows,
// and otherwise wanders around where it started. Decisions are the server's
// (or the offline game's); the other peers only hear where to walk.
public class AICharacterController : ScriptBehaviour
{
    public string[] TargetTag = { "Player" };
    public GameObject ObjectTarget;
    public Vector3 PositionTarget;
    public CharacterSystem character;
    public float DistanceAttack = 2;
    public float DistanceMoveTo = 20;
    public float TurnSpeed = 10;
    public bool BrutalMode;
    public bool RushMode;
    public float PatrolRange = 10;
    public Vector3 positionTemp;
    public int aiTime;
    public int aiState;
    float attackTemp;
    public float AttackDelay = 0.5f;
    public float LifeTime = 30;
    public float IdleSoundDelay = 10;
    float lifeTimeTemp;
    float jumpTemp;
    float jumpTime;
    float soundTime;
    float soundTimeDuration;
    public int JumpRate = 20;

    void Start()
    {
        character = GetComponent<CharacterSystem>();
        positionTemp = transform.position;
        aiState = 0;
        float now = Time.time;
        attackTemp = now;
        lifeTimeTemp = now;
        jumpTemp = now;
        soundTime = now;
        soundTimeDuration = Random.Range(0, IdleSoundDelay);
        if (character)
            character.ID = "";
    }

    void Update()
    {
        if (!character)
            return;
        float now = Time.time;
        if (now > soundTime + soundTimeDuration)
        {
            character.PlayIdleSound();
            soundTimeDuration = Random.Range(0, IdleSoundDelay);
            soundTime = now;
        }
        if (now > lifeTimeTemp + LifeTime)
        {
            character.HP = 0;
            character.dieByLifeTime = true;
        }
        if (Network.isClient)
            return;
        Decide(true);
    }

    // One decision frame. The group controller runs it from outside with
    // own = false: it turns even toward a zero direction, checks no
    // obstacle and does not count a held target as seen.
    public void Decide(bool own)
    {
        DistanceAttack = character.PrimaryWeaponDistance;
        Vector3 position = character.transform.position;
        float distance = Vector3.Distance(position, PositionTarget);
        Vector3 dir = PositionTarget - position;
        float factor = TurnSpeed * Time.deltaTime;
        if (!own || dir != Vector3.zero)
            Turn(dir, factor);
        if (own)
            FrontObstacleChecker();
        if (ObjectTarget)
        {
            if (own)
                lifeTimeTemp = Time.time;
            PositionTarget = ObjectTarget.transform.position;
            if (aiTime <= 0)
            {
                aiState = Random.Range(0, 4);
                aiTime = Random.Range(10, 100);
            }
            else
            {
                aiTime -= 1;
            }
            if (distance <= DistanceAttack)
            {
                if (aiState == 0 || BrutalMode)
                    Attack(dir);
            }
            else if (distance <= DistanceMoveTo)
            {
                Turn(dir, factor);
            }
            else
            {
                ObjectTarget = null;
                if (aiState == 0)
                {
                    aiState = 1;
                    aiTime = Random.Range(10, 500);
                    PositionTarget = WanderPoint();
                }
            }
        }
        else
        {
            Search(position);
            if (aiState == 0)
            {
                aiState = 1;
                aiTime = Random.Range(10, 200);
                PositionTarget = WanderPoint();
            }
            if (aiTime <= 0)
            {
                aiState = Random.Range(0, 4);
                aiTime = Random.Range(10, 200);
            }
            else
            {
                aiTime -= 1;
            }
        }
        if (Network.isServer)
        {
            if (character.networkViewer)
                character.networkViewer.RPC("MoveToPosition", RPCMode.All, PositionTarget);
        }
        else
        {
            character.MoveToPosition(PositionTarget);
        }
    }

    // A turn about the vertical axis only; a zero direction looks along +z.
    void Turn(Vector3 dir, float factor)
    {
        Quaternion look = dir == Vector3.zero ? Quaternion.identity : Quaternion.LookRotation(dir);
        look.x = 0;
        look.z = 0;
        Transform body = character.transform;
        body.rotation = Quaternion.Lerp(body.rotation, look, factor);
    }

    // The nearest qualifying object wins; of equally near ones the last found.
    void Search(Vector3 position)
    {
        float best = float.MaxValue;
        foreach (string tag in TargetTag)
        {
            foreach (GameObject found in GameObject.FindGameObjectsWithTag(tag))
            {
                float d = Vector3.Distance(found.transform.position, position);
                if (d <= best && (d <= DistanceMoveTo || d <= DistanceAttack || RushMode) && ObjectTarget != found)
                {
                    ObjectTarget = found;
                    best = d;
                }
            }
        }
    }

    Vector3 WanderPoint()
    {
        return positionTemp +
               new Vector3(Random.Range(-PatrolRange, PatrolRange), 0, Random.Range(-PatrolRange, PatrolRange));
    }

    public void Attack(Vector3 targetDirection)
    {
        float now = Time.time;
        if (!(now > attackTemp + AttackDelay))
            return;
        Vector3[] direction = { targetDirection.normalized };
        character.DoDamage(character.transform.position + character.DamageOffset, direction, character.Damage,
                           character.DamageLength, character.Penetrate, "", character.Team);
        character.AttackAnimation();
        attackTemp = now;
    }

    public void FrontObstacleChecker()
    {
        CharacterMotor motor = character.Motor;
        Transform body = character.transform;
        if (!Physics.Raycast(body.position, body.forward, 1))
            return;
        float now = Time.time;
        if (now >= jumpTemp + jumpTime)
        {
            if (motor)
                motor.inputJump = true;
            jumpTime = Random.Range(0, JumpRate) * 0.1f;
            jumpTemp = now;
        }
        else if (motor)
        {
            motor.inputJump = false;
        }
    }
}
