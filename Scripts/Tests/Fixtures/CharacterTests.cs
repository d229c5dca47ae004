using System.Collections;
using System.Collections.Generic;
using System.Reflection;
using VantuEngine;

// The characters' behaviour on the character test level: damage and death,
// the motor, the character base, the rays and the kinds, in fixed steps.
public static class CharacterTests
{
    static GameTestDriver s_Driver;
    static Dictionary<string, HitCounter> s_Targets;

    static void Expect(string name, object expected, object actual)
    {
        s_Driver.Expect(name, expected, actual);
    }

    static void Near(string name, float expected, float actual, float tolerance)
    {
        s_Driver.ExpectNear(name, expected, actual, tolerance);
    }

    static HitCounter Target(string name)
    {
        return s_Targets[name];
    }

    static void ClearTargets()
    {
        foreach (HitCounter counter in s_Targets.Values)
            counter.Clear();
    }

    static string HitNames()
    {
        var names = new List<string>();
        foreach (KeyValuePair<string, HitCounter> target in s_Targets)
            if (target.Value.Hits > 0)
                names.Add(target.Key + (target.Value.Hits > 1 ? " x" + target.Value.Hits : ""));
        names.Sort();
        return string.Join(", ", names.ToArray());
    }

    // A capsule with a motor standing at position (its feet 1 below).
    static CharacterMotor MakeMotor(string name, Vector3 position)
    {
        var body = new GameObject(name);
        body.transform.position = position;
        body.AddComponent<CharacterController>();
        body.AddComponent<MotorEvents>();
        return body.AddComponent<CharacterMotor>();
    }

    static T MakeCharacter<T>(string name, Vector3 position, bool withAnimator) where T : CharacterSystem
    {
        CharacterMotor motor = MakeMotor(name, position);
        motor.gameObject.AddComponent<CharacterRays>();
        if (withAnimator)
            motor.gameObject.AddComponent<Animator>();
        motor.gameObject.AddComponent<CharacterItemDroper>();
        return motor.gameObject.AddComponent<T>();
    }

    static Vector3 Horizontal(Vector3 v)
    {
        return new Vector3(v.x, 0, v.z);
    }

    // A received call as the network layer hands it over, from the given player.
    internal static object From(int player)
    {
        object sender = new NetworkPlayer();
        typeof(NetworkPlayer).GetField("index", BindingFlags.NonPublic | BindingFlags.Instance).SetValue(sender, player);
        object info = new NetworkMessageInfo();
        typeof(NetworkMessageInfo).GetField("m_Sender", BindingFlags.NonPublic | BindingFlags.Instance).SetValue(info, sender);
        return info;
    }

    internal static void Receive(object target, System.Type owner, string call, params object[] arguments)
    {
        foreach (MethodInfo method in owner.GetMethods(BindingFlags.Instance | BindingFlags.NonPublic | BindingFlags.Public))
            if (method.Name == call && method.GetParameters().Length == arguments.Length &&
                method.IsDefined(typeof(RPC), false))
            {
                method.Invoke(target, arguments);
                return;
            }
        Expect("receiver " + call + " exists", true, false);
    }

    public static IEnumerator Run(GameTestDriver driver)
    {
        s_Driver = driver;
        Application.LoadLevel("charactertest");
        yield return null;
        yield return null;
        Expect("character test level loaded", "charactertest", Application.loadedLevelName);
        s_Targets = new Dictionary<string, HitCounter>();
        foreach (Object found in Object.FindObjectsOfType(typeof(HitCounter)))
            s_Targets[((HitCounter)found).name] = (HitCounter)found;
        WaitForFixedUpdate step = new WaitForFixedUpdate();

        // Damage as a table: team rules, armour ignored, negative damage healing.
        var victimObject = new GameObject("Victim");
        var victim = victimObject.AddComponent<DamageManager>();
        victim.gameObject.AddComponent<MotorEvents>();
        object[][] hits = {
            // object team, hit team, damage, hp after
            new object[] {"", "", 30, 70},
            new object[] {"", "red", 30, 70},
            new object[] {"red", "red", 30, 100},
            new object[] {"red", "blue", 30, 70},
            new object[] {"red", "", 30, 70},
            new object[] {"", "", -20, 120},
        };
        foreach (object[] hit in hits)
        {
            victim.HP = 100;
            victim.Armor = 100;
            victim.Team = (string)hit[0];
            victim.ApplyDamage((int)hit[2], new Vector3(1, 0, 0), "attacker " + hit[1], (string)hit[1]);
            string name = "damage " + hit[2] + " to team \"" + hit[0] + "\" from \"" + hit[1] + "\"";
            Expect(name, hit[3], victim.HP);
            Expect(name + " leaves the armour", 100, victim.Armor);
            Expect(name + " records the attacker", "attacker " + hit[1], victim.LastHitByID);
        }
        // Hit points above the maximum are cut on the next frame, below zero stay.
        victim.Team = "";
        victim.HP = 100;
        victim.ApplyDamage(-50, Vector3.zero, "", "");
        yield return null;
        Expect("hit points cut to the maximum", 100, victim.HP);
        victim.ApplyDamage(10000, Vector3.zero, "", "");
        Expect("hit points below zero", -9900, victim.HP);
        Expect("alive until the next frame", true, victim.isAlive);
        MotorEvents victimEvents = victim.GetComponent<MotorEvents>();
        yield return null;
        yield return null;
        Expect("dead on the next frame", false, victim.isAlive);
        Expect("death announced once", 1, victimEvents.Deaths);
        s_Driver.ExpectPresent("the dead object is destroyed offline", victimObject, false);

        // The dead replacement: pose copied by child names, thrown by the last hit.
        var template = new GameObject("Ragdoll");
        template.transform.position = new Vector3(-150, 50, 0);
        template.AddComponent<ReplacementMarker>();
        template.AddComponent<BoxCollider>();
        template.AddComponent<Rigidbody>();
        var templateSpine = new GameObject("Spine");
        templateSpine.transform.SetParent(template.transform, false);
        var tail = new GameObject("Tail");
        tail.transform.SetParent(template.transform, false);
        tail.transform.localPosition = new Vector3(0, 0, 5);
        Object.DontDestroyOnLoad(template);

        var dying = new GameObject("Dying").AddComponent<DamageManager>();
        dying.transform.position = new Vector3(-150, 30, 0);
        var spine = new GameObject("Spine");
        spine.transform.SetParent(dying.transform, false);
        spine.transform.localPosition = new Vector3(0, 1.5f, 0.25f);
        spine.transform.localRotation = Quaternion.Euler(0, 90, 0);
        dying.DeadReplacement = template;
        dying.ApplyDamage(150, new Vector3(6, 0, 0), "", "");
        yield return null;
        yield return null;
        GameObject replacement = null;
        foreach (Object found in Object.FindObjectsOfType(typeof(ReplacementMarker)))
            if (((ReplacementMarker)found).gameObject != template)
                replacement = ((ReplacementMarker)found).gameObject;
        s_Driver.ExpectPresent("a dead replacement is left", replacement, true);
        if (replacement)
        {
            // The replacement was placed at the dying body, unrotated, and its
            // physics steps (the throw, gravity) move it before this check; the
            // copied bone rides along, so it is measured in the root's frame.
            Transform copied = replacement.transform.Find("Spine");
            Transform root = replacement.transform;
            Near("the bone takes the world position", 0, (root.InverseTransformPoint(copied.position) - new Vector3(0, 1.5f, 0.25f)).magnitude, 0.01f);
            Near("the bone takes the world rotation", 90, (Quaternion.Inverse(root.rotation) * copied.rotation).eulerAngles.y, 0.5f);
            Near("a bone without a namesake keeps its pose", 5, replacement.transform.Find("Tail").localPosition.z, 0.001f);
            // The throw is a velocity change, which the next physics step
            // applies: two short frames may hold none.
            yield return new WaitForFixedUpdate();
            Near("the replacement is thrown by the hit", 6, replacement.GetComponent<Rigidbody>().velocity.x, 0.5f);
            Expect("the replacement stays 180 s", 180f, dying.DeadReplaceLifeTime);
            Object.Destroy(replacement);
        }

        // Quitting or loading leaves no replacement.
        var quitting = new GameObject("Quitting").AddComponent<DamageManager>();
        quitting.DeadReplacement = template;
        var loading = new GameObject("Loading").AddComponent<DamageManager>();
        loading.DeadReplacement = template;
        yield return null;
        quitting.SendMessage("OnApplicationQuit");
        Object.Destroy(quitting.gameObject);
        Application.LoadLevel("charactertest");
        yield return null;
        yield return null;
        Expect("no replacement on quit or load", 1, Object.FindObjectsOfType(typeof(ReplacementMarker)).Length);
        s_Targets = new Dictionary<string, HitCounter>();
        foreach (Object found in Object.FindObjectsOfType(typeof(HitCounter)))
            s_Targets[((HitCounter)found).name] = (HitCounter)found;

        // A life time ended by age leaves its replacement for 3 seconds.
        var aged = new GameObject("Aged").AddComponent<DamageManager>();
        aged.transform.position = new Vector3(-150, 30, 0);
        aged.DeadReplacement = template;
        aged.dieByLifeTime = true;
        aged.HP = 0;
        yield return null;
        yield return null;
        Expect("dieByLifeTime shortens the stay to 3 s", 3f, aged.DeadReplaceLifeTime);
        float diedAt = Time.time;
        while (Time.time < diedAt + 2.5f)
            yield return null;
        Expect("the aged replacement is there at 2.5 s", 2, Object.FindObjectsOfType(typeof(ReplacementMarker)).Length);
        while (Time.time < diedAt + 3.5f)
            yield return null;
        Expect("the aged replacement is gone at 3.5 s", 1, Object.FindObjectsOfType(typeof(ReplacementMarker)).Length);
        Object.Destroy(template);

        // Rays: penetration, "scene" colliders, "Player" skipped, own colliders skipped.
        var attacker = new GameObject("Attacker");
        attacker.transform.position = new Vector3(-50, 1, 0.5f);
        attacker.AddComponent<BoxCollider>();
        var arm = new GameObject("Arm");
        arm.transform.SetParent(attacker.transform, false);
        arm.transform.localPosition = new Vector3(0, 0, 0.5f);
        arm.AddComponent<BoxCollider>();
        CharacterRays rays = attacker.AddComponent<CharacterRays>();
        yield return step;
        object[][] penetrations = {
            new object[] {1, "Target A"},
            new object[] {2, "Target A, Target B"},
            new object[] {3, "Target A, Target B, Wall"},
            new object[] {10, "Target A, Target B, Wall"},
        };
        Vector3 origin = new Vector3(-50, 1, 0);
        foreach (object[] row in penetrations)
        {
            ClearTargets();
            bool tested = rays.ShootRayTest(origin, new[] {Vector3.forward}, 7, 20, (int)row[0], "3", "red");
            Expect("hitmax " + row[0] + " test sends nothing", "", HitNames());
            bool shot = rays.ShootRay(origin, new[] {Vector3.forward}, 7, 20, (int)row[0], "3", "red");
            Expect("hitmax " + row[0] + " hits", row[1], HitNames());
            Expect("hitmax " + row[0] + " reports a hit", true, shot && tested);
        }
        DamagePackage package = Target("Target A").LastHit;
        Expect("the package carries the damage", 7, package.Damage);
        Expect("the package carries the id and team", "3 red", package.ID + " " + package.Team);
        Near("the package's position is the hit point", 1.9f, package.Position.z, 0.01f);
        Near("the package's normal faces the ray", -1, package.Normal.z, 0.01f);
        ClearTargets();
        Expect("a ray too short hits nothing", false, rays.ShootRay(origin, new[] {Vector3.forward}, 7, 1, 3, "", ""));
        Expect("several directions each cast a ray", true,
               rays.ShootRay(origin, new[] {Vector3.forward, Vector3.right}, 1, 20, 1, "", ""));
        Expect("several directions hit", "Side, Target A", HitNames());
        ClearTargets();
        attacker.transform.position = new Vector3(-60, 1, 0.5f);
        yield return step;
        rays.ShootRay(new Vector3(-60, 1, 0), new[] {Vector3.forward}, 1, 20, 1, "", "");
        Expect("a \"Player\" collider is skipped", "Behind", HitNames());
        Expect("the test skips it too", false,
               rays.ShootRayTest(new Vector3(-60, 1, 0), new[] {Vector3.forward}, 1, 3, 1, "", ""));
        ClearTargets();
        rays.IgnoreTag.Clear();
        rays.ShootRay(new Vector3(-60, 1, 0), new[] {Vector3.forward}, 1, 20, 1, "", "");
        Expect("without the rule the \"Player\" collider is hit", "Shielded", HitNames());

        // Overlap: a half-space in front within the radius, no tag rule.
        attacker.transform.position = new Vector3(-75, 1, 0);
        yield return step;
        ClearTargets();
        Vector3 centre = new Vector3(-70, 1, 0);
        Expect("the overlap test", true, rays.OverlapTest(centre, Vector3.forward, 4, 3, 0.5f, "", ""));
        Expect("the overlap test sends nothing", "", HitNames());
        Expect("the overlap", true, rays.Overlap(centre, Vector3.forward, 4, 3, 0.5f, "", ""));
        Expect("overlap hits at 45 degrees, not at 90 or behind", "Front 45", HitNames());
        Near("the overlap's normal points from the origin", 0.707f, Target("Front 45").LastHit.Normal.z, 0.01f);

        // The pick-up and information rays reach everything within 3 units.
        ClearTargets();
        CharacterSystem picker = MakeCharacter<RecordingCharacter>("Picker", new Vector3(-80, 1, -3), false);
        picker.Interactive(new Vector3(-80, 1, 0), Vector3.forward);
        Expect("pick-up offered within 3 units", "1 1 0", Target("Pick Near").Pickups + " " + Target("Pick Next").Pickups +
                                                            " " + Target("Pick Far").Pickups);
        Expect("pick-up offers the character", picker, Target("Pick Near").PickedBy);
        picker.Checking(new Vector3(-80, 1, 0), Vector3.forward);
        Expect("information within 3 units", "1 1 0",
               Target("Pick Near").Infos + " " + Target("Pick Next").Infos + " " + Target("Pick Far").Infos);
        Object.Destroy(attacker);

        // The character base: the own attack, the attack paths offline, walking to a point.
        var fighter = MakeCharacter<RecordingCharacter>("Fighter", new Vector3(-50, 0.1f, -1), false);
        yield return null;
        fighter.Motor.enabled = false;
        fighter.transform.position = new Vector3(-50, 0, -1);
        fighter.transform.rotation = Quaternion.identity;
        fighter.DamageLength = 5;
        fighter.ID = "4";
        yield return step;
        ClearTargets();
        fighter.DoDamage();
        Expect("the own attack hits its nearest target once", "Target A", HitNames());
        Expect("the own attack goes forward", Vector3.forward, Target("Target A").LastHit.Direction);
        Expect("the own attack carries the character's id", "4", Target("Target A").LastHit.ID);
        fighter.Played.Clear();
        fighter.AttackAnimation(3);
        fighter.AttackTo(Vector3.left, 5);
        Expect("offline attack animations play at once", "True 3, True 5", string.Join(", ", fighter.Played.ToArray()));
        Expect("AttackTo leaves the attack type", 3, fighter.AttackType);

        fighter.MoveToPosition(fighter.transform.position + new Vector3(0.4f, 0, 0));
        Near("walking to a point 0.4 away moves at 0.4 of the speed", 0.4f * 0.7f,
             fighter.Motor.inputMoveDirection.magnitude, 0.001f);
        Near("walking to a point turns towards it", 1, fighter.Motor.inputMoveDirection.normalized.x, 0.001f);
        fighter.MoveToPosition(fighter.transform.position + new Vector3(0, 0, 3));
        Near("walking to a point 3 away moves at the full speed", 0.7f, fighter.Motor.inputMoveDirection.magnitude, 0.001f);
        fighter.spdMovAtkMult = 0;
        fighter.MoveToPosition(fighter.transform.position + new Vector3(0, 0, 3));
        Expect("after an animal's attack walking moves nothing", Vector3.zero, fighter.Motor.inputMoveDirection);
        fighter.spdMovAtkMult = 1;
        fighter.transform.rotation = Quaternion.identity;
        fighter.Played.Clear();
        fighter.MoveToPosition(fighter.transform.position + new Vector3(0, 5, 0));
        Expect("a point straight above asks for no move", Vector3.zero, fighter.Motor.inputMoveDirection);
        Expect("a point straight above does not turn", Quaternion.identity, fighter.transform.rotation);
        Expect("a point straight above still animates", 1, fighter.Played.Count);

        // Received transforms close half the gap; a parented copy takes only the rotation.
        Vector3 start = fighter.transform.position;
        Receive(fighter, typeof(CharacterSystem), "UpdateTransform", start + new Vector3(2, 0, 0),
                Quaternion.Euler(0, 90, 0), new Vector3(3, 0, 0), From(0));
        Near("a received transform closes half the gap", 1, (fighter.transform.position - start).x, 0.001f);
        Near("a received rotation closes half the gap", 45, fighter.transform.rotation.eulerAngles.y, 0.5f);
        Expect("a received velocity reaches the motor", new Vector3(3, 0, 0), fighter.Motor.ObjectVelocity);
        var seat = new GameObject("Seat");
        seat.transform.position = fighter.transform.position;
        fighter.transform.SetParent(seat.transform, true);
        start = fighter.transform.position;
        Receive(fighter, typeof(CharacterSystem), "UpdateTransform", start + new Vector3(2, 0, 0),
                Quaternion.Euler(0, 0, 0), Vector3.zero, From(0));
        Expect("a parented copy keeps its position", start, fighter.transform.position);
        Near("a parented copy takes the rotation", 22.5f, fighter.transform.rotation.eulerAngles.y, 0.5f);
        fighter.transform.SetParent(null, true);

        // Receivers check their sender, and non-finite transforms are ignored.
        start = fighter.transform.position;
        Receive(fighter, typeof(CharacterSystem), "UpdateTransform", start + new Vector3(2, 0, 0),
                Quaternion.identity, Vector3.zero, From(3));
        Expect("a transform from another player is refused", start, fighter.transform.position);
        Receive(fighter, typeof(CharacterSystem), "UpdateTransform", new Vector3(float.NaN, 0, 0),
                Quaternion.identity, Vector3.zero, From(0));
        Expect("a non-finite transform is ignored", start, fighter.transform.position);
        fighter.HP = 100;
        fighter.Team = "";
        object[][] senders = {
            // call, sender, arguments..., then what changed
            new object[] {"applyDamage", 3, "100", new object[] {10, Vector3.zero, "x", ""}},
            new object[] {"applyDamage", 0, "90", new object[] {10, Vector3.zero, "x", ""}},
            new object[] {"updateData", 3, "90", new object[] {"9", "blue", 50}},
            new object[] {"updateData", 0, "50", new object[] {"9", "", 50}},
            new object[] {"initializeData", 3, "50", new object[] {77}},
            new object[] {"initializeData", 0, "77", new object[] {77}},
        };
        foreach (object[] row in senders)
        {
            var arguments = new List<object>((object[])row[3]);
            arguments.Add(From((int)row[1]));
            Receive(fighter, typeof(DamageManager), (string)row[0], arguments.ToArray());
            Expect((string)row[0] + " from player " + row[1], row[2], fighter.HP.ToString());
        }
        fighter.Team = "green";
        Receive(fighter, typeof(CharacterSystem), "receivePlayerInfo", "11", "blue", "key", "name", "user", From(2));
        Expect("player info from a client is refused", "9", fighter.ID);
        Receive(fighter, typeof(CharacterSystem), "receivePlayerInfo", "11", "blue", "key", "name", "user", From(0));
        Expect("player info from the server sets the id and key only", "11 key green  ",
               fighter.ID + " " + fighter.CharacterKey + " " + fighter.Team + " " + fighter.UserName + " " + fighter.UserID);
        fighter.Played.Clear();
        Receive(fighter, typeof(CharacterSystem), "attackAnimation", 2, From(5));
        Receive(fighter, typeof(CharacterSystem), "doDamage", origin, new[] {Vector3.forward}, 1, 20f, 1, "", "",
                From(5));
        Expect("attacks from a stranger are refused", 0, fighter.Played.Count);
        Receive(fighter, typeof(CharacterSystem), "attackAnimation", 2, From(0));
        Expect("attacks relayed by the server play", "True 2", string.Join(", ", fighter.Played.ToArray()));
        Object.Destroy(fighter.gameObject);
        Object.Destroy(seat);
        Object.Destroy(picker.gameObject);

        // The motor: the launch speed, the hold extension, the acceleration limits.
        CharacterMotor motor = MakeMotor("Jumper", new Vector3(0, 1.1f, 10));
        for (int i = 0; i < 20; ++i)
            yield return step;
        Expect("standing on the floor", true, motor.IsGrounded());
        Near("a fixed step is 0.02 s", 0.02f, Time.fixedDeltaTime, 0.0001f);
        motor.inputJump = true;
        yield return step;
        Expect("the jump takes off", true, motor.IsJumping());
        Near("the launch speed is the root of 32", Mathf.Sqrt(32), motor.movement.velocity.y, 0.01f);
        Expect("\"OnJump\" once", 1, motor.GetComponent<MotorEvents>().Jumps);
        int held = 0;
        float last = motor.movement.velocity.y;
        for (int i = 0; i < 25; ++i)
        {
            yield return step;
            if (Mathf.Abs(motor.movement.velocity.y - last + 0.2f) < 0.01f)
                ++held;
            last = motor.movement.velocity.y;
        }
        Expect("holding extends the push for 0.283 s", true, held == 14 || held == 15);
        for (int i = 0; i < 120 && !motor.IsGrounded(); ++i)
            yield return step;
        Expect("back on the floor", true, motor.IsGrounded());
        Expect("\"OnLand\" once", 1, motor.GetComponent<MotorEvents>().Lands);
        for (int i = 0; i < 20; ++i)
            yield return step;
        Expect("a button held since the last jump does not jump again", false, motor.IsJumping());
        motor.inputJump = false;
        yield return step;
        motor.inputMoveDirection = Vector3.forward;
        yield return step;
        Near("ground acceleration is at most 30 per second", 0.6f, Horizontal(motor.movement.velocity).magnitude, 0.01f);
        motor.inputMoveDirection = Vector3.zero;
        for (int i = 0; i < 10; ++i)
            yield return step;
        Object.Destroy(motor.gameObject);

        // The press window: a press less than 0.2 s before landing jumps on landing.
        // Each drop has its own place: a capsule destroyed this frame is still there to land on.
        object[][] drops = {new object[] {0.3f, true, 4f}, new object[] {1.5f, false, 6f}};
        foreach (object[] drop in drops)
        {
            CharacterMotor dropped = MakeMotor("Dropped", new Vector3((float)drop[2], 1.1f + (float)drop[0], 10));
            dropped.grounded = false;
            dropped.inputJump = true;
            bool jumped = false;
            for (int i = 0; i < 60; ++i)
            {
                yield return step;
                jumped |= dropped.GetComponent<MotorEvents>().Jumps > 0;
            }
            Expect("a press " + drop[0] + " up jumps on landing", drop[1], jumped);
            Object.Destroy(dropped.gameObject);
        }

        // In the air: the acceleration limit, the fall-speed cap, canControl off.
        CharacterMotor faller = MakeMotor("Faller", new Vector3(8, 60, 10));
        faller.grounded = false;
        yield return step;
        faller.inputMoveDirection = Vector3.forward;
        yield return step;
        Near("air acceleration is at most 20 per second", 0.4f, Horizontal(faller.movement.velocity).magnitude, 0.01f);
        faller.inputMoveDirection = Vector3.zero;
        for (int i = 0; i < 100; ++i)
            yield return step;
        Near("the fall speed is capped at 20", -20, faller.movement.velocity.y, 0.01f);
        faller.canControl = false;
        faller.SetVelocity(new Vector3(3, 0, 0));
        Expect("SetVelocity tells its receiver", 1, faller.GetComponent<MotorEvents>().ExternalVelocities);
        for (int i = 0; i < 5; ++i)
            yield return step;
        Near("without control the air velocity is kept", 3, faller.movement.velocity.x, 0.01f);
        faller.inputJump = true;
        Object.Destroy(faller.gameObject);

        // A step without elapsed time changes nothing.
        CharacterMotor frozen = MakeMotor("Frozen", new Vector3(12, 5, 10));
        frozen.grounded = false;
        yield return step;
        Time.timeScale = 0;
        yield return null;
        yield return null;
        Vector3 before = frozen.transform.position;
        Vector3 velocityBefore = frozen.movement.velocity;
        Near("time scale 0 gives a frame time of 0", 0, Time.deltaTime, 0);
        frozen.inputMoveDirection = Vector3.forward;
        frozen.UpdateFunction();
        Time.timeScale = 1;
        Time.timeScale = -1;
        Time.timeScale = float.NaN;
        Expect("a negative or non-finite time scale is refused", 1f, Time.timeScale);
        Expect("a step with frame time 0 moves nothing", before, frozen.transform.position);
        Expect("a step with frame time 0 keeps the velocity", velocityBefore, frozen.movement.velocity);
        Object.Destroy(frozen.gameObject);

        // The ceiling ends the hold; climbing has no vertical part of its own.
        CharacterMotor header = MakeMotor("Header", new Vector3(80, 1.1f, 0));
        for (int i = 0; i < 10; ++i)
            yield return step;
        header.inputJump = true;
        bool touched = false;
        for (int i = 0; i < 15 && !touched; ++i)
        {
            yield return step;
            touched |= header.IsTouchingCeiling();
        }
        yield return step;
        Expect("the jump touches the ceiling", true, touched);
        last = header.movement.velocity.y;
        yield return step;
        Near("after the ceiling gravity acts twice as strongly", -0.4f, header.movement.velocity.y - last, 0.01f);
        Object.Destroy(header.gameObject);
        CharacterMotor climber = MakeMotor("Climber", new Vector3(16, 5, 10));
        climber.grounded = false;
        yield return step;
        float climbStart = climber.transform.position.y;
        for (int i = 0; i < 10; ++i)
        {
            climber.Climb(0);
            yield return step;
        }
        Near("climbing cancels the motor's vertical move", climbStart, climber.transform.position.y, 0.001f);
        Object.Destroy(climber.gameObject);

        // A ledge sends "OnFall" and "OnLand" once; a steep slope slides at 15.
        CharacterMotor walker = MakeMotor("Walker", new Vector3(61, 6.1f, 0));
        for (int i = 0; i < 10; ++i)
            yield return step;
        MotorEvents walkerEvents = walker.GetComponent<MotorEvents>();
        walkerEvents.Lands = 0;
        walker.inputMoveDirection = Vector3.right;
        for (int i = 0; i < 150; ++i)
            yield return step;
        Expect("walking off a ledge: \"OnFall\" once", 1, walkerEvents.Falls);
        Expect("walking off a ledge: \"OnLand\" once", 1, walkerEvents.Lands);
        Near("walking off a ledge ends on the floor", 1, walker.transform.position.y, 0.2f);
        Object.Destroy(walker.gameObject);

        Vector3 uphill = new Vector3(Mathf.Cos(60 * (float)System.Math.PI / 180), Mathf.Sin(60 * (float)System.Math.PI / 180), 0);
        Vector3 normal = new Vector3(-uphill.y, uphill.x, 0);
        CharacterMotor slider = MakeMotor("Slider", new Vector3(40, 3, 0) + uphill * 4 + normal * 1.6f);
        float fastest = 0;
        bool slid = false;
        for (int i = 0; i < 40; ++i)
        {
            yield return step;
            slid |= slider.IsSliding();
            if (slider.IsSliding())
                fastest = Mathf.Max(fastest, slider.movement.velocity.magnitude);
        }
        Expect("a steep slope slides", true, slid);
        Expect("the slide reaches about 15 and no more", true, fastest > 12 && fastest < 15.2f);
        Object.Destroy(slider.gameObject);

        // A moving platform carries its rider.
        CharacterMotor rider = MakeMotor("Rider", new Vector3(100, 2.1f, 0));
        for (int i = 0; i < 10; ++i)
            yield return step;
        PlatformMover platform = Object.FindObjectOfType<PlatformMover>();
        platform.Speed = 1;
        yield return step;
        float riderStart = rider.transform.position.z;
        for (int i = 0; i < 50; ++i)
            yield return step;
        platform.Speed = 0;
        Near("the platform carries the rider one unit a second", 1, rider.transform.position.z - riderStart, 0.1f);
        Object.Destroy(rider.gameObject);

        // The kinds: a fall death books a death and an empty-id score, a self-kill only the death.
        ScoreManager scores = GameRegistry.scoreManager;
        PlayerSave save = GameRegistry.playerSave;
        s_Driver.ExpectPresent("the level has a score manager", scores, true);
        // The counts go to the players list's records of the victims and of the empty killer id.
        var fallenCounts = new PlayerData {ID = "5"};
        var nobodyCounts = new PlayerData {ID = ""};
        var suicideCounts = new PlayerData {ID = "6"};
        PlayersManager playersList = GameRegistry.playersManager;
        if (playersList)
            playersList.PlayerList.AddRange(new[] {fallenCounts, nobodyCounts, suicideCounts});
        HumanCharacter fallen = MakeCharacter<HumanCharacter>("Fallen", new Vector3(-100, 80, 0), true);
        fallen.ID = "5";
        fallen.CharacterKey = "fallen-key";
        fallen.UserID = "fallen-user";
        fallen.UserName = "Faller";
        string fallenRecord = "fallen-user_" + Application.loadedLevelName + "_fallen-key_Faller";
        PlayerPrefs.SetString("POS" + fallenRecord, "1,2,3");
        fallen.Motor.maxFallSpeed = 40;
        fallen.Motor.grounded = false;
        var bag = new GameObject("Fall Bag");
        bag.AddComponent<ItemBackpack>();
        fallen.GetComponent<CharacterItemDroper>().Backpack = bag;
        // About 4 s of game time to land at the fall speed limit, however
        // many frames that takes.
        float landBy = Time.time + 15;
        while (fallen && Time.time < landBy)
            yield return null;
        s_Driver.ExpectPresent("a fast fall kills", fallen, false);
        Expect("a fall books the death", "0 1", fallenCounts.Score + " " + fallenCounts.Dead);
        Expect("a fall books an empty-id score", "1 0", nobodyCounts.Score + " " + nobodyCounts.Dead);
        if (save)
            Expect("a death erases the save", "|fallen-key", PlayerPrefs.GetString("POS" + fallenRecord) + "|" +
                                                              PlayerPrefs.GetString("CHARACTERKEY_" + fallenRecord));
        Expect("a death drops the items", 2, Object.FindObjectsOfType(typeof(ItemBackpack)).Length);
        foreach (Object dropped in Object.FindObjectsOfType(typeof(ItemBackpack)))
            Object.Destroy(((ItemBackpack)dropped).gameObject);
        HumanCharacter suicide = MakeCharacter<HumanCharacter>("Suicide", new Vector3(-104, 1.1f, 0), true);
        suicide.ID = "6";
        yield return null;
        suicide.ApplyDamage(500, Vector3.zero, "6", "");
        yield return null;
        yield return null;
        Expect("a self-kill books the death and no kill", "0 1", suicideCounts.Score + " " + suicideCounts.Dead);
        if (playersList)
            foreach (PlayerData counts in new[] {fallenCounts, nobodyCounts, suicideCounts})
                playersList.PlayerList.Remove(counts);

        // The animal's attack: forward x 70 against 0.5, everything in front within reach.
        AnimalCharacter animal = MakeCharacter<AnimalCharacter>("Animal", new Vector3(-70, 0, 0), false);
        yield return null;
        yield return null;
        animal.Motor.enabled = false;
        animal.transform.position = new Vector3(-70, 0, 0);
        animal.transform.rotation = Quaternion.identity;
        animal.DamageLength = 3;
        yield return step;
        ClearTargets();
        animal.DoAttack();
        Expect("the animal hits what is in front", "Front 45", HitNames());
        Near("the animal's attack direction is forward x 70", 70, Target("Front 45").LastHit.Direction.z, 0.001f);
        Object.Destroy(animal.gameObject);

        // Ragdolls freeze at rest, or at 5 s without a rigid body.
        var bare = new GameObject("Bare Ragdoll");
        bare.transform.position = new Vector3(-120, 3, 0);
        bare.AddComponent<BoxCollider>();
        bare.AddComponent<RagdollReplace>();
        var resting = new GameObject("Resting Ragdoll");
        resting.transform.position = new Vector3(-124, 0.5f, 0);
        var bone = new GameObject("Hips");
        bone.transform.SetParent(resting.transform, false);
        bone.AddComponent<BoxCollider>();
        bone.AddComponent<Rigidbody>();
        resting.AddComponent<RagdollReplace>();
        float madeAt = Time.time;
        while (Time.time < madeAt + 4.5f)
            yield return null;
        Expect("a ragdoll stays live before 5 s", true,
               (bool)bare.GetComponent<RagdollReplace>() && (bool)resting.GetComponent<RagdollReplace>());
        Expect("the resting ragdoll found its root", bone, resting.GetComponent<RagdollReplace>().RootRagdoll);
        while (Time.time < madeAt + 5.5f)
            yield return null;
        Expect("a ragdoll without a rigid body freezes at 5 s", false, (bool)bare.GetComponent<RagdollReplace>());
        Expect("freezing removes the colliders", false, (bool)bare.GetComponent<BoxCollider>());
        Expect("a ragdoll at rest freezes at 5 s", false, (bool)resting.GetComponent<RagdollReplace>());
        Expect("freezing removes the bones' colliders", false, (bool)bone.GetComponent<BoxCollider>());
        Object.Destroy(bare);
        Object.Destroy(resting);
        yield return null;

        // The game's prefabs: made from the description, live only as copies.
        PrefabShelf shelf = Object.FindObjectOfType<PrefabShelf>();
        s_Driver.ExpectPresent("the level holds the prefabs", shelf ? shelf.Player : null, true);
        if (!shelf || !shelf.Player || !shelf.Animal)
            yield break;
        Expect("the prefab's own references survive its loading", shelf.Player.transform.Find("Spine"),
               shelf.Player.GetComponent<CharacterAnimation>().upperSpine);
        Expect("a prefab names another prefab", "PlayerRagdoll",
               shelf.Player.GetComponent<PlayerCharacter>().DeadReplacement ? shelf.Player.GetComponent<PlayerCharacter>().DeadReplacement.name : "");
        Expect("a prefab is no scene object", 0, Object.FindObjectsOfType(typeof(PlayerCharacter)).Length);
        var player = (GameObject)Object.Instantiate(shelf.Player, new Vector3(-130, 1.1f, 0), Quaternion.identity);
        yield return null;
        yield return null;
        PlayerCharacter played = player.GetComponent<PlayerCharacter>();
        var parts = new List<string>();
        foreach (System.Type part in new[] {typeof(CharacterController), typeof(CharacterMotor), typeof(PlayerCharacter),
                                            typeof(CharacterRays), typeof(CharacterAnimation), typeof(NetworkView),
                                            typeof(Animator)})
            if (!player.GetComponent(part))
                parts.Add(part.Name);
        Expect("the player prefab has all its parts", "", string.Join(", ", parts.ToArray()));
        Expect("the player is tagged \"Player\"", "Player", player.tag);
        Expect("the head turns the spine", player.transform.Find("Spine"), player.GetComponent<CharacterAnimation>().upperSpine);
        Near("the controller's radius comes from the description", 0.4f, player.GetComponent<CharacterController>().radius, 1e-6f);
        Animator playerAnimator = player.GetComponent<Animator>();
        Expect("\"UpperState\" is set every frame", 1, playerAnimator.GetInteger("UpperState"));
        // The move animation's threshold: 0.4 stands, anything above walks.
        object[][] moves = {new object[] {0.41f, 1}, new object[] {0.4f, 0}, new object[] {0f, 0}, new object[] {2f, 1}};
        foreach (object[] move in moves)
        {
            played.PlayMoveAnimation((float)move[0]);
            Expect("move animation at " + move[0], move[1], playerAnimator.GetInteger("LowerState"));
        }
        played.PlayAttackAnimation(true, 4);
        Expect("the attack animation sets its type", 4, playerAnimator.GetInteger("Shoot_Type"));
        Expect("an unknown parameter reads 0", 0, playerAnimator.GetInteger("Missing"));
        // Once the attack is over the character stands; kept moving, it
        // walks, breaks into a run once a step cycle has passed, and stands
        // again when it stops.
        yield return s_Driver.StartCoroutine(KeepMoving(played, 0f, 0.7f));
        Expect("a character at rest stands", true, playerAnimator.GetCurrentAnimatorStateInfo(0).IsName("Idle"));
        yield return s_Driver.StartCoroutine(KeepMoving(played, 2f, 0.3f));
        Expect("a moving character walks", true, playerAnimator.GetCurrentAnimatorStateInfo(0).IsName("Walk"));
        yield return s_Driver.StartCoroutine(KeepMoving(played, 2f, 1.2f));
        Expect("a character still moving after a step cycle runs", true,
               playerAnimator.GetCurrentAnimatorStateInfo(0).IsName("Run"));
        yield return s_Driver.StartCoroutine(KeepMoving(played, 0f, 0.2f));
        Expect("a character that stops stands", true, playerAnimator.GetCurrentAnimatorStateInfo(0).IsName("Idle"));

        // A ray from the front skips the "Player" capsule and meets a hit zone.
        var zone = player.transform.Find("Hit Body").gameObject.AddComponent<HitCounter>();
        var gunner = MakeCharacter<RecordingCharacter>("Gunner", new Vector3(-130, 1.1f, -6), false);
        yield return step;
        gunner.rayActive.ShootRay(new Vector3(-130, 1.1f, -3), new[] {Vector3.forward}, 5, 10, 1, "", "");
        Expect("a ray meets the player's hit zone", 1, zone.Hits);
        Object.Destroy(gunner.gameObject);

        // Its death leaves the ragdoll replacement, posed like the player,
        // whose body falls and then lies on the ground.
        player.transform.rotation = Quaternion.Euler(0, 30, 0);
        played.ApplyDamage(500, new Vector3(0, 0, 2), "", "");
        yield return null;
        yield return null;
        RagdollReplace ragdoll = Object.FindObjectOfType<RagdollReplace>();
        s_Driver.ExpectPresent("the player dies into its ragdoll", ragdoll, true);
        if (ragdoll)
        {
            Expect("the ragdoll's root bone has the rigid body", ragdoll.transform.Find("Hips").gameObject, ragdoll.RootRagdoll);
            Near("the ragdoll takes the player's pose", 30, ragdoll.transform.Find("Hips").rotation.eulerAngles.y, 0.5f);
            yield return s_Driver.StartCoroutine(ExpectFall(ragdoll, "Hips/Fall/Spine/Head", 1.2f));
            Object.Destroy(ragdoll.gameObject);
        }

        // The animal prefab walks by "StateAnimation" at the same threshold.
        var beast = (GameObject)Object.Instantiate(shelf.Animal, new Vector3(-136, 1.1f, 0), Quaternion.identity);
        yield return null;
        AnimalCharacter animalCopy = beast.GetComponent<AnimalCharacter>();
        Animator beastAnimator = beast.GetComponent<Animator>();
        s_Driver.ExpectPresent("the animal prefab is an animal", animalCopy, true);
        foreach (object[] move in moves)
        {
            animalCopy.PlayMoveAnimation((float)move[0]);
            Expect("animal move animation at " + move[0], move[1], beastAnimator.GetInteger("StateAnimation"));
        }
        yield return null;
        yield return s_Driver.StartCoroutine(KeepMoving(animalCopy, 2f, 1.3f));
        Expect("an animal on the move runs after a step cycle", true,
               beastAnimator.GetCurrentAnimatorStateInfo(0).IsName("Run"));
        // A dead animal leaves its carcass, which falls on its side.
        animalCopy.ApplyDamage(500, Vector3.zero, "", "");
        yield return null;
        yield return null;
        RagdollReplace carcass = Object.FindObjectOfType<RagdollReplace>();
        s_Driver.ExpectPresent("the animal dies into its carcass", carcass, true);
        if (carcass)
        {
            yield return s_Driver.StartCoroutine(ExpectFall(carcass, "Hips/Fall/Trunk", 0.3f));
            Object.Destroy(carcass.gameObject);
        }
        if (beast)
            Object.Destroy(beast);
        yield return null;
    }

    // Plays the move animation at a speed every frame for a while, as the
    // character's own movement does.
    static IEnumerator KeepMoving(CharacterSystem character, float speed, float seconds)
    {
        float until = Time.time + seconds;
        while (Time.time < until)
        {
            character.PlayMoveAnimation(speed);
            yield return null;
        }
    }

    // A dead body's animator starts in its fall and ends lying: the part
    // named (a head, an animal's trunk) ends lower, by at least drop, than
    // where it stood.
    static IEnumerator ExpectFall(RagdollReplace body, string part, float drop)
    {
        Animator animator = body.GetComponent<Animator>();
        s_Driver.ExpectPresent("a dead body has an animator", animator, true);
        if (!animator)
            yield break;
        Expect("a dead body falls", true, animator.GetCurrentAnimatorStateInfo(0).IsName("Die"));
        Transform moved = body.transform.Find(part);
        float standing = moved ? moved.position.y - body.transform.position.y : 0;
        float until = Time.time + 1.2f;
        while (Time.time < until)
            yield return null;
        Expect("a fallen body lies still", true, animator.GetCurrentAnimatorStateInfo(0).IsName("Dead"));
        float lying = moved ? moved.position.y - body.transform.position.y : 0;
        Expect("the fallen body's " + part + " lies lower than it stood", true, moved && lying < standing - drop);
    }
}

